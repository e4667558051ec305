// The built `torvexa load` as a process: SIGINT ends a long run and the
// summary still comes, and piped output carries no status line.
// CTest label: process
#include "tests/support/SoapAnswers.h"
#include "tests/support/TestHttpServer.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(LoadProgram, SigintEndsTheRunAndTheSummaryIsStillPrinted)
{
    support::TestHttpServer server;
    server.SetHandler([](const support::HttpRequest&) {
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    });
    const auto start = std::chrono::steady_clock::now();
    tools_test::ToolProcess load({"load", "servicetest", "--address",
                                  "http://127.0.0.1:" + std::to_string(server.Port()), "-c", "2", "-d", "1h"});
    ASSERT_TRUE(server.WaitForRequests(50));
    load.Signal(SIGINT);
    const tools_test::ToolResult result = load.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(result.Out.rfind("interrupted: the summary covers the calls ended before the stop\ncalls: ", 0), 0u)
        << result.Out;
    EXPECT_NE(result.Out.find("  code \"00\" "), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("latency (ms):  min "), std::string::npos) << result.Out;
    // Standard output is a pipe: no status line, no terminal controls.
    EXPECT_EQ(result.Out.find('\r'), std::string::npos);
    EXPECT_EQ(result.Out.find('\x1b'), std::string::npos);
}

} // namespace

namespace {

TEST(LoadProgram, OnATerminalAStatusLineIsRefreshedEverySecond)
{
    support::TestHttpServer server;
    server.SetHandler([](const support::HttpRequest&) {
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    });
    // script(1) gives the program a terminal as standard output.
    const std::string command = tools_test::ToolProgram().string() + " load servicetest --address http://127.0.0.1:" +
                                std::to_string(server.Port()) + " -d 2500ms";
    const tools_test::ToolResult result = tools_test::RunProgram("script", {"-qefc", command, "/dev/null"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    // Two refreshes (after 1 s and 2 s), each from the start of the line,
    // then the line cleared before the summary.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = result.Out.find("\r1 s  ", at)) != std::string::npos; ++at)
        ++lines;
    for (std::size_t at = 0; (at = result.Out.find("\r2 s  ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 2u) << result.Out;
    EXPECT_NE(result.Out.find(" calls/s  0 failed  p50 "), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("\r\x1b[Kcalls: "), std::string::npos) << result.Out;
}

} // namespace
