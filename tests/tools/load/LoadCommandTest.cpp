// `torvexa load` against loopback servers: outcomes of every kind counted,
// the bounds of its command line, the stop request, --json, --rate, "${n}"
// and the SVG picture.
// CTest label: net
#include "soap/message/SOAPFaultWriter.h"
#include "tools/load/LoadRun.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/Files.h"
#include "tests/support/SoapAnswers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/mock/RunningMock.h"
#include "tools/cli/ClientCommands.h"
#include "tools/cli/CommandLine.h"
#include "tools/load/LoadCommand.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using nlohmann::json;

// What one run of the command left behind. The two streams are kept apart so that a test can parse
// Out as JSON, or require it to be empty, while Err explains a failed expectation.
struct LoadRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

// Runs the command inside the test's own process and returns when it has ended, so a server's
// recorded requests can be checked right after the call. An empty `stop` is replaced by one that
// answers false, because calling an empty std::function throws.
LoadRun RunLoad(std::vector<std::string> args, std::function<bool()> stop = {})
{
    // The command's name has to come first: {"servicetest", "-n", "3"} becomes {"load",
    // "servicetest", "-n", "3"}. Callers therefore pass what follows `load`.
    args.insert(args.begin(), "load");
    const tools::TCommandLine commandLine{{&tools::RequestCommand(), &tools::LoadCommand()}};
    std::ostringstream out, err;
    tools::TToolEnvironment environment{std::filesystem::temp_directory_path(), out, err, {}};
    // Never the process's signals: a test's stop is its own.
    environment.StopRequested = stop ? std::move(stop) : [] { return false; };
    // The status is taken before the streams are read, so the returned strings hold all that the
    // command wrote.
    const int status = tools::RunCommandLine(commandLine, args, environment);
    return {status, out.str(), err.str()};
}

// A server answering the k-th request (from 0) by k % 5: "00", "11", a
// fault, HTTP 503, an answer without Content-Type.
support::HttpResponse Mixed(int k)
{
    // The five kinds take turns, so a run whose count is a multiple of five gets the same number
    // of each: 50 calls give 10 per kind, 10 calls give 2.
    switch (k % 5) {
    case 0:
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    case 1:
        return support::SoapResponse(support::ServiceTestAnswer("11"));
    case 2:
        // The text has letters outside ASCII and the characters < > &, which XML must escape. The
        // tests look for it unescaped, so it has to survive writing, parsing and reporting
        // unchanged.
        return support::SoapResponse(soap::SOAPFaultDocument("SOAP-ENV:Server", "Sunucu meşgul <tekrar> & dene"),
                                     500);
    case 3:
        return support::MakeResponse(503, "Service Unavailable", {{"Content-Type", "text/html"}}, "<p>busy</p>");
    default:
        // The status is 200, yet the tests expect this answer under "error" and not under "http"
        // or "code".
        return support::MakeResponse(200, "OK", {}, "no type");
    }
}

// A loopback server that deals out the answers of Mixed in turn. The handler keeps a pointer to
// this object, so the object must stay where it was built for as long as the server runs.
class MixedServer {
public:
    MixedServer()
    {
        // The atomic increment gives each request a number of its own even when several
        // connections are served at once. Which connection gets which kind may vary between runs;
        // the totals do not.
        FServer.SetHandler([this](const support::HttpRequest&) { return Mixed(FNext++); });
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FServer.Port()); }
    support::TestHttpServer& Server() { return FServer; }

private:
    // Declared before the server, so it is built first and destroyed last: the handler cannot
    // reach a counter that is already gone.
    std::atomic<int> FNext{0};
    support::TestHttpServer FServer;
};

TEST(LoadCommand, CountsEveryOutcomeKindAndExitsOneWhenAnyCallIsNotCodeZeroZero)
{
    MixedServer server;
    const LoadRun run = RunLoad({"servicetest", "--address", server.Address(), "-c", "4", "-n", "50", "--json"});
    // Status 1 stands for a run that took place but had calls not answered "00". Command lines and
    // files that are refused give 2 in the tests below.
    ASSERT_EQ(run.ExitStatus, 1) << run.Err;
    const json result = json::parse(run.Out);
    EXPECT_EQ(result["calls"], 50);
    const json& outcomes = result["outcomes"];
    // nlohmann json turns a list of pairs that each start with a string into an object, so this
    // compares with {"00": 10, "11": 10}. Equality also fails on a code that should not be there.
    EXPECT_EQ(outcomes["code"], json({{"00", 10}, {"11", 10}}));
    EXPECT_EQ(outcomes["fault"], json({{"Sunucu meşgul <tekrar> & dene", 10}}));
    EXPECT_EQ(outcomes["http"], json({{"503", 10}}));
    // The wording of the error is left open. What is required is that all ten answers without a
    // type share one text, and so make a single entry.
    ASSERT_EQ(outcomes["error"].size(), 1u);
    EXPECT_EQ(outcomes["error"].begin().value(), 10);
    EXPECT_EQ(server.Server().ConnectionsAccepted() >= 1, true);
}

