// Scenario files against the mock: each kind of answer, injected faults,
// times, conditions that hold and do not, and files that are refused, with
// a raw socket and the command line's own commands as clients.
// CTest label: net
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/CommandRun.h"
#include "tests/tools/mock/RawHTTP.h"
#include "tests/tools/mock/RunningMock.h"

#include "tools/cli/ClientCommands.h"
#include "tools/mock/MockCommand.h"
#include "tools/mock/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using tools_test::BodyOf;
using tools_test::RawConnection;
using tools_test::RunningMock;
using tools_test::StatusOf;
using Ending = RawConnection::Ending;
using Clock = std::chrono::steady_clock;

constexpr char ServiceTestAction[] = "urn:TorvexaIntf-ITorvexa#ServiceTest";
constexpr char JobAction[] = "urn:TorvexaIntf-ITorvexa#osImpExpInterface";

// Builds the raw bytes of one SOAP request. Each line in extraHeaders must bring its own "\r\n",
// because the Content-Length header follows directly after it. body.size() counts bytes, not
// characters, which is what Content-Length needs for UTF-8 text.
std::string Post(const std::string& body, const std::string& action, const std::string& extraHeaders = "")
{
    return "POST /soap/ITorvexa HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "SOAPAction: \"" + action + "\"\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Replaces the Scenario in options and leaves the other settings as passed. "s.json" is the name
// that error messages carry. Rules that do not parse throw tools::EScenarioError, so a mistake in
// a test's rules ends it before a mock starts.
tools::TMockOptions WithScenario(const std::string& json, tools::TMockOptions options = {})
{
    options.Scenario = tools::TScenario::Parse(json, "s.json");
    return options;
}

// googletest builds a new fixture object for each test, so a job file written to FDir by one test
// is not seen by another.
class Scenario : public ::testing::Test {
protected:
    // The request document `torvexa request` prints for ServiceTest, or for
    // the job `jobJson`.
    std::string Document(const std::string& jobJson = {}) const
    {
        // The last argument says what to print: the word servicetest or, when jobJson is given,
        // the path of job.json. Each call with a job overwrites that file, so only the returned
        // text outlives the next call.
        std::vector<std::string> args{"request", "servicetest"};
        if (!jobJson.empty()) {
            support::WriteFile(FDir.File("job.json"), jobJson);
            args.back() = FDir.File("job.json").string();
        }
        return tools_test::RunCommands(tools::ClientCommandLine(), args, FDir.Path()).Out;
    }

    tools_test::ToolRun Torvexa(std::vector<std::string> args) const
    {
        return tools_test::RunCommands(tools::ClientCommandLine(), args, FDir.Path());
    }

    support::TempDir FDir;
};

// Sends every case to one mock and compares the status, a piece of the body and the end of the log
// line. The log note tells which rule answered, counted from 0 in the order of the array; a note
// without "rule N:" belongs to the mock's own answer, given when no rule holds.
TEST_F(Scenario, EachAnswerKindAndConditionAnswersAsTheFirstMatchingRuleSays)
{
    // No rule here has "times", so none is used up and a case does not depend on those before it.
    // The order of the rules does matter, and so do their positions: inserting one shifts the
    // numbers expected in the log notes.
    const std::string rules = R"([
      {"when": {"operation": "osImpExpInterface", "job": {"$.webServiceReqId": "R-FAULT"}},
       "then": {"fault": {"code": "SOAP-ENV:Server", "string": "Planlı hata", "actor": "urn:a", "detail": "<x>1</x>"}}},
      {"when": {"operation": "osImpExpInterface", "job": {"$.invoice[0].invoiceNo": {"exists": false}}},
       "then": {"result": {"webServiceReqId": "R-2", "result": "E", "errors": [{"errorCode": "E1", "errorDescription": "eksik"}]}}},
      {"when": {"job": {"$.webServiceReqId": {"matches": "^S-[0-9]+$"}, "$.cb": "TR01"}}, "then": {"status": 503, "body": "bakımda"}},
      {"when": {"operation": "ServiceTest", "headers": {"x-case": "ten"}}, "then": {"code": "10"}},
      {"when": {"body": "<!--eleven-->"}, "then": {"code": "11"}},
      {"when": {"job": {"$.webServiceReqId": "NO-DETAIL"}}, "then": {"fault": {"code": "SOAP-ENV:Server", "string": "yok", "detail": null}}},
      {"when": {"job": {"$.webServiceReqId": "EMPTY-DETAIL"}}, "then": {"fault": {"code": "SOAP-ENV:Server", "string": "boş"}}}
    ])";
    struct Case {
        std::string Name;
        std::string Request;
        int Status;
        std::string InBody;
        std::string LogNote; // the end of the log line
    };
    // As it stands this job meets no rule: "ID" is none of the ids asked for, does not start with
    // "S-", and the invoice has a number. A case therefore changes only the values its own rule
    // looks at.
    const std::string job = R"({"webServiceReqId": "ID", "cb": "TR01", "invoice": [{"invoiceNo": "F-1"}]})";
    // Replaces the first occurrence of each `from` in a copy of the job. The quotes belong to the
    // search text, so a whole JSON value is exchanged. A `from` that does not occur makes find
    // return npos and replace throw std::out_of_range, so a mistyped change cannot pass unnoticed.
    const auto jobWith = [&](std::vector<std::pair<std::string, std::string>> changes) {
        std::string text = job;
        for (const auto& [from, to] : changes)
            text.replace(text.find(from), from.size(), to);
        return Post(Document(text), JobAction);
    };
    const std::string serviceTest = Document();
    std::string withComment = serviceTest;
    // An XML comment changes the bytes of the request but not its meaning: it is still a
    // ServiceTest call, and only a condition on the raw body text can tell it from the plain one.
    withComment.insert(withComment.find("<SOAP-ENV:Body"), "<!--eleven-->");
    // All conditions of a rule must hold together. "S-42" with "TR01" meets both job conditions of
    // rule 2 and gets 503; with "TR02" the pattern still matches but the rule does not hold, so
    // the mock answers itself and echoes S-42. "S-4x" fails because the pattern is anchored at
    // both ends. Header names ignore case, but header values do not: "Ten" is not "ten".
    const Case cases[] = {
        {"job value equal: fault with actor and detail", jobWith({{"\"ID\"", "\"R-FAULT\""}}), 500,
         "<faultcode>SOAP-ENV:Server</faultcode><faultstring>Planlı hata</faultstring><faultactor>urn:a</faultactor>"
         "<detail><x>1</x></detail>",
         "rule 0: fault: Planlı hata"},
        // A fault about the Body carries a detail element unless the rule
        // asks for none.
        {"fault with no detail element", jobWith({{"\"ID\"", "\"NO-DETAIL\""}}), 500,
         "<faultstring>yok</faultstring></SOAP-ENV:Fault>", "rule 5: fault: yok"},
        {"fault with an empty detail element", jobWith({{"\"ID\"", "\"EMPTY-DETAIL\""}}), 500,
         "<faultstring>boş</faultstring><detail/></SOAP-ENV:Fault>", "rule 6: fault: boş"},
        {"job path missing: result", jobWith({{"[{\"invoiceNo\": \"F-1\"}]", "[]"}}), 200, ">R-2<",
         "rule 1: osImpExpInterface result"},
        {"empty text counts as missing", jobWith({{"\"F-1\"", "\"\""}}), 200, ">eksik<", "rule 1: osImpExpInterface result"},
        {"regex and value both hold: status with body", jobWith({{"\"ID\"", "\"S-42\""}}), 503, "bakımda",
         "rule 2: status 503"},
        {"regex holds, the other condition not: own answer", jobWith({{"\"ID\"", "\"S-42\""}, {"\"TR01\"", "\"TR02\""}}),
         200, ">S-42<", "osImpExpInterface webServiceReqId=S-42 errors=0"},
        {"regex does not hold: own answer", jobWith({{"\"ID\"", "\"S-4x\""}}), 200, ">S-4x<",
         "osImpExpInterface webServiceReqId=S-4x errors=0"},
        // A pattern is matched in time linear in the text and without
        // recursion: a client's megabyte of digits neither stalls nor
        // overflows the mock's stack.
        {"regex over a megabyte of text", jobWith({{"\"ID\"", "\"S-" + std::string(1 << 20, '7') + "\""}}), 503,
         "bakımda", "rule 2: status 503"},
        {"header name case-blind", Post(serviceTest, ServiceTestAction, "X-Case: ten\r\n"), 200, ">10<",
         "rule 3: ServiceTest code 10"},
        {"header value differs: next rules", Post(serviceTest, ServiceTestAction, "X-Case: Ten\r\n"), 200, ">00<",
         "ServiceTest code 00"},
        {"body substring", Post(withComment, ServiceTestAction), 200, ">11<", "rule 4: ServiceTest code 11"},
        {"unreadable request: no rule, own fault", Post("<nope/>", ServiceTestAction), 500, "SOAP-ENV:Client",
         "fault: DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :nope found"},
    };
    RunningMock mock(WithScenario(rules));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A connection of its own for each case, so that what one answer does to its connection
        // cannot touch the next case.
        RawConnection connection(mock.Port());
        connection.Send(c.Request);
        const std::string response = connection.ReadResponse();
        EXPECT_EQ(StatusOf(response), c.Status);
        EXPECT_NE(BodyOf(response).find(c.InBody), std::string::npos) << response;
        // Fatal on purpose, since back() on an empty vector is undefined. There is no wait for the
        // line: it has to be in the log by the time the client holds the answer.
        ASSERT_FALSE(mock.Log().empty());
        // Log() returns a temporary vector, so the line is copied; a reference to its last element
        // would dangle after this statement.
        const std::string line = mock.Log().back();
        // Compares the last LogNote.size() characters, leaving out the parts that vary, such as
        // time and port. The min keeps the start position from wrapping below zero when the line
        // is shorter than the note; the whole line is compared then.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.LogNote.size())), c.LogNote) << line;
        // No status went out for a reset, a close or garbage: the log says none.
        const bool nothingSent = c.Name == "reset" || c.Name == "close" || c.Name == "garbage";
        EXPECT_EQ(line.find("HTTP/1.1\" - - "), nothingSent ? line.find("HTTP/1.1\"") : std::string::npos) << line;
    }
}

