// The built `torvexa` program as a child process: the mock command's life
// (start, log, signals, refusals to start) and the other commands against it.
// CTest label: process
#include "tests/tools/mock/RunningMock.h"
#include "tests/tools/ToolPaths.h"
#include "ToolProcess.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using tools_test::RunTool;
using tools_test::ToolProcess;
using tools_test::ToolResult;

using support::ReadFile;

// The service address from the mock's first line: "torvexa mock: listening on ADDRESS (...)".
std::string ListeningAddress(const std::string& line)
{
    // The back-references \1 demand the same address in all three places. A line that differs in
    // any of them yields an empty string, which the tests reject with ASSERT_FALSE before they use
    // the address.
    static const std::regex pattern(R"(^torvexa mock: listening on (\S+) \(SOAP \1/soap/ITorvexa, WSDL \1/wsdl/ITorvexa\)$)");
    std::smatch match;
    return std::regex_match(line, match, pattern) ? match[1].str() : std::string();
}

class ToolProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::ExemptLoopbackFromProxies();
        ASSERT_TRUE(std::filesystem::exists(tools_test::ToolProgram())) << tools_test::ToolProgram();
    }
};

TEST_F(ToolProgram, MockServesUntilASignalAndLogsEveryRequest)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ToolProcess mock({"mock", "--listen", "127.0.0.1:0", "--code", "10"});
        const std::string address = ListeningAddress(mock.ReadErrLine());
        ASSERT_FALSE(address.empty());

        const ToolResult test = RunTool({"servicetest", "--address", address});
        EXPECT_EQ(test.ExitStatus, 1);
        EXPECT_EQ(test.Out, "Test metodu çağrılıyor.\nİŞLEM Sonuç: 10- Veritabanı bağlantı hatası\n");
        EXPECT_EQ(test.Err, "");
        const std::string logged = mock.ReadErrLine();
        EXPECT_NE(logged.find("\"POST /soap/ITorvexa HTTP/1.1\" 200"), std::string::npos);
        // The local time with its offset from UTC.
        EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} )")))
            << logged;

        mock.Signal(signal);
        const ToolResult end = mock.Wait();
        EXPECT_EQ(end.ExitStatus, 0);
        EXPECT_EQ(end.Out, "");
        EXPECT_TRUE(end.Err.ends_with("torvexa mock: stopped\n")) << end.Err;
    }
}

TEST_F(ToolProgram, ExampleJobRoundTripsThroughTheProgramsAndTheMock)
{
    ToolProcess mock({"mock", "--listen", "127.0.0.1:0", "--threads", "1"});
    const std::string address = ListeningAddress(mock.ReadErrLine());
    ASSERT_FALSE(address.empty());
    const ToolResult sent = RunTool({"send", tools_test::ExampleJob().string(), "--address", address});
    EXPECT_EQ(sent.ExitStatus, 0);
    EXPECT_EQ(sent.Err, "");
    EXPECT_EQ(sent.Out, tools_test::ExampleResponseJson());
    // The mock logs two errors for the job while send still exits with 0: errors inside the answer
    // are part of the response document, not a failure of the command.
    EXPECT_NE(mock.ReadErrLine().find("osImpExpInterface webServiceReqId=REQ-2024-000042 errors=2"), std::string::npos);
    mock.Signal(SIGTERM);
    EXPECT_EQ(mock.Wait().ExitStatus, 0);
}

// `torvexa mock --listen 127.0.0.1:0 2>&1 | grep -m1 listening`: the reader
// of the log is gone after the first line, and the mock serves on.
TEST_F(ToolProgram, AServerWhoseLogReaderIsGoneServesOn)
{
    ToolProcess mock({"mock", "--listen", "127.0.0.1:0"});
    const std::string address = ListeningAddress(mock.ReadErrLine());
    ASSERT_FALSE(address.empty());
    mock.CloseErr();
    for (int call = 0; call < 2; ++call) {
        const ToolResult test = RunTool({"servicetest", "--address", address});
        EXPECT_EQ(test.ExitStatus, 0) << test.Err;
    }
    mock.Signal(SIGTERM);
    EXPECT_EQ(mock.Wait().ExitStatus, 0);
}

// Started without standard output (`>&-`), the program opens its trace
// file under the number standard output had: what it prints must not go
// into that file, and output that did not arrive is no success.
TEST_F(ToolProgram, OutputToAClosedStandardOutputFailsAndGoesIntoNoFileOfTheProgram)
{
    ToolProcess mock({"mock", "--listen", "127.0.0.1:0", "--threads", "1"});
    const std::string address = ListeningAddress(mock.ReadErrLine());
    ASSERT_FALSE(address.empty());
    support::TempDir dir;
    const std::string trace = dir.File("trace.txt").string();
    const ToolResult sent =
        tools_test::RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >&-", tools_test::ToolProgram().string(), "send",
                                           tools_test::ExampleJob().string(), "--address", address, "--trace", trace});
    EXPECT_EQ(sent.ExitStatus, 2);
    EXPECT_EQ(sent.Err, "torvexa: cannot write the output\n");
    const std::string traced = ReadFile(trace);
    EXPECT_NE(traced.find("> POST /soap/ITorvexa"), std::string::npos) << traced.substr(0, 200);
    EXPECT_EQ(traced.find("\"webServiceReqId\": "), std::string::npos);
    mock.Signal(SIGTERM);
    EXPECT_EQ(mock.Wait().ExitStatus, 0);
}