TEST(LoadCommand, SummaryListsTheOutcomeTableAndTheLatencies)
{
    MixedServer server;
    const LoadRun run = RunLoad({"servicetest", "--address", server.Address(), "-n", "10"});
    ASSERT_EQ(run.ExitStatus, 1) << run.Err;
    // Each entry stops where a count or a time would follow, since those differ from run to run.
    // The two spaces at the start of the outcome lines are part of what is checked.
    for (const char* line : {"calls: 10 in ", "  code \"00\" ", "  code \"11\" ",
                             "  fault \"Sunucu meşgul <tekrar> & dene\" ", "  HTTP 503 ", "  error \"",
                             "latency (ms):  min ", "cpu per call: "})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    // Standard output is no terminal here: no status line.
    EXPECT_EQ(run.Out.find('\r'), std::string::npos);
}

TEST(LoadCommand, EveryCallAnsweredZeroZeroByTheMockExitsZeroWithOrderedLatencies)
{
    tools_test::RunningMock mock;
    // The same checks run for the built-in servicetest call and for a job read from a file;
    // SCOPED_TRACE names the one that failed.
    for (const std::string& what : {std::string("servicetest"), tools_test::ExampleJob().string()}) {
        SCOPED_TRACE(what);
        const LoadRun run = RunLoad({what, "--address", mock.Address(), "-c", "8", "-n", "200", "--json"});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const json result = json::parse(run.Out);
        EXPECT_EQ(result["calls"], 200);
        // The whole object is compared, so "fault", "http" and "error" must be absent, not merely
        // empty, when nothing was counted under them.
        EXPECT_EQ(result["outcomes"], json({{"code", {{"00", 200}}}}));
        const json& ms = result["latencyMs"];
        // Each figure must be at least the one before it, from "min" up to "max". Starting from 0
        // also rules out a negative minimum.
        double previous = 0;
        for (const char* q : {"min", "p50", "p90", "p99", "p999", "max"}) {
            EXPECT_GE(ms[q].get<double>(), previous) << q;
            previous = ms[q];
        }
        EXPECT_GT(result["cpuSecondsPerCall"].get<double>(), 0);
    }
}

// A well-formed answer with another code is still a failed call: the run exits with 1, and the
// calls are counted under "code" and not as errors.
TEST(LoadCommand, MockCodeOtherThanZeroZeroIsCountedByCode)
{
    tools::TMockOptions options;
    options.Code = "11";
    tools_test::RunningMock mock(options);
    const LoadRun run = RunLoad({"servicetest", "--address", mock.Address(), "-c", "2", "-n", "20", "--json"});
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_EQ(json::parse(run.Out)["outcomes"], json({{"code", {{"11", 20}}}}));
}

TEST(LoadCommand, TransportErrorsAreCountedByTextAndEndTheRunWithOne)
{
    // A port nobody listens on: every call is refused.
    const std::string address = "http://127.0.0.1:" + std::to_string(support::ClosedPort());
    const LoadRun run = RunLoad({"servicetest", "--address", address, "-n", "3", "--json"});
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    const json outcomes = json::parse(run.Out)["outcomes"];
    // This has to stop the test when the key is missing: `outcomes` is const, and operator[] on a
    // const json must not be given an absent key.
    ASSERT_TRUE(outcomes.contains("error")) << run.Out;
    // The first entry holds all three calls only if each refusal gave the same text; texts that
    // differed would split the count.
    EXPECT_EQ(outcomes["error"].begin().value(), 3);
}