// The X-Case header picks the rule, and each case looks at the bytes that arrive and at how the
// connection ends. A rule with only "inject" keeps the mock's own answer, code 00, and spoils its
// delivery; the truncate rule sets code 11 as well, which shows that both can be combined.
TEST_F(Scenario, InjectedFaultsBreakTheAnswerAsNamed)
{
    const std::string rules = R"([
      {"when": {"headers": {"X-Case": "reset"}}, "then": {"inject": "reset"}},
      {"when": {"headers": {"X-Case": "close"}}, "then": {"inject": "close"}},
      {"when": {"headers": {"X-Case": "garbage"}}, "then": {"inject": "garbage"}},
      {"when": {"headers": {"X-Case": "truncate"}}, "then": {"code": "11", "inject": {"truncate": 20}}},
      {"when": {"headers": {"X-Case": "drip"}}, "then": {"inject": {"drip": 2000}}}
    ])";
    struct Case {
        std::string Name;
        Ending End;
        std::string Starts; // what the bytes received start with; "?" : no HTTP answer at all
        std::size_t Size;   // bytes received; 0: the whole answer
        std::string LogNote;
    };
    // The truncated answer stops inside a header name: "HTTP/1.1 200 OK" with its line end is 17
    // bytes, and "Dat" of the Date header makes 20.
    const Case cases[] = {
        {"reset", Ending::Reset, "", 0, "rule 0: ServiceTest code 00, inject reset"},
        {"close", Ending::Closed, "", 0, "rule 1: ServiceTest code 00, inject close"},
        {"garbage", Ending::Closed, "?", 256, "rule 2: ServiceTest code 00, inject garbage"},
        {"truncate", Ending::Closed, "HTTP/1.1 200 OK\r\nDat", 20, "rule 3: ServiceTest code 11, inject truncate 20"},
        {"drip", Ending::TimedOut, "HTTP/1.1 200 OK\r\n", 0, "rule 4: ServiceTest code 00, inject drip 2000"},
    };
    RunningMock mock(WithScenario(rules));
    const std::string serviceTest = Document();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(mock.Port());
        // The case name is also the header value, so it must be spelled as in the rules above.
        connection.Send(Post(serviceTest, ServiceTestAction, "X-Case: " + c.Name + "\r\n"));
        const auto started = Clock::now();
        std::string bytes;
        Ending end = Ending::TimedOut;
        // ReadToEnd waits for the connection to end, which a dripped answer does not bring about,
        // so this case reads just one response.
        if (c.Name == "drip") {
            // Kept open: the whole answer comes, slowly.
            bytes = connection.ReadResponse();
            EXPECT_NE(bytes.find(">00<"), std::string::npos);
            // A tenth of a second's bytes at a time: all but the first piece wait.
            const auto pieces = static_cast<long long>((bytes.size() + 199) / 200);
            // At 2000 bytes a second a piece is 200 bytes. An answer of 900 bytes gives (900 +
            // 199) / 200 = 5 pieces and 4 waits, so at least 400 - 20 = 380 ms. The clock starts
            // only after Send has returned, when the first piece may already be out; the 20 ms
            // leave room for that.
            EXPECT_GE(Clock::now() - started, std::chrono::milliseconds((pieces - 1) * 100 - 20));
        } else {
            bytes = connection.ReadToEnd(end);
            EXPECT_EQ(end, c.End);
        }
        // Garbage has no fixed content to compare with, so it is enough that it does not begin
        // like an HTTP answer.
        if (c.Starts == "?")
            EXPECT_NE(bytes.substr(0, 5), "HTTP/");
        else
            EXPECT_EQ(bytes.substr(0, c.Starts.size()), c.Starts);
        // Size 0 is read together with Starts: with an empty Starts nothing at all may have
        // arrived, while for drip, whose Starts is not empty, the length is left open.
        if (c.Size != 0) {
            EXPECT_EQ(bytes.size(), c.Size);
        } else if (c.Starts.empty()) {
            EXPECT_EQ(bytes, "");
        }
        const std::string line = mock.Log().back();
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.LogNote.size())), c.LogNote) << line;
    }
}

