// The client commands' transport options against real loopback servers:
// credentials for a 401 service, the trace with its secrets replaced, the
// size and time limits, texts of a hostile server escaped, passwords in
// addresses that are no URL.
// CTest label: net
#include "tests/tools/ToolPaths.h"
#include "tests/tools/cli/BasicService.h"
#include "tests/tools/cli/CommandRun.h"

#include "soap/base/PrintableText.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/SoapAnswers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "tools/cli/ClientCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using support::HttpRequest;
using support::HttpResponse;
using support::MakeResponse;
using support::SoapResponse;
using support::TestHttpServer;
using testing::HasSubstr;
using testing::Not;
using tools_test::Closing;
using tools_test::EnvironmentVariable;
using tools_test::ExpectNothingRaw;
using tools_test::Opening;
using tools_test::ToolRun;

constexpr char Action[] = "urn:TorvexaIntf-ITorvexa#ServiceTest";

class TransportOptions : public ::testing::Test {
protected:
    void SetUp() override { support::ExemptLoopbackFromProxies(); }

    ToolRun Torvexa(const std::vector<std::string>& args) { return tools_test::RunCommands(tools::ClientCommandLine(), args, FDir.Path()); }

    support::TempDir FDir;
};

TEST_F(TransportOptions, OptionsThatCannotBeUnderstoodEndWithStatus2)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Why;
    };
    const Case cases[] = {
        {{"servicetest", "-v=1"}, "option --verbose takes no value"},
        {{"servicetest", "--json=yes"}, "option --json takes no value"},
        {{"send", "job.json", "--json"}, "unknown option --json for send"},
        {{"servicetest", "--max-time", "soon"}, "option --max-time needs a whole number from 0 to 31536000, not \"soon\""},
        {{"servicetest", "--connect-timeout", "-1"},
         "option --connect-timeout needs a whole number from 0 to 31536000, not \"-1\""},
        {{"servicetest", "--max-filesize", "1k"},
         "option --max-filesize needs a whole number from 0 to 9223372036854775807, not \"1k\""},
        {{"servicetest", "-u"}, "option --user needs a value"},
        {{"servicetest", "-x", "a", "--proxy", "b"}, "option --proxy is given twice"},
        {{"servicetest", "--trace", FDir.File("missing/trace.txt").string()},
         "cannot write the trace file \"" + FDir.File("missing/trace.txt").string() + "\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const ToolRun run = Torvexa(c.Args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "torvexa: " + c.Why + "\nTry 'torvexa --help'.\n");
    }
}

TEST_F(TransportOptions, UserAnswersThe401OnTheVeryNextRequest)
{
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "standard input is a terminal: the password would be asked for";
    struct Case {
        const char* name;
        std::vector<std::string> user;
        std::optional<std::string> environment;
        int exitStatus;
        std::size_t requests;
    };
    const Case cases[] = {
        {"password on the command line", {"-u", "alice:wonder"}, std::nullopt, 0, 2},
        {"password from TORVEXA_PASSWORD", {"--user", "alice"}, "wonder", 0, 2},
        {"wrong password: the status is reported", {"--user=alice:nope"}, std::nullopt, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentVariable password("TORVEXA_PASSWORD", c.environment);
        TestHttpServer server;
        server.SetHandler(tools_test::BasicService);
        std::vector<std::string> args{"servicetest", "--address", server.Url("")};
        args.insert(args.end(), c.user.begin(), c.user.end());
        const ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, c.exitStatus) << run.Out;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].Method, "POST");
        EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
        EXPECT_TRUE(requests[1].Header("Authorization").has_value());
        EXPECT_EQ(requests[1].Body, requests[0].Body);
        EXPECT_THAT(run.Out + run.Err, Not(HasSubstr("wonder")));
        EXPECT_THAT(run.Out + run.Err, Not(HasSubstr("nope")));
    }

    EnvironmentVariable none("TORVEXA_PASSWORD", std::nullopt);
    const ToolRun missing = Torvexa({"servicetest", "--address", "http://127.0.0.1:9", "-u", "alice"});
    EXPECT_EQ(missing.ExitStatus, 2);
    EXPECT_EQ(missing.Err, "torvexa: no password for --user alice: give USER:PASSWORD, type it at a terminal, or set "
                           "TORVEXA_PASSWORD\nTry 'torvexa --help'.\n");
}