TEST(LoadCommand, BoundsAreRefusedWithTheLimitAndTheValue)
{
    // Args are added after a fixed call and address. Message need only occur somewhere in the
    // error output, so a row may give just the telling part, such as not "10x".
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // The rows for -c and -n sit just outside their limits: 0 and 1001 for 1 to 1000, 100000001
    // for a maximum of 100000000. In the last row both options are within their own ranges and the
    // product is refused: 86400 s at 1000000 calls per second makes 86400000000 calls, far past
    // 100000000.
    const Case cases[] = {
        {{"-c", "1001", "-n", "1"}, "option -c needs a whole number from 1 to 1000, not \"1001\""},
        {{"-c", "0", "-n", "1"}, "option -c needs a whole number from 1 to 1000, not \"0\""},
        {{"-n", "100000001"}, "option -n needs a whole number from 1 to 100000000, not \"100000001\""},
        {{}, "load needs -d DURATION or -n COUNT"},
        {{"-d", "1s", "-n", "5"}, "-d and -n exclude each other"},
        {{"-d", "25h"}, "option -d needs a duration from 1 ms to 24 h (a number with ms, s, m or h; seconds "
                        "without), not \"25h\""},
        {{"-d", "10x"}, "not \"10x\""},
        {{"-n", "5", "--rate", "0"}, "option --rate needs calls per second from 0.001 to 1000000, not \"0\""},
        {{"-d", "24h", "--rate", "1000000"}, "makes more calls than the limit of 100000000 calls recorded"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"servicetest", "--address", "http://127.0.0.1:9"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Message);
        const LoadRun run = RunLoad(args);
        // Status 2 and an empty standard output show that the command line was refused before any
        // summary was made.
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

TEST(LoadCommand, ABadJobFileIsReportedAndNothingIsSent)
{
    support::TestHttpServer server;
    support::TempDir dir;
    // The object's closing brace is left out, so the file is not valid JSON.
    support::WriteFile(dir.File("bad.json"), "{\"webServiceReqId\": 5");
    const LoadRun run = RunLoad({dir.File("bad.json").string(), "--address",
                                 "http://127.0.0.1:" + std::to_string(server.Port()), "-n", "3"});
    EXPECT_EQ(run.ExitStatus, 2);
    // rfind with position 0 can match at the very start only, so this means "begins with". The
    // tests below use the same form.
    EXPECT_EQ(run.Err.rfind("HATA: ", 0), 0u) << run.Err;
    EXPECT_TRUE(server.Requests().empty());
}

TEST(LoadCommand, AStopRequestEndsATimedRunAndTheSummaryIsStillPrinted)
{
    MixedServer server;
    // The stop comes once the server has answered 20 calls.
    const auto start = std::chrono::steady_clock::now();
    // The run asks this function while calls are under way. It may hold the server by reference
    // because RunLoad returns before the server is destroyed.
    const LoadRun run = RunLoad({"servicetest", "--address", server.Address(), "-c", "2", "-d", "60s"},
                                [&] { return server.Server().Requests().size() >= 20; });
    // The run was given 60 s, so ending within 30 s shows that the stop request ended it and not
    // the duration.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The status comes from the mixed answers: the first 20 already include other codes, faults
    // and HTTP errors.
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_EQ(run.Out.rfind("interrupted: the summary covers the calls ended before the stop\ncalls: ", 0), 0u)
        << run.Out;
    EXPECT_NE(run.Out.find("latency (ms):"), std::string::npos);
}

TEST(LoadCommand, CallsAServerLeavesUnansweredEndAtTheTimeLimitAndAreCounted)
{
    // The first two calls are answered; then the server reads requests and
    // sends nothing, with a status line only, or with half a head.
    support::TestHttpServer server;
    std::atomic<int> seen{0};
    server.SetHandler([&](const support::HttpRequest&) {
        support::HttpResponse response = support::SoapResponse(support::ServiceTestAnswer("00"));
        const int k = seen++;
        if (k >= 2) {
            // The third to fifth requests cover each case once: k = 2 sends half a head, k = 3
            // nothing at all, k = 4 the status line alone. Changing the number of calls or of
            // answered ones changes this cover.
            response.Bytes = k % 3 == 0 ? "" : k % 3 == 1 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 200 OK\r\nContent-";
            response.Stall = true;
        }
        return response;
    });
    const auto start = std::chrono::steady_clock::now();
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()), "-c", "3", "-n", "5",
                                 "--max-time", "1", "--json"});
    // Even one after another, three calls that each end at a limit of 1 s take about 3 s, so 10 s
    // leaves room for a slow machine and still catches a call that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    const json result = json::parse(run.Out);
    EXPECT_EQ(result["calls"], 5);
    EXPECT_EQ(result["outcomes"]["code"]["00"], 2) << run.Out;
    ASSERT_TRUE(result["outcomes"].contains("error")) << run.Out;
    const json errors = result["outcomes"]["error"];
    // However far the answer had got, the time limit is reported with one and the same text, so
    // the three calls share an entry.
    ASSERT_EQ(errors.size(), 1u) << run.Out;
    EXPECT_EQ(errors.begin().key().rfind("The call exceeded its time limit of 1 s", 0), 0u) << run.Out;
    EXPECT_EQ(errors.begin().value(), 3);
}