// Two connections are kept busy, one waiting 3 s for its answer and one receiving 100 bytes a
// second, while five others are served in turn. A mock that handled one answer at a time would
// keep the first of these waiting behind the slow one, well past the limit of 1 s.
TEST_F(Scenario, ADelayedOrDrippingAnswerHoldsNoOtherConnectionUp)
{
    RunningMock mock(WithScenario(R"([
      {"when": {"headers": {"X-Case": "slow"}}, "then": {"delayMs": 3000}},
      {"when": {"headers": {"X-Case": "drip"}}, "then": {"inject": {"drip": 100}}}
    ])"));
    const std::string serviceTest = Document();
    RawConnection slow(mock.Port()), drip(mock.Port());
    slow.Send(Post(serviceTest, ServiceTestAction, "X-Case: slow\r\n"));
    drip.Send(Post(serviceTest, ServiceTestAction, "X-Case: drip\r\n"));
    for (int i = 0; i < 5; ++i) {
        const auto started = Clock::now();
        RawConnection other(mock.Port());
        // Without an X-Case header neither rule holds, so this gets the mock's own answer with no
        // delay.
        other.Send(Post(serviceTest, ServiceTestAction));
        EXPECT_EQ(StatusOf(other.ReadResponse()), 200);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
    }
    // Stops the mock without first reading the slow and the dripping answer. The destructor of
    // RunningMock calls Stop again, so the server has to bear a second call.
    mock.Stop();
}