TEST_F(TransportOptions, TraceShowsTheExchangeAndNoSecret)
{
    TestHttpServer server;
    server.SetHandler(tools_test::BasicService);
    const std::string address = "http://bob:Url-Pa55@127.0.0.1:" + std::to_string(server.Port());
    const std::string file = FDir.File("trace.txt").string();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool toFile;
    };
    const Case cases[] = {
        {"--trace FILE", {"--trace", file, "--trace-max", "40"}, true},
        {"-v to standard error", {"-v"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"servicetest", "--address", address, "-u", "alice:S3cr3t"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, 2);
        const std::string trace = c.toFile ? support::ReadFile(file) : run.Err;
        EXPECT_EQ(run.Out, std::string(Opening) + "HATA: Unauthorized (401) - 'http://bob:***@127.0.0.1:" +
                               std::to_string(server.Port()) + "/soap/ITorvexa'\n" + Closing);
        for (const std::string& text : {trace, run.Out, run.Err})
            for (const char* secret : {"S3cr3t", "YWxpY2U6UzNjcjN0", "Url-Pa55"})
                EXPECT_THAT(text, Not(HasSubstr(secret)));
        EXPECT_THAT(trace, HasSubstr("> POST /soap/ITorvexa HTTP/1.1\n"));
        EXPECT_THAT(trace, HasSubstr("> SOAPAction: \"urn:TorvexaIntf-ITorvexa#ServiceTest\"\n"));
        EXPECT_THAT(trace, HasSubstr("> Authorization: ***\n"));
        EXPECT_THAT(trace, HasSubstr("< HTTP/1.1 401 Unauthorized\n"));
        EXPECT_THAT(trace, HasSubstr("* Times (ms from start): "));
        if (c.toFile) {
            EXPECT_THAT(trace, HasSubstr("> [body cut: 40 of "));
        }
    }
}

TEST_F(TransportOptions, TraceMasksTheUsersSecretsThatAServerEchoesAndCookieValues)
{
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "standard input is a terminal: the password would be asked for";
    // One server stands for the proxy and the service it forwards to: it
    // echoes the credentials it got in its headers and its body.
    TestHttpServer server;
    server.SetHandler([](const HttpRequest& r) {
        const std::string echo = "<echo>" + r.Head + r.Body + "</echo>";
        if (r.Header("Authorization") != "Basic YWxpY2U6UzNjcjN0UFc=") // alice:S3cr3tPW
            return MakeResponse(401, "Unauthorized alice:S3cr3tPW",
                                {{"WWW-Authenticate", "Basic realm=\"t\""}, {"Content-Type", "text/html"}}, echo);
        HttpResponse answer = MakeResponse(
            200, "OK",
            {{"Content-Type", "text/xml"},
             {"X-Echo", r.Header("Authorization").value_or("")},
             {"X-Proxy-Echo", r.Header("Proxy-Authorization").value_or("")},
             {"Set-Cookie", "SID=s3ss10n; Path=/; HttpOnly"}},
            support::ServiceTestAnswer("00") + "<!-- " + echo + " -->");
        return answer;
    });
    const std::string port = std::to_string(server.Port());
    const ToolRun run = Torvexa({"servicetest", "--address", "http://carol:Addr3ssPW@127.0.0.1:" + port, "-u",
                                 "alice:S3cr3tPW", "-x", "http://bob:Pr0xyPW@127.0.0.1:" + port, "--noproxy", "", "-v"});
    EXPECT_EQ(run.ExitStatus, 0);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("Proxy-Authorization"), "Basic Ym9iOlByMHh5UFc="); // bob:Pr0xyPW
    for (const char* secret : {"S3cr3tPW", "YWxpY2U6UzNjcjN0UFc=", "Pr0xyPW", "Ym9iOlByMHh5UFc=", "Addr3ssPW", "s3ss10n"})
        EXPECT_THAT(run.Err, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(run.Err, HasSubstr("< HTTP/1.1 401 Unauthorized alice:***\n"));
    EXPECT_THAT(run.Err, HasSubstr("< X-Echo: Basic ***\n"));
    EXPECT_THAT(run.Err, HasSubstr("< X-Proxy-Echo: Basic ***\n"));
    EXPECT_THAT(run.Err, HasSubstr("< Set-Cookie: SID=***; Path=/; HttpOnly\n"));
    EXPECT_THAT(run.Err, HasSubstr("< Authorization: Basic ***\\r\n")); // echoed in the body
    EXPECT_THAT(run.Err, HasSubstr("* Proxy: http://bob:***@127.0.0.1:" + port + "\n"));

    // Refused, the status error shows the reason phrase without the password.
    const ToolRun refused = Torvexa({"servicetest", "--address", server.Url(""), "-u", "mallory:S3cr3tPW"});
    EXPECT_EQ(refused.ExitStatus, 2);
    EXPECT_THAT(refused.Out, HasSubstr("HATA: Unauthorized alice:*** (401) - '"));
}

