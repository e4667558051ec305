// The reference of `torvexa` (its --help): the whole of it byte for byte,
// and each command's part.
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"

#include "tests/support/Files.h"
#include "tools/Torvexa.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using tools_test::ToolRun;

ToolRun Torvexa(const std::vector<std::string>& args)
{
    return tools_test::RunCommands(tools::TorvexaCommandLine(), args, ".");
}

TEST(Reference, HelpPrintsTheWholeReference)
{
    const std::string reference = support::ReadFile(tools_test::TestData("reference.txt"));
    ASSERT_FALSE(reference.empty());
    // The last case puts --help before the command and still gets the whole reference; only "send
    // --help" or "help send" gives the part for send.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"--help", "send"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Out, reference);
        EXPECT_EQ(run.Err, "");
    }
}

TEST(Reference, EachCommandsPartListsItsUsageAndEveryOptionItTakes)
{
    // The expectations come from the program's own table, so a command or option added there is
    // checked here without a change to this test.
    for (const tools::TCommand* command : tools::TorvexaCommandLine().Commands) {
        const std::string name(command->Name);
        SCOPED_TRACE(name);
        const ToolRun help = Torvexa({"help", name});
        EXPECT_EQ(help.ExitStatus, 0);
        EXPECT_EQ(help.Err, "");
        // Every way to ask gives the same; a command line with more in it
        // is not run.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{name, "--help"}, {name, "-h"}, {name, "extra", "--help"}})
            EXPECT_EQ(Torvexa(args).Out, help.Out) << testing::PrintToString(args);

        // The space after the name keeps a longer command name with the same beginning from
        // matching, and asks for something to follow the name.
        EXPECT_TRUE(help.Out.starts_with("Usage:\n  torvexa " + name + " ")) << help.Out;
        for (const tools::TOption* option : command->Options) {
            // At the start of a line, alone or before others sharing its help.
            const std::string forms = option->Short ? std::string("-") + option->Short + ", " : std::string();
            // Matches a line indented by four spaces, then other options with their values, each
            // ending in a comma, then this one. With the short form u and the name --user it looks
            // for "-u, --user". The closing class keeps a longer option that begins with the same
            // name from matching.
            const std::regex listed("(^|\n)    (-\\S+ \\S+, )*" + forms + std::string(option->Name) + "[ ,\n]");
            EXPECT_TRUE(std::regex_search(help.Out, listed)) << option->Name << " is not listed:\n" << help.Out;
        }
    }
}

TEST(Reference, HelpOfACommandThatIsNoneEndsWithStatus2)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Why;
    };
    // A wrong request for help is an error like any other: the reason and a hint go to standard
    // error, and no part of the reference is printed.
    const Case cases[] = {
        {{"help", "ping"}, "unknown command \"ping\""},
        {{"help", "send", "mock"}, "help takes one command, not \"mock\""},
        {{"send", "--help=yes"}, "option --help takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const ToolRun run = Torvexa(c.Args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

} // namespace