// Each rule keeps its own count of the requests it answered. The ServiceTest between the first two
// sends uses up rule 1 and leaves rule 0 at one, so the second send still fails and the third
// succeeds. The last ServiceTest finds rule 1 used up and gets code 10 from the options.
TEST_F(Scenario, TimesLetsARuleGiveWayAfterNRequests)
{
    // The retry a client must survive: two faults, then success.
    RunningMock mock(WithScenario(R"([
      {"when": {"operation": "osImpExpInterface"}, "times": 2, "then": {"fault": {"code": "SOAP-ENV:Server", "string": "Geçici hata"}}},
      {"when": {"operation": "ServiceTest"}, "times": 1, "then": {"code": "11"}}
    ])", [] {
        tools::TMockOptions options;
        options.Code = "10"; // the options answer after the rules
        return options;
    }()));
    const std::string job = tools_test::ExampleJob().string();
    // Out is compared as a prefix, so a step gives only the part that matters; Err must match as a
    // whole.
    struct Step {
        std::vector<std::string> Args;
        int ExitStatus;
        std::string Out, Err;
    };
    // The steps share one mock and its counts, so their order is part of the test.
    const Step steps[] = {
        {{"send", job}, 2, "", "HATA: Geçici hata\n"},
        {{"servicetest"}, 1, "Test metodu çağrılıyor.\nİŞLEM Sonuç: 11- Tablo yazma okuma hatası\n", ""},
        {{"send", job}, 2, "", "HATA: Geçici hata\n"},
        {{"send", job}, 0, "{\n  \"webServiceReqId\": \"REQ-2024-000042\",", ""},
        {{"servicetest"}, 1, "Test metodu çağrılıyor.\nİŞLEM Sonuç: 10- ", ""},
    };
    for (const Step& step : steps) {
        std::vector<std::string> args = step.Args;
        args.insert(args.begin() + 1, {"--address", mock.Address()});
        SCOPED_TRACE(testing::PrintToString(args));
        const tools_test::ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, step.ExitStatus);
        EXPECT_EQ(run.Out.substr(0, step.Out.size()), step.Out);
        EXPECT_EQ(run.Err, step.Err);
    }
}

