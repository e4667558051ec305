// `torvexa record` between a client and a service, then `torvexa mock
// --replay` in the service's place: the client prints the same both times.
// CTest label: net
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"
#include "tests/tools/mock/RawHTTP.h"
#include "tests/tools/mock/RunningMock.h"

#include "tools/cli/ClientCommands.h"
#include "tools/mock/MockCommand.h"
#include "tools/mock/RecordCommand.h"
#include "tools/mock/Recording.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools_test::RawConnection;
using tools_test::RunningMock;

// An output stream that several threads may write and the test may wait on.
class SharedLines : public std::stringbuf {
public:
    // Waits up to 10 s for the text so far to match `pattern`; its first group.
    std::string WaitFor(const std::regex& pattern)
    {
        std::unique_lock lock(FLock);
        std::smatch match;
        std::string text;
        FChanged.wait_for(lock, std::chrono::seconds(10), [&] {
            text = str();
            return std::regex_search(text, match, pattern);
        });
        return match.size() > 1 ? match[1].str() : std::string();
    }
    std::string Text()
    {
        std::lock_guard lock(FLock);
        return str();
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard lock(FLock);
        const std::streamsize written = std::stringbuf::xsputn(s, n);
        FChanged.notify_all();
        return written;
    }
    int_type overflow(int_type c) override
    {
        std::lock_guard lock(FLock);
        const int_type result = std::stringbuf::overflow(c);
        FChanged.notify_all();
        return result;
    }

private:
    // Recursive: stringbuf's xsputn calls overflow.
    std::recursive_mutex FLock;
    std::condition_variable_any FChanged;
};

// `torvexa record` run in-process on a thread until the object goes.
class RunningRecorder {
public:
    RunningRecorder(const std::string& upstream, const std::filesystem::path& folder)
        : FErr(&FErrLines), FEnvironment{folder, FOut, FErr, [this] { FStop.get_future().wait(); }}
    {
        FThread = std::thread([this, upstream, folder] {
            const tools::TCommandLine commandLine{{&tools::RecordCommand()}};
            const std::vector<std::string> args{"record", "--upstream", upstream, "--listen", "127.0.0.1:0",
                                                "--to",   folder.string()};
            FStatus = tools::RunCommandLine(commandLine, args, FEnvironment);
        });
        FAddress = FErrLines.WaitFor(std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)"));
    }
    ~RunningRecorder() { Stop(); }

    const std::string& Address() const { return FAddress; }
    // Stops it; its exit status.
    int Stop()
    {
        if (FThread.joinable()) {
            FStop.set_value();
            FThread.join();
        }
        return FStatus;
    }
    std::string Log() { return FErrLines.Text(); }

private:
    std::ostringstream FOut;
    SharedLines FErrLines;
    std::ostream FErr;
    std::promise<void> FStop;
    tools::TToolEnvironment FEnvironment;
    std::thread FThread;
    std::string FAddress;
    int FStatus = -1;
};

tools_test::ToolRun Client(const std::vector<std::string>& command, const std::string& address,
                           const std::filesystem::path& dir)
{
    std::vector<std::string> args = command;
    args.insert(args.begin() + 1, {"--address", address});
    return tools_test::RunCommands(tools::ClientCommandLine(), args, dir);
}