// The calls still under way when a timed run ends are waited for, the
// process idle meanwhile.
TEST(LoadCommand, CallsUnderWayAfterATimedRunEndsAreWaitedForWithoutSpinning)
{
    support::TestHttpServer server;
    server.SetHandler([&](const support::HttpRequest&) {
        support::HttpResponse response;
        response.Bytes = "";
        response.Stall = true;
        return response;
    });
    // Each of the two connections starts one call that is never answered. The run's second passes,
    // no new call starts, and the limit of 3 s ends both, which is why exactly two calls are
    // counted.
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()), "-c",
                                 "2", "-d", "1s", "--max-time", "3", "--json"});
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    const json result = json::parse(run.Out);
    EXPECT_EQ(result["calls"], 2) << run.Out;
    // Three seconds of waiting: spun through, they would take as many of
    // processor time.
    EXPECT_LT(result["cpuSecondsPerCall"].get<double>() * 2, 0.5) << run.Out;
}

// A service answering each call with a fault text of its own: the run keeps
// 16 MiB of distinct texts, and counts the calls past them under one text.
TEST(LoadCommand, DistinctTextsAreKeptWithinTheirBoundAndTheRestCounted)
{
    support::TestHttpServer server;
    std::atomic<int> seen{0};
    constexpr std::size_t TextSize = 60000;
    server.SetHandler([&](const support::HttpRequest&) {
        std::string text = std::to_string(seen++) + " ";
        // The number and the space in front stay when the text is filled up with x, so every text
        // is distinct and exactly 60000 bytes long.
        text.resize(TextSize, 'x');
        return support::SoapResponse(soap::SOAPFaultDocument("SOAP-ENV:Server", text), 500);
    });
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()), "-c",
                                 "4", "-n", "300", "--json"});
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    const json result = json::parse(run.Out);
    EXPECT_EQ(result["calls"], 300);
    // 16777216 / 60000 rounds down to 279 texts kept, which leaves 300 - 279 = 21 calls for the
    // shared text.
    const std::uint64_t kept = tools::MaxKeptTextBytes / TextSize;
    EXPECT_EQ(result["outcomes"]["fault"]["(texts past the 16777216 bytes of distinct texts a run keeps)"], 300 - kept)
        << run.Out.substr(0, 300);
    // Here 279 - 9 = 270 texts are gathered under "otherFaults". With the shared text there are
    // 280 in all, so ten are listed by name: the shared one, which has the most calls, and nine of
    // the kept ones.
    EXPECT_EQ(result["outcomes"]["otherFaults"]["texts"], kept - 9);
}

// The expected bodies come from the `request` command, run on a copy of the job with the number
// already written in. The load run must have sent the same bytes.
TEST(LoadCommand, CallNumberInJobTextsIsTheCallsNumberAsIfWrittenInTheJob)
{
    support::TestHttpServer server;
    server.SetHandler([](const support::HttpRequest&) {
        return support::SoapResponse(support::SoapEnvelope(
            "<NS1:osImpExpInterfaceResponse xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\"><return "
            "xsi:type=\"xsd:string\"/></NS1:osImpExpInterfaceResponse>"));
    });
    support::TempDir dir;
    // "${n}${n}" checks two placeholders side by side, and "$ {n}" with its space is none and must
    // stay as it is: call 12 gets "1212-$ {n}".
    const std::string job = R"({"webServiceReqId": "REQ-${n}", "cb": "${n}${n}-$ {n}", "jobOrder": {"jobOrderId": "J${n}"}})";
    support::WriteFile(dir.File("job.json"), job);
    const LoadRun run = RunLoad({dir.File("job.json").string(), "--address",
                                 "http://127.0.0.1:" + std::to_string(server.Port()), "-n", "12"});
    const std::vector<support::HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 12u) << run.Err;
    // The first call, one in the middle and one whose number has two digits, which makes the body
    // longer.
    for (int n : {1, 7, 12}) {
        SCOPED_TRACE(n);
        std::string written = job;
        // Replaces the four characters of "${n}" until none is left. The loop ends because a
        // number put in never forms a new placeholder.
        for (std::size_t at; (at = written.find("${n}")) != std::string::npos;)
            written.replace(at, 4, std::to_string(n));
        support::WriteFile(dir.File("written.json"), written);
        const tools::TCommandLine commandLine{{&tools::RequestCommand()}};
        std::ostringstream out, err;
        const tools::TToolEnvironment environment{dir.Path(), out, err, {}};
        const std::vector<std::string> args{"request", dir.File("written.json").string()};
        ASSERT_EQ(tools::RunCommandLine(commandLine, args, environment), 0);
        // One connection: the calls went out in their order.
        EXPECT_EQ(requests[static_cast<std::size_t>(n - 1)].Body, out.str());
    }
}