// A password prompt ended by a signal gives the terminal its echo back:
// the shell's next lines would not show otherwise.
TEST_F(ToolProgram, APasswordPromptEndedByASignalTurnsTheEchoBackOn)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string program = tools_test::ToolProgram().string();
            execl(program.c_str(), program.c_str(), "servicetest", "--address", "http://127.0.0.1:9", "-u", "alice",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The prompt, then the echo off.
        std::string shown;
        termios settings{};
        for (int wait = 0; wait < 100; ++wait) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char chunk[256];
                const ssize_t n = read(terminal, chunk, sizeof chunk);
                if (n > 0)
                    shown.append(chunk, static_cast<std::size_t>(n));
            }
            if (shown.find("password for user 'alice'") != std::string::npos && tcgetattr(terminal, &settings) == 0 &&
                !(settings.c_lflag & ECHO))
                break;
        }
        ASSERT_FALSE(settings.c_lflag & ECHO) << shown;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        ASSERT_EQ(tcgetattr(terminal, &settings), 0);
        EXPECT_TRUE(settings.c_lflag & ECHO);
        close(terminal);
    }
}

// Under a limit of open files below what the callers need, load says so
// before a call: otherwise the calls without a file would fail at once, as
// fast as they can be made, and starve those that have one.
TEST_F(ToolProgram, LoadNeedsAnOpenFileForEachCallerAndSaysSo)
{
    const ToolResult run = tools_test::RunProgram(
        "/bin/sh", {"-c", "ulimit -n 128 && exec \"$0\" \"$@\"", tools_test::ToolProgram().string(), "load",
                    "servicetest", "--address", "http://127.0.0.1:9", "-c", "100", "-n", "1"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Err, "HATA: -c 100 needs 164 open files, and this process may have 128 (ulimit -n): a call without "
                       "one would fail at once\n");
}

TEST_F(ToolProgram, MockThatCannotStartEndsWithStatus2)
{
    support::TempDir dir;
    // This mock holds its port for the whole test, which is what makes the first case fail with an
    // address in use.
    tools_test::RunningMock taken;
    const std::string missing = dir.File("missing.pem").string();
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // a child process opens the file.
    std::ofstream(dir.File("garbage.pem")) << "not a certificate\n";
    const std::string garbage = dir.File("garbage.pem").string();
    struct Case {
        std::vector<std::string> Args;
        std::string ErrStart;
    };
    // The first text is the complete line. The others stop after the colon, because the reason
    // that follows comes from the resolver or the TLS library and may vary.
    const Case cases[] = {
        {{"mock", "--listen", "127.0.0.1:" + std::to_string(taken.Port())},
         "HATA: cannot listen on 127.0.0.1:" + std::to_string(taken.Port()) + ": Address already in use\n"},
        {{"mock", "--listen", "no-such-host.invalid:0"}, "HATA: cannot resolve no-such-host.invalid:0: "},
        {{"mock", "--listen", "127.0.0.1:0", "--tls-cert", missing, "--tls-key", missing},
         "HATA: cannot load the certificate " + missing + ": "},
        {{"mock", "--listen", "127.0.0.1:0", "--tls-cert", garbage, "--tls-key", garbage},
         "HATA: cannot load the certificate " + garbage + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.back());
        const ToolResult run = RunTool(c.Args);
        EXPECT_EQ(run.ExitStatus, 2);
        // Cutting the output to the length of the expected start also works when the output is
        // shorter: the comparison then fails and prints it.
        EXPECT_EQ(run.Err.substr(0, c.ErrStart.size()), c.ErrStart) << run.Err;
    }
}

TEST_F(ToolProgram, RequestWritesTheDocumentBytesToStandardOutput)
{
    const ToolResult run = RunTool({"request", "servicetest"});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, ReadFile(tools_test::BindingData("ServiceTestRequest.xml")));
    const ToolResult help = RunTool({"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Out.find("torvexa mock [--listen HOST:PORT]"), std::string::npos);
}

TEST_F(ToolProgram, LoadsNoQtLibrary)
{
    // The dynamic loader lists every library it loads when LD_DEBUG asks it to.
    setenv("LD_DEBUG", "libs", 1);
    const ToolResult help = RunTool({"--help"});
    unsetenv("LD_DEBUG");
    EXPECT_EQ(help.ExitStatus, 0);
    // This check comes first because the next one proves nothing without a loader trace: an empty
    // standard error would contain no libQt either.
    EXPECT_NE(help.Err.find("libcurl"), std::string::npos) << "no loader trace";
    EXPECT_EQ(help.Err.find("libQt"), std::string::npos) << help.Err;
}

} // namespace
