// The manual page docs/torvexa.1 against the program's option table: it
// names every command and option, each option under a heading of its own,
// and nothing that the program does not have.
#include "tests/tools/ToolPaths.h"

#include "tests/support/Files.h"
#include "tools/Torvexa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ManualPage {
    std::set<std::string> Named;             // every option form anywhere in the page
    std::set<std::string> Commands;          // the first word of every heading under COMMANDS
    std::vector<std::string> OptionHeadings; // the headings under OPTIONS
};

// The page as roff writes it, with "\-" read as "-".
ManualPage Read(const std::string& roff)
{
    std::string text = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    ManualPage page;
    static const std::regex option(R"((^|[^\w-])(--?[A-Za-z][a-z-]*)(?![\w]))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        page.Named.insert((*it)[2].str());
    std::istringstream lines(text);
    std::string section, line;
    bool heading = false;
    while (std::getline(lines, line)) {
        if (line.starts_with(".SH ")) {
            section = line.substr(4);
        } else if (line == ".TP" || line == ".TQ") {
            heading = true;
            continue;
        } else if (heading && section == "COMMANDS") {
            // ".B request servicetest", ".BI send \" JOB.json\"": the command is the first word.
            std::smatch word;
            if (std::regex_search(line, word, std::regex(R"(^\.\w+ +([a-z-]+))")))
                page.Commands.insert(word[1].str());
        } else if (heading && section == "OPTIONS") {
            page.OptionHeadings.push_back(line);
        }
        heading = false;
    }
    return page;
}

// Every command and option of the program's table (the help command and
// option among them), and the forms of each option.
struct Table {
    std::set<std::string> Commands{std::string(tools::HelpCommand)};
    std::set<std::string> Forms;
    std::vector<const tools::TOption*> Options{&tools::HelpOption};
};

Table ProgramTable()
{
    Table table;
    for (const tools::TCommand* command : tools::TorvexaCommandLine().Commands) {
        table.Commands.emplace(command->Name);
        for (const tools::TOption* option : command->Options)
            if (std::find(table.Options.begin(), table.Options.end(), option) == table.Options.end())
                table.Options.push_back(option);
    }
    for (const tools::TOption* option : table.Options) {
        table.Forms.emplace(option->Name);
        if (option->Short != 0)
            table.Forms.insert(std::string("-") + option->Short);
    }
    return table;
}

TEST(ManualPage, NamesEveryCommandAndOptionOfTheProgramAndNothingElse)
{
    const std::string roff = support::ReadFile(tools_test::SourceDir() / "docs/torvexa.1");
    ASSERT_FALSE(roff.empty());
    const ManualPage page = Read(roff);
    const Table table = ProgramTable();
    EXPECT_EQ(page.Commands, table.Commands);
    EXPECT_EQ(page.Named, table.Forms);
    for (const tools::TOption* option : table.Options) {
        SCOPED_TRACE(option->Name);
        // Its heading names all its forms: ".BR \-u \", \" \-\-user ...".
        const std::regex name("(^|[^\\w-])" + std::string(option->Name) + "([^\\w-]|$)");
        const auto heading = std::find_if(page.OptionHeadings.begin(), page.OptionHeadings.end(),
                                          [&](const std::string& h) { return std::regex_search(h, name); });
        ASSERT_TRUE(heading != page.OptionHeadings.end()) << "no heading under OPTIONS names it";
        if (option->Short != 0) {
            EXPECT_NE(heading->find(std::string("-") + option->Short + " "), std::string::npos) << *heading;
        }
    }
}

} // namespace