TEST_F(TransportOptions, NoOutputShowsAGivenPasswordEvenWhenTheServiceEchoesIt)
{
    TestHttpServer server; // the proxy and the service behind it
    server.SetHandler([](const HttpRequest&) {
        return SoapResponse(support::SoapEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>"
                                                  "echo S3cr3tPW Pr0xyPW Addr3ssPW YWxpY2U6UzNjcjN0UFc=</faultstring>"
                                                  "</SOAP-ENV:Fault>"),
                            500);
    });
    const std::string at = "@127.0.0.1:" + std::to_string(server.Port());
    const std::vector<std::string> connection{"--address", "http://carol:Addr3ssPW" + at, "-u", "alice:S3cr3tPW", "-x",
                                              "http://bob:Pr0xyPW" + at, "--noproxy", ""};
    struct Case {
        const char* name;
        std::vector<std::string> command;
        bool toOut;
        std::string shown;
    };
    const Case cases[] = {
        {"servicetest", {"servicetest"}, true, "HATA: echo *** *** *** ***\n"},
        {"servicetest --json", {"servicetest", "--json"}, true, R"("error": "echo *** *** *** ***")"},
        {"send", {"send", tools_test::ExampleJob().string()}, false, "HATA: echo *** *** *** ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.command;
        args.insert(args.end(), connection.begin(), connection.end());
        const ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_THAT(c.toOut ? run.Out : run.Err, HasSubstr(c.shown));
        for (const char* secret : {"S3cr3tPW", "Pr0xyPW", "Addr3ssPW", "YWxpY2U6UzNjcjN0UFc="})
            EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(secret))) << secret;
    }
}

// A password with characters a URL escapes, echoed in the forms a service
// may give it back in, and split by a chunk's size line.
TEST_F(TransportOptions, APasswordEchoedInAnyFormOrSplitBetweenChunksIsMasked)
{
    // alice:S3c/r=tPW: base64 YWxpY2U6UzNjL3I9dFBX, percent-encoded S3c%2Fr%3DtPW.
    const std::string fault = support::SoapEnvelope(
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>echo S3c%2fr%3dtPW S3c%2Fr%3DtPW "
        "YWxpY2U6UzNjL3I9dFBX S3c/r=tPW</faultstring></SOAP-ENV:Fault>");
    const std::size_t split = fault.find("S3c/r=tPW") + 4;
    std::ostringstream chunked;
    chunked << std::hex << split << "\r\n" << fault.substr(0, split) << "\r\n"
            << fault.size() - split << "\r\n" << fault.substr(split) << "\r\n0\r\nX-Echo: S3c/r=tPW\r\n\r\n";
    TestHttpServer server;
    server.SetHandler([&](const HttpRequest&) {
        return HttpResponse{"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n" + chunked.str()};
    });
    const ToolRun run = Torvexa({"servicetest", "--address", server.Url(""), "-u", "alice:S3c/r=tPW", "-v"});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_THAT(run.Out, HasSubstr("HATA: echo *** *** *** ***\n"));
    EXPECT_THAT(run.Err, HasSubstr("* The body below is shown without its chunked framing\n"));
    EXPECT_THAT(run.Err, HasSubstr("echo *** *** *** ***</faultstring>"));
    EXPECT_THAT(run.Err, HasSubstr("\n< X-Echo: ***\n")); // a trailer field, after the body
    for (const char* secret : {"S3c", "tPW", "YWxpY2U6UzNjL3I9dFBX"})
        EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(secret))) << secret;
}