// Parses each text without starting a mock and compares the whole message, so both the path to the
// offending value and the wording are fixed here.
TEST_F(Scenario, FilesThatCannotBeTakenAreRefusedNamingTheirPath)
{
    struct Case {
        std::string Json;
        std::string Error; // after "s.json: "
    };
    // Paths use a dot before a plain key and brackets around one like "$.a", as in
    // $[0].when.job["$.a"].exists. Some limits depend on other values in the file: in "delayMs":
    // [300, 100] the second number may not be below the first, so its range starts at 300.
    const Case cases[] = {
        {"{}", "$: expected an array of rules, found an object"},
        {"[", "invalid JSON at line 1, column 2: syntax error while parsing value - unexpected end of input; expected "
              "'[', '{', or a literal"},
        {R"([{"when": {}}])", "$[0]: a rule needs \"then\""},
        {R"([{"then": {"code": "11"}, "tims": 2}])", "$[0].tims: unknown key; expected one of when, then, times"},
        {R"([{"then": {"code": "1"}}, {"then": {"code": "11"}, "when": {"operation": "Nope"}}])",
         "$[1].when.operation: unknown operation \"Nope\"; the service has osImpExpInterface, ServiceTest"},
        {R"([{"when": {"operation": "osImpExpInterface"}, "then": {"code": "11"}}])",
         "$[0].then.code: code answers ServiceTest, but the rule is for osImpExpInterface"},
        {R"([{"then": {"code": "11", "fault": {"code": "c", "string": "s"}}}])",
         "$[0].then.fault: a rule answers with one of code, result, fault and status; this one has code already"},
        {R"([{"then": {"fault": {"string": "s"}}}])", "$[0].then.fault: a fault needs its \"code\""},
        {R"([{"then": {"inject": "explode"}}])",
         "$[0].then.inject: expected \"reset\", \"close\", \"garbage\", {\"truncate\": N} or {\"drip\": N}, found "
         "\"explode\""},
        {R"([{"then": {"inject": {"drip": 0}}}])",
         "$[0].then.inject.drip: expected a whole number from 1 to 1073741824, found 0"},
        {R"([{"then": {"delayMs": [300, 100]}}])",
         "$[0].then.delayMs[1]: expected a whole number from 300 to 3600000, found 100"},
        {R"([{"then": {"status": 700}}])", "$[0].then.status: expected a whole number from 200 to 599, found 700"},
        {R"([{"then": {"body": "x"}}])", "$[0].then.body: a body goes with a status"},
        {R"([{"then": {}}])", "$[0].then: a rule needs code, result, fault, status, inject or delayMs"},
        {R"([{"then": {"result": {"errors": [{"errorCod": "x"}]}}}])",
         "$[0].then.result.errors[0].errorCod: unknown key; errors has no field \"errorCod\""},
        {R"([{"when": {"job": {"invoice": 1}}, "then": {"code": "1"}}])",
         "$[0].when.job.invoice: not a JSON path such as \"$.invoice[0].invoiceNo\""},
        {R"([{"when": {"job": {"$.a": {"exists": "yes"}}}, "then": {"code": "1"}}])",
         "$[0].when.job[\"$.a\"].exists: expected true or false, found \"yes\""},
        {R"([{"when": {"headers": {"X": 1}}, "then": {"code": "1"}}])",
         "$[0].when.headers.X: expected a string, found 1"},
        {R"([{"times": 0, "then": {"code": "1"}}])",
         "$[0].times: expected a whole number from 1 to 4611686018427387904, found 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        try {
            tools::TScenario::Parse(c.Json, "s.json");
            // Reached only when Parse did not throw. ADD_FAILURE is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "taken";
        } catch (const tools::EScenarioError& e) {
            EXPECT_EQ(e.Message(), "s.json: " + c.Error);
        }
    }
    // A regular expression that is none: the library's words follow.
    try {
        tools::TScenario::Parse(R"([{"when": {"job": {"$.a": {"matches": "("}}}, "then": {"code": "1"}}])", "s.json");
        ADD_FAILURE() << "taken";
    } catch (const tools::EScenarioError& e) {
        // rfind with position 0 can match only at the very start, so this checks the beginning of
        // the message without searching the rest.
        EXPECT_EQ(e.Message().rfind("s.json: $[0].when.job[\"$.a\"].matches: not a regular expression: ", 0), 0u)
            << e.Message();
    }
}

// Checks the same kind of error from the command's side: the message starts with the path of the
// real file instead of "s.json", goes to Err after "HATA: ", and the exit status is 2.
TEST_F(Scenario, TheMockCommandRefusesAScenarioFileWithItsPathAndStatus2)
{
    const std::filesystem::path file = FDir.File("bad.json");
    // The code is a JSON number here, not the string "11", so the file is valid JSON and is
    // refused for the type of the value.
    support::WriteFile(file, R"([{"then": {"code": 11}}])");
    const tools::TCommandLine commandLine{{&tools::MockCommand()}};
    const tools_test::ToolRun run = tools_test::RunCommands(commandLine, {"mock", "--scenario", file.string()}, ".");
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Err, "HATA: " + file.string() + ": $[0].then.code: expected a string, found 11\n");
}

} // namespace
