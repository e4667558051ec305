// The command `mock`: its options, and the command line refused before the
// mock starts.
#include "tests/tools/cli/CommandRun.h"
#include "tools/mock/MockCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each command line must fail while its options are read: status 2, nothing on standard output,
// and on standard error the reason followed by the hint about --help. An accepted line would start
// a mock instead.
TEST(MockCommand, CommandLinesThatCannotBeUnderstoodEndWithStatus2)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Why;
    };
    // The numeric cases lie outside the range their message names, such as 0 threads for 1 to 256
    // or port 70000 for 0 to 65535, or are no number, such as "2oo" with two letters o. The
    // message quotes the text as typed.
    const Case cases[] = {
        {{"mock", "--status", "99"}, "option --status needs a whole number from 200 to 599, not \"99\""},
        {{"mock", "--status", "2oo"}, "option --status needs a whole number from 200 to 599, not \"2oo\""},
        {{"mock", "--delay-ms", "-1"}, "option --delay-ms needs a whole number from 0 to 3600000, not \"-1\""},
        {{"mock", "--listen", "8080"}, "--listen needs HOST:PORT, not \"8080\""},
        {{"mock", "--listen", "127.0.0.1:70000"},
         "option --listen PORT needs a whole number from 0 to 65535, not \"70000\""},
        {{"mock", "--listen", "::1:8080"}, "--listen needs an IPv6 address in brackets: [::1]:PORT"},
        {{"mock", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
        {{"mock", "--threads", "0"}, "option --threads needs a whole number from 1 to 256, not \"0\""},
        {{"mock", "-v"}, "unknown option -v for mock"},
        {{"mock", "extra"}, "mock takes no argument \"extra\""},
    };
    const tools::TCommandLine commandLine{{&tools::MockCommand()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const tools_test::ToolRun run = tools_test::RunCommands(commandLine, c.Args, ".");
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

} // namespace