TEST(RecordReplay, TheClientPrintsTheSameAgainstTheRecordingAsAgainstTheService)
{
    support::TempDir dir;
    const std::filesystem::path folder = dir.File("recorded");
    tools::TMockOptions service;
    service.Code = "11";
    RunningMock upstream(service);
    const std::vector<std::vector<std::string>> calls{{"servicetest"}, {"send", tools_test::ExampleJob().string()}};

    std::vector<tools_test::ToolRun> recorded;
    std::string requestOfJob;
    {
        RunningRecorder recorder(upstream.Address(), folder);
        ASSERT_FALSE(recorder.Address().empty()) << recorder.Log();
        for (const auto& call : calls)
            recorded.push_back(Client(call, recorder.Address(), dir.Path()));
        // Credentials and cookies of the client pass by unstored.
        RawConnection raw(static_cast<std::uint16_t>(std::stoi(recorder.Address().substr(17))));
        const std::string body = tools_test::RunCommands(tools::ClientCommandLine(), {"request", "servicetest"},
                                                         dir.Path()).Out;
        raw.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nAuthorization: Basic c2VjcmV0OnNlY3JldA==\r\n"
                 "proxy-authorization: Basic c2VjcmV0OnNlY3JldA==\r\nCookie: SID=s3cr3t\r\n"
                 "SOAPAction: \"urn:TorvexaIntf-ITorvexa#ServiceTest\"\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(tools_test::StatusOf(raw.ReadResponse()), 200);
        EXPECT_EQ(recorder.Stop(), 0);
        EXPECT_NE(recorder.Log().find("recorded 0002 osImpExpInterface"), std::string::npos) << recorder.Log();
    }
    EXPECT_EQ(recorded[0].ExitStatus, 1);
    EXPECT_EQ(recorded[1].ExitStatus, 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string text = support::ReadFile(entry.path());
        for (const std::string secret : {"c2VjcmV0", "s3cr3t", "Authorization", "authorization", "Cookie"})
            EXPECT_EQ(text.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
    const std::vector<tools::TRecordedExchange> exchanges = tools::ReadRecordings(folder);
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_EQ(exchanges[1].Operation, "osImpExpInterface");
    EXPECT_EQ(exchanges[1].Status, 200);
    requestOfJob = exchanges[1].Request.Body;

    upstream.Stop();
    tools::TMockOptions replaying;
    replaying.Replay = tools::TReplay::Read(folder);
    RunningMock replay(replaying);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(calls[i]));
        const tools_test::ToolRun again = Client(calls[i], replay.Address(), dir.Path());
        EXPECT_EQ(again.ExitStatus, recorded[i].ExitStatus);
        EXPECT_EQ(again.Out, recorded[i].Out);
        EXPECT_EQ(again.Err, recorded[i].Err);
    }

    // Matched by the job, not the bytes: the same job written otherwise.
    std::string otherBytes = requestOfJob;
    otherBytes.insert(otherBytes.find("<SOAP-ENV:Body"), "<!-- written otherwise -->\n  ");
    RawConnection raw(replay.Port());
    raw.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nSOAPAction: \"urn:TorvexaIntf-ITorvexa#osImpExpInterface\"\r\n"
             "Content-Length: " + std::to_string(otherBytes.size()) + "\r\n\r\n" + otherBytes);
    EXPECT_EQ(tools_test::BodyOf(raw.ReadResponse()), exchanges[1].Body);
    EXPECT_EQ(replay.Log().back().substr(replay.Log().back().rfind(' ') + 1), "0002");

    // Another job: no recording matches.
    std::string job = support::ReadFile(tools_test::ExampleJob());
    job.replace(job.find("REQ-2024-000042"), 15, "REQ-2024-000043");
    support::WriteFile(dir.File("other.json"), job);
    const tools_test::ToolRun other = Client({"send", dir.File("other.json").string()}, replay.Address(), dir.Path());
    EXPECT_EQ(other.ExitStatus, 2);
    EXPECT_EQ(other.Err, "HATA: no recording matches this osImpExpInterface request\n");
}

// Only the path and query of what a client asks for go to the upstream,
// never an authority of the client's choosing: record holds the service's
// credentials.
TEST(RecordReplay, OnlyThePathAndQueryOfARequestTargetReachTheUpstream)
{
    support::TempDir dir;
    RunningMock upstream(tools::TMockOptions{});
    RunningMock elsewhere(tools::TMockOptions{});
    RunningRecorder recorder(upstream.Address(), dir.File("recorded"));
    ASSERT_FALSE(recorder.Address().empty()) << recorder.Log();
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.Port());
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {"@" + other + "/wsdl/ITorvexa?x=://", 400},
        {"." + other + "/wsdl/ITorvexa?x=://", 400},
        {"http://" + other + "/wsdl/ITorvexa", 200},
        {"http://" + other + "?x=1", 502}, // the upstream's 404, as record reports it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawConnection raw(static_cast<std::uint16_t>(std::stoi(recorder.Address().substr(17))));
        raw.Send("GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(tools_test::StatusOf(raw.ReadResponse()), c.status);
    }
    const std::vector<std::string> log = upstream.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("GET /wsdl/ITorvexa "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("GET /?x=1 "), std::string::npos) << log[1];
    EXPECT_TRUE(elsewhere.Log().empty()) << elsewhere.Log().front();
}

// Stopping does not wait for the upstream's answer to a call under way
// (up to the whole-call limit), and stores nothing the client never got.
TEST(RecordReplay, StoppingEndsTheCallsToTheUpstreamUnderWay)
{
    support::TempDir dir;
    tools::TMockOptions slow;
    slow.Delay = std::chrono::seconds(30);
    RunningMock upstream(slow);
    const auto folder = dir.File("recorded");
    RunningRecorder recorder(upstream.Address(), folder);
    ASSERT_FALSE(recorder.Address().empty()) << recorder.Log();
    RawConnection raw(static_cast<std::uint16_t>(std::stoi(recorder.Address().substr(17))));
    const std::string body = support::ReadFile(tools_test::BindingData("ServiceTestRequest.xml"));
    raw.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
    // By then the call has reached the upstream, which holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    std::size_t stored = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        stored += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(stored, 0u);
}