TEST_F(TransportOptions, LimitsEndTheCallWithTheirNameAndValue)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        HttpResponse answer;
        std::string error;
    };
    const std::string chunks = [] {
        std::string out;
        for (int i = 0; i < 64; ++i)
            out += "400\r\n" + std::string(1024, 'x') + "\r\n";
        return out;
    }();
    const Case cases[] = {
        {"an endless body",
         {"--max-filesize", "1000"},
         {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, false, true},
         "The response exceeds the size limit of 1000 bytes"},
        {"a body that stops coming",
         {"--max-time", "1"},
         {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\n<r", false, true},
         "The call exceeded its time limit of 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.Enqueue(c.answer);
        std::vector<std::string> args{"servicetest", "--address", server.Url("")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Torvexa(args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, std::string(Opening) + "HATA: " + c.error + " - URL:" + server.Url("/soap/ITorvexa") +
                               " - SOAPAction:" + Action + "\n" + Closing);
    }
}

// U+0085, U+009B, U+2028, U+202E and DEL as UTF-8: what a hostile server
// puts into the texts it controls.
constexpr char Controls[] = "\xC2\x85\xC2\x9B\xE2\x80\xA8\xE2\x80\xAE\x7F";
constexpr char ControlsInJson[] = R"(\u0085\u009b\u2028\u202e\u007f)";
constexpr char ControlsInConsole[] = R"(\u0085\u009b\u2028\u202e\x7f)";

TEST_F(TransportOptions, ControlsFromTheServerReachTraceAndJsonEscapedAsOnTheConsole)
{
    TestHttpServer server;
    server.SetHandler([](const HttpRequest&) {
        HttpResponse answer = SoapResponse(support::ServiceTestAnswer(std::string("0") + Controls));
        answer.Bytes.replace(answer.Bytes.find(" OK\r\n"), 5,
                             std::string(" O") + Controls + "K\r\nX-Echo: \x9b" + Controls + "\r\n");
        return answer;
    });
    const ToolRun run = Torvexa({"servicetest", "--address", server.Url(""), "--json", "-v"});
    EXPECT_EQ(run.ExitStatus, 1);
    ExpectNothingRaw(run.Out);
    ExpectNothingRaw(run.Err);
    EXPECT_THAT(run.Out, HasSubstr(std::string("\"code\": \"0") + ControlsInJson + "\""));
    EXPECT_EQ(nlohmann::json::parse(run.Out)["code"], std::string("0") + Controls);
    EXPECT_THAT(run.Err, HasSubstr(std::string("< HTTP/1.1 200 O") + ControlsInConsole + "K\n"));
    EXPECT_THAT(run.Err, HasSubstr(std::string("< X-Echo: \\x9b") + ControlsInConsole + "\n"));
    EXPECT_THAT(run.Err, HasSubstr(std::string("<return xsi:type=\"xsd:string\">0") + ControlsInConsole));
}

TEST_F(TransportOptions, SendWritesControlsOfTheAnswerAsJsonEscapes)
{
    TestHttpServer server;
    server.SetHandler([](const HttpRequest&) {
        return SoapResponse(support::SoapEnvelope(
            std::string("<NS1:osImpExpInterfaceResponse xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\" xmlns:NS2=\"urn:TorvexaIntf\">"
                        "<return xsi:type=\"NS2:ImpExpInterface_Res\"><webServiceReqId xsi:type=\"xsd:string\">R") +
            Controls + "</webServiceReqId><result xsi:type=\"xsd:string\">00</result></return>"
                       "</NS1:osImpExpInterfaceResponse>"));
    });
    const ToolRun run = Torvexa({"send", tools_test::ExampleJob().string(), "--address", server.Url("")});
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectNothingRaw(run.Out);
    EXPECT_THAT(run.Out, HasSubstr(std::string("\"webServiceReqId\": \"R") + ControlsInJson + "\""));
    EXPECT_EQ(nlohmann::json::parse(run.Out)["webServiceReqId"], std::string("R") + Controls);
}

TEST_F(TransportOptions, PasswordsInAddressesThatAreNoURLAreMasked)
{
    const std::string invalid = "' - only supports 'http' and 'https' schemes";
    struct Case {
        std::string option;
        std::string error;
    };
    const Case cases[] = {
        {"--address=http://alice:S3cr3t#PW@127.0.0.1:9", "Invalid url 'http://alice:***@127.0.0.1:9/soap/ITorvexa" + invalid},
        {"--address=http://", "Invalid url 'http:///soap/ITorvexa" + invalid},
        {"--wsdl=http://alice:S3c?r3t@127.0.0.1:9/wsdl",
         "Unable to load WSDL File/Location: http://alice:***@127.0.0.1:9/wsdl.  Error [Invalid url "
         "'http://alice:***@127.0.0.1:9/wsdl" + invalid + "]"},
        {"--wsdl= http://alice:S3c/r3t@127.0.0.1:9/wsdl",
         "Unable to load WSDL File/Location:  http://alice:***@127.0.0.1:9/wsdl.  Error [Invalid url "
         "'http://alice:***@127.0.0.1:9/wsdl" + invalid + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const ToolRun run = Torvexa({"servicetest", c.option});
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, std::string(Opening) + "HATA: " + c.error + "\n" + Closing);
    }
}

} // namespace