TEST(LoadCommand, RateMeasuresFromTheDueTimeSoThatAStallShows)
{
    // The first answer stalls 300 ms; calls 2 to 10 were due meanwhile
    // (every 10 ms) on the one connection.
    support::TestHttpServer server;
    std::atomic<int> seen{0};
    std::mutex lock;
    std::condition_variable never;
    server.SetHandler([&](const support::HttpRequest&) {
        if (seen++ == 0) {
            std::unique_lock guard(lock);
            never.wait_for(guard, std::chrono::milliseconds(300));
        }
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    });
    // At 100 calls per second, call k is due (k - 1) * 10 ms after the start. The stall holds the
    // single connection for 300 ms, so call 2, due at 10 ms, waits about 290 ms and call 10, due
    // at 90 ms, about 210 ms.
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()),
                                 "-c", "1", "-n", "10", "--rate", "100", "--json"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const json result = json::parse(run.Out);
    // Measured from the due time, all ten calls are late by more than 200 ms, so the median shows
    // the stall too.
    EXPECT_GE(result["latencyMs"]["p50"].get<double>(), 200) << run.Out;
    EXPECT_GE(result["latencyMs"]["max"].get<double>(), 300) << run.Out;
    // Measured from the sending, nine of the ten calls are quick and the median stays low; the
    // stalled first call appears in the maximum alone.
    EXPECT_LT(result["latencyFromSendMs"]["p50"].get<double>(), 100) << run.Out;
    EXPECT_GE(result["latencyFromSendMs"]["max"].get<double>(), 300) << run.Out;
}

TEST(LoadCommand, ReportIsAWellFormedSvgWithTheSeriesAndTheOutcomes)
{
    MixedServer server;
    support::TempDir dir;
    const std::filesystem::path svg = dir.File("run.svg");
    const LoadRun run = RunLoad({"servicetest", "--address", server.Address(), "-c", "2", "-n", "25", "--report",
                                 svg.string()});
    ASSERT_EQ(run.ExitStatus, 1) << run.Err;
    const std::string bytes = support::ReadFile(svg);
    // libxml2 returns null for a document that is not well-formed, so the check below is the test
    // of that. The options keep the parser off the network and its messages out of the test's
    // output.
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "run.svg", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr) << bytes;
    const xmlNode* root = xmlDocGetRootElement(document);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    ASSERT_NE(root->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.w3.org/2000/svg");
    std::vector<std::string> texts;
    int polylines = 0, scripts = 0;
    // A std::function, because the lambda calls itself by name. The loop goes through the siblings
    // and the recursion through the children, so every element under the root is seen.
    const std::function<void(const xmlNode*)> walk = [&](const xmlNode* node) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = reinterpret_cast<const char*>(node->name);
            polylines += name == "polyline";
            scripts += name == "script";
            if (name == "text") {
                // The content comes back as a new string with its entities decoded, so the fault
                // text compares in its plain form. The caller owns it and frees it with xmlFree.
                xmlChar* content = xmlNodeGetContent(node);
                texts.emplace_back(reinterpret_cast<const char*>(content));
                xmlFree(content);
            }
            walk(node->children);
        }
    };
    walk(root);
    // The texts and counts are copies by now; `root` and the nodes under it are gone after this.
    xmlFreeDoc(document);
    EXPECT_EQ(polylines, 4); // calls/s, calls/s not "00", p50, p99
    EXPECT_EQ(scripts, 0);
    // Each entry must equal the whole content of a text element. The "5" is the count per kind: 25
    // calls over five kinds.
    for (const char* wanted : {"fault \"Sunucu meşgul <tekrar> & dene\"", "HTTP 503", "code \"00\"", "5"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;
}

TEST(LoadCommand, AReportThatCannotBeWrittenStopsTheRunBeforeAnyCall)
{
    support::TestHttpServer server;
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()),
                                 "-n", "3", "--report", "/nonexistent-folder/run.svg"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_NE(run.Err.find("HATA: cannot write the report \"/nonexistent-folder/run.svg\": "), std::string::npos)
        << run.Err;
    // The path is tried before the first call, so a long run is not made only to lose its picture.
    EXPECT_TRUE(server.Requests().empty());
}