TEST(RecordReplay, ARecordingThatCannotBeTakenIsNamed)
{
    const std::string head = R"({"method": "POST", "path": "/soap/ITorvexa", "headers": [], "operation": "ServiceTest", )";
    struct Case {
        std::string meta;
        std::string why;
    } cases[] = {
        {R"({"method": "POST", "path": "/soap/ITorvexa"})", "$.headers is missing"},
        // What the mock would send as an answer of its own: one final
        // status and one Content-Type field.
        {head + R"("status": 99, "contentType": "text/xml", "ms": 1})",
         "$.status: expected a whole number from 200 to 599, found 99"},
        {head + R"("status": 99999999999, "contentType": "text/xml", "ms": 1})",
         "$.status: expected a whole number from 200 to 599, found 99999999999"},
        {head + R"("status": 200.5, "contentType": "text/xml", "ms": 1})",
         "$.status: expected a whole number from 200 to 599, found 200.5"},
        {head + R"("status": 200, "contentType": "text/xml\r\nSet-Cookie: a=1", "ms": 1})",
         "$.contentType: expected a header value without control characters, found \"text/xml\\r\\nSet-Cookie: a=1\""},
        {head + R"("status": 200, "contentType": "text/xml", "ms": -1})",
         "$.ms: expected a whole number from 0 to 2147483647, found -1"},
        {head + R"("status": 200, "contentType": "text/xml", "ms": 99999999999999999999})",
         "$.ms: expected a whole number from 0 to 2147483647, found 99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta);
        support::TempDir dir;
        support::WriteFile(dir.File("0001.json"), c.meta);
        try {
            tools::TReplay::Read(dir.Path());
            ADD_FAILURE() << "read";
        } catch (const tools::ERecordingError& e) {
            EXPECT_EQ(e.Message(), dir.File("0001.json").string() + ": " + c.why);
        }
    }
}

// Two recorders on one folder (two record processes) each take numbers of
// their own; an exchange that cannot be written whole leaves no file.
TEST(RecordReplay, ARecorderWritesOverNoExchangeAndLeavesNoPartOfOne)
{
    support::TempDir dir;
    tools::TRecorder first(dir.Path());
    tools::TRecorder second(dir.Path());
    tools::TRecordedExchange a, b;
    a.Request.Method = b.Request.Method = "POST";
    a.Request.Path = b.Request.Path = "/soap/ITorvexa";
    a.Status = b.Status = 200;
    a.Body = "first";
    b.Body = "second";
    first.Store(a);
    second.Store(b);
    EXPECT_EQ(a.Name, "0001");
    EXPECT_EQ(b.Name, "0002");
    const std::vector<tools::TRecordedExchange> read = tools::ReadRecordings(dir.Path());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Body, "first");
    EXPECT_EQ(read[1].Body, "second");

    // A file size limit stands for a full disk: the answer's file cannot be
    // written whole.
    support::TempDir full;
    tools::TRecorder recorder(full.Path());
    tools::TRecordedExchange big = a;
    big.Body.assign(100000, 'x');
    const auto ignored = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{}, kept{};
    getrlimit(RLIMIT_FSIZE, &kept);
    limit = kept;
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        recorder.Store(big);
        ADD_FAILURE() << "stored";
    } catch (const tools::ERecordingError& e) {
        EXPECT_EQ(e.Message(), "cannot write " + full.File("0001.response").string() + ": File too large");
    }
    setrlimit(RLIMIT_FSIZE, &kept);
    signal(SIGXFSZ, ignored);
    EXPECT_TRUE(std::filesystem::is_empty(full.Path()));
}

TEST(RecordReplay, CommandLinesThatCannotBeTakenEndWithStatus2)
{
    support::TempDir dir;
    const std::string missing = dir.File("missing").string();
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case cases[] = {
        {{"record", "--to", missing}, "torvexa: record needs --upstream URL and --to DIR\nTry 'torvexa --help'.\n"},
        {{"record", "--upstream", "http://127.0.0.1:1"}, "torvexa: record needs --upstream URL and --to DIR\nTry 'torvexa --help'.\n"},
        {{"record", "--upstream", "http://127.0.0.1:1", "--to", missing, "extra"},
         "torvexa: record takes no argument \"extra\"\nTry 'torvexa --help'.\n"},
        {{"mock", "--replay", missing},
         "HATA: cannot read the recording folder " + missing + ": No such file or directory\n"},
    };
    const tools::TCommandLine commandLine{{&tools::MockCommand(), &tools::RecordCommand()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const tools_test::ToolRun run = tools_test::RunCommands(commandLine, c.Args, dir.Path());
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Err, c.Err);
    }
}

} // namespace