// One file for both the trace and the report would be written over.
TEST(LoadCommand, TheReportIsNoFileOpenedAlready)
{
    support::TestHttpServer server;
    const support::TempDir dir;
    const std::string file = dir.File("run.txt").string();
    // Both options name the same path in a folder that exists, so the refusal is for the clash and
    // not for a path that cannot be opened.
    const LoadRun run = RunLoad({"servicetest", "--address", server.Url(""), "-n", "1", "--trace", file, "--report", file});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Err, "HATA: cannot write the report \"" + file + "\": it is the trace file already\n");
    EXPECT_TRUE(server.Requests().empty());
}

// One that opens but then refuses what is written (a full disk) fails the
// run at its end, naming it, though every call answered.
TEST(LoadCommand, AReportThatDidNotArriveFailsTheRun)
{
    support::TestHttpServer server;
    server.SetHandler([](const support::HttpRequest&) { return support::SoapResponse(support::ServiceTestAnswer("00")); });
    // On Linux, /dev/full can be opened, but writing to it fails with "No space left on device".
    const LoadRun run = RunLoad({"servicetest", "--address", server.Url(""), "-n", "3", "--report", "/dev/full"});
    EXPECT_EQ(run.ExitStatus, 2);
    // The summary is still printed, so the measurements are not lost with the report; the status
    // is 2 although all three calls were answered "00".
    EXPECT_NE(run.Out.find("calls: 3 in "), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, "torvexa: cannot write the report \"/dev/full\": No space left on device\n");
}

} // namespace

namespace {

TEST(LoadCommand, WsdlModeTakesEndpointAndActionFromTheMocksDocument)
{
    tools_test::RunningMock mock;
    // No --address is given: the calls reach the mock through the endpoint that its own document
    // names.
    const LoadRun run =
        RunLoad({"servicetest", "--wsdl", mock.Address() + "/wsdl/ITorvexa", "-c", "3", "-n", "30", "--json"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(json::parse(run.Out)["outcomes"], json({{"code", {{"00", 30}}}}));
}

TEST(LoadCommand, CredentialsAnswerEachConnectionsChallengeAndTheCallGoesOutAgain)
{
    support::TestHttpServer server;
    server.SetHandler([](const support::HttpRequest& request) {
        if (request.Header("Authorization") != "Basic dXNlcjpzZWNyZXQ=") // user:secret
            return support::MakeResponse(401, "Unauthorized",
                                         {{"WWW-Authenticate", "Basic realm=\"torvexa\""}, {"Content-Type", "text/html"}},
                                         "");
        return support::SoapResponse(support::ServiceTestAnswer("00"));
    });
    const LoadRun run = RunLoad({"servicetest", "--address", "http://127.0.0.1:" + std::to_string(server.Port()), "-u",
                                 "user:secret", "-c", "2", "-n", "10", "--json"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err << run.Out;
    // The 401 answers are not outcomes: a call that is challenged and sent again counts once, by
    // its final answer.
    EXPECT_EQ(json::parse(run.Out)["outcomes"], json({{"code", {{"00", 10}}}}));
    // Every call went out with the credentials but the first on each connection.
    std::size_t refused = 0;
    for (const support::HttpRequest& request : server.Requests())
        refused += !request.Header("Authorization").has_value();
    // Two connections mean at most two challenges. There may be just one, when a single connection
    // carries all the calls.
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, 2u);
    // Ten calls, plus one more request for each that had to be sent twice: 11 or 12 in all.
    EXPECT_EQ(server.Requests().size(), 10u + refused);
}

} // namespace
