// The transport options of `torvexa` with the mock as the service: the
// credentials of a WSDL location, a forwarding proxy, servicetest --json,
// and the passwords blanked in the process listing of the built program.
// CTest label: process
#include "tests/tools/ToolPaths.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/cli/BasicService.h"
#include "tests/tools/cli/CommandRun.h"
#include "tests/tools/mock/RawHTTP.h"
#include "tests/tools/mock/RunningMock.h"

#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"
#include "tools/Torvexa.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using support::HttpRequest;
using support::HttpResponse;
using support::MakeResponse;
using support::TestHttpServer;
using testing::HasSubstr;
using tools_test::EnvironmentVariable;
using tools_test::ExpectNothingRaw;
using tools_test::Opening;
using tools_test::ToolRun;

class TransportOptions : public ::testing::Test {
protected:
    void SetUp() override { support::ExemptLoopbackFromProxies(); }

    // Hands the program's command table to RunCommands. The TransportOptionsProcess tests below
    // start the built program instead, since they need a process id to look up under /proc.
    ToolRun Torvexa(const std::vector<std::string>& args) { return tools_test::RunCommands(tools::TorvexaCommandLine(), args, FDir.Path()); }

    support::TempDir FDir;
};

// The mock's own WSDL is served again from behind a password, so the location of the WSDL and the
// service it names are two different servers. The credentials have to work at the first for the
// call to reach the second.
TEST_F(TransportOptions, UserAnswersThe401OfTheWSDLLocationToo)
{
    tools_test::RunningMock mock;
    tools_test::RawConnection connection(mock.Port());
    connection.Send("GET /wsdl/ITorvexa HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string wsdl = tools_test::BodyOf(connection.ReadResponse());
    // Stops here when the mock gave no WSDL; the failure would otherwise show up later and look
    // like one of the credentials.
    ASSERT_NE(wsdl.find("definitions"), std::string::npos);
    TestHttpServer protectedWSDL;
    protectedWSDL.SetHandler([&](const HttpRequest& r) {
        // The document goes out for this one header value; a request with another value or none is
        // left to BasicService.
        if (r.Header("Authorization") == "Basic YWxpY2U6d29uZGVy")
            return MakeResponse(200, "OK", {{"Content-Type", "text/xml"}}, wsdl);
        return tools_test::BasicService(r);
    });
    const ToolRun run = Torvexa({"servicetest", "--wsdl", protectedWSDL.Url("/wsdl/ITorvexa"), "-u", "alice:wonder"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Out;
    const auto requests = protectedWSDL.Requests();
    // One request draws the 401 and the next repeats it with credentials. The count also shows
    // that the service call did not come to this server. It is an ASSERT because the lines below
    // index both entries.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
    EXPECT_TRUE(requests[1].Header("Authorization").has_value());
    EXPECT_EQ(mock.Log().size(), 2u); // the WSDL read above and the call
}

TEST_F(TransportOptions, ProxyForwardsInAbsoluteFormAndAnswers407WithProxyUser)
{
    // The command line further down gives a proxy user without a password, and at a terminal the
    // program would stop and wait for someone to type it.
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "standard input is a terminal: the password would be asked for";
    tools_test::RunningMock mock;
    // A forwarding proxy on loopback: wants proxyuser:proxypass, then
    // passes the request on to the mock in origin form.
    TestHttpServer proxy;
    proxy.SetHandler([&](const HttpRequest& r) {
        // This branch answers the first attempt, so that one never reaches the mock: the proxy
        // sees two requests and the mock logs one.
        if (!support::CarriesProxyCredentials(r))
            return support::ProxyAuthenticationRequired();
        tools_test::RawConnection upstream(mock.Port());
        // The request is built anew rather than copied: the path is in origin form, the proxy
        // credentials are left out, and SOAPAction and the body are carried over. Content-Length
        // is taken from the body received, and Connection: close lets the mock end the connection
        // after its answer.
        upstream.Send("POST /soap/ITorvexa HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nSOAPAction: " +
                      r.Header("SOAPAction").value_or("") + "\r\nContent-Length: " + std::to_string(r.Body.size()) +
                      "\r\nConnection: close\r\n\r\n" + r.Body);
        return HttpResponse{upstream.ReadResponse(), true, false};
    });
    EnvironmentVariable password("TORVEXA_PROXY_PASSWORD", "proxypass");
    const ToolRun run = Torvexa({"servicetest", "--address", mock.Address(), "-x", proxy.Url(""), "--noproxy", "",
                                 "--proxy-user", "proxyuser"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Out;
    EXPECT_EQ(run.Out, std::string(Opening) + "İŞLEM Sonuç: 00- Başarılı\n");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests)
        EXPECT_EQ(r.Head.substr(0, r.Head.find("\r\n")), "POST " + mock.Address() + "/soap/ITorvexa HTTP/1.1");
    EXPECT_EQ(mock.Log().size(), 1u);

    // A host on --noproxy is reached directly.
    const ToolRun direct =
        Torvexa({"servicetest", "--address", mock.Address(), "-x", proxy.Url(""), "--noproxy", "127.0.0.1"});
    EXPECT_EQ(direct.ExitStatus, 0);
    // Still the two requests of the first run, so the second run went past the proxy. It also gave
    // no proxy user, which the proxy would have refused.
    EXPECT_EQ(proxy.Requests().size(), 2u);
}

// Runs the three outcomes of a service test, each against a mock of its own: code 00 ends with
// status 0, another code with 1, and a SOAP fault with 2.
TEST_F(TransportOptions, ServiceTestJsonReportsOutcomeStatusAndTimings)
{
    struct Case {
        const char* name;
        tools::TMockOptions mock;
        int exitStatus;
        const char* outcome;
        // Held as JSON so that the fault case can expect null, which differs from an empty string
        // or a missing key.
        nlohmann::ordered_json code;
        int httpStatus;
    };
    tools::TMockOptions code11;
    code11.Code = "11";
    tools::TMockOptions fault;
    fault.Fault = "Veritabanı kapalı";
    const Case cases[] = {
        {"ok", {}, 0, "ok", "00", 200},
        {"another code", code11, 1, "code", "11", 200},
        {"a fault", fault, 2, "failed", nullptr, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools_test::RunningMock mock(c.mock);
        const ToolRun run = Torvexa({"servicetest", "--address", mock.Address(), "--json"});
        EXPECT_EQ(run.ExitStatus, c.exitStatus);
        EXPECT_EQ(run.Err, "");
        // ordered_json keeps the keys in the order of the text, so the comparison below checks
        // their order as well as their names. Plain nlohmann::json would sort them.
        const auto json = nlohmann::ordered_json::parse(run.Out);
        std::vector<std::string> keys;
        for (const auto& item : json.items())
            keys.push_back(item.key());
        std::vector<std::string> expectedKeys{"address", "endpoint", "outcome", "code", "lines",
                                              "httpStatus", "tls", "timings"};
        // The error key is expected last, and just for the failed call; a code other than 00 is an
        // answer and has no error key.
        if (c.exitStatus == 2)
            expectedKeys.push_back("error");
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(json["address"], mock.Address());
        EXPECT_EQ(json["endpoint"], mock.Address() + "/soap/ITorvexa");
        EXPECT_EQ(json["outcome"], c.outcome);
        EXPECT_EQ(json["code"], c.code);
        EXPECT_EQ(json["httpStatus"], c.httpStatus);
        EXPECT_EQ(json["lines"][0], "Test metodu çağrılıyor.");
        EXPECT_TRUE(json["tls"].is_null());
        // The tls phase must be a number here too, although the call is plain HTTP and the tls
        // object above is null.
        for (const char* phase : {"nameLookup", "connect", "tls", "firstByte", "total"})
            EXPECT_TRUE(json["timings"][phase].is_number()) << phase;
        EXPECT_GE(json["timings"]["total"].get<double>(), json["timings"]["firstByte"].get<double>());
        if (c.exitStatus == 2) {
            EXPECT_EQ(json["error"], "Veritabanı kapalı");
        }
    }
}

TEST_F(TransportOptions, ServiceTestJsonNamesTheTLSDetails)
{
    const auto& pki = support::TestCertificates::Get();
    tools_test::RunningMock mock({}, pki.Server().CertFile, pki.Server().KeyFile);
    const ToolRun run = Torvexa({"servicetest", "--address", mock.Address(), "--cacert", pki.CAFile(), "--json"});
    EXPECT_EQ(run.ExitStatus, 0);
    const auto json = nlohmann::json::parse(run.Out);
    // Just the prefix is compared, as the minor version depends on what the two sides agree on.
    EXPECT_THAT(json["tls"]["protocol"].get<std::string>(), testing::StartsWith("TLSv1."));
    EXPECT_FALSE(json["tls"]["cipher"].get<std::string>().empty());
    EXPECT_EQ(json["tls"]["subject"], "CN=localhost,O=TorvexaTest");
    EXPECT_EQ(json["tls"]["issuer"], "CN=TorvexaTest Test CA,O=TorvexaTest");
    EXPECT_THAT(json["tls"]["notBefore"].get<std::string>(), testing::EndsWith(" UTC"));
    // The handshake comes after the connection is made, so its time is the greater one when both
    // are counted from the same start.
    EXPECT_GT(json["timings"]["tls"].get<double>(), json["timings"]["connect"].get<double>());
}

// The subject of this certificate holds control characters and a line break followed by text that
// imitates an issuer note. Both outputs must show it escaped, each in its own way.
TEST_F(TransportOptions, ACertificateSubjectWithControlsIsEscapedInJsonAndTrace)
{
    const auto& pki = support::TestCertificates::Get();
    tools_test::RunningMock mock({}, pki.ControlsInSubject().CertFile, pki.ControlsInSubject().KeyFile);
    const ToolRun run = Torvexa({"servicetest", "--address", mock.Address(), "--cacert", pki.CAFile(), "--json", "-v"});
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectNothingRaw(run.Out);
    ExpectNothingRaw(run.Err);
    // The line break OpenSSL writes as \0A; the library's own note shows it
    // as \n, so that the text after it cannot pass for a note of its own.
    EXPECT_THAT(run.Out, HasSubstr(R"("subject": "CN=localhost\u0085\u009b\u2028\u202e\\0A*  issuer: CN=forged,O=TorvexaTest")"));
    // The backslash before 0A stands once in the trace but twice in the JSON above, where a
    // backslash inside a string has to be escaped itself.
    EXPECT_THAT(run.Err, HasSubstr(R"(* Server certificate: subject CN=localhost\u0085\u009b\u2028\u202e\0A*  issuer: CN=forged,O=)"));
    EXPECT_THAT(run.Err, HasSubstr(R"(*  subject: O=TorvexaTest; CN=localhost\x85\x9b\U2028\U202E\n*  issuer: CN=forged)" "\n"));
    // Here "\n" is a real line break, unlike the backslash and n in the raw string above: no line
    // of the trace may begin with the forged issuer.
    EXPECT_THAT(run.Err, Not(HasSubstr("\n*  issuer: CN=forged")));
}

TEST(TransportOptionsProcess, PasswordsOnTheCommandLineAreBlankedInTheProcessListing)
{
    support::ExemptLoopbackFromProxies();
    TestHttpServer server;
    struct Case {
        std::vector<std::string> credentials;
        std::string shown;
    };
    const Case cases[] = {
        {{"-u", "alice:S3cr3t"}, "-u\0alice:******"},
        {{"--user=alice:S3cr3t"}, "--user=alice:******"},
        {{"-ualice:S3cr3t", "--proxy-user", "bob:S3cr3t"}, "-ualice:******\0--proxy-user\0bob:******"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The credentials are added after these arguments, and the server's address is the same
        // for each case.
        std::vector<std::string> args{"servicetest", "--address", server.Url(""), "--noproxy", "*"};
        args.insert(args.end(), c.credentials.begin(), c.credentials.end());
        // The server is shared by all cases and keeps its earlier requests, so each case waits for
        // one more than there were.
        const std::size_t before = server.Requests().size();
        server.Enqueue(HttpResponse{"", false, true}); // keeps torvexa waiting for its answer
        tools_test::ToolProcess tool(args);
        // A request that has arrived proves that the program is past reading its arguments.
        // Looking at the listing right after the start would race with that.
        ASSERT_TRUE(server.WaitForRequests(before + 1));
        // The kernel gives the arguments of a live process with a zero byte after each. The
        // unanswered request keeps the program alive while they are read.
        const std::string listing = support::ReadFile("/proc/" + std::to_string(tool.Pid()) + "/cmdline");
        EXPECT_EQ(listing.find("S3cr3t"), std::string::npos);
        EXPECT_NE(listing.find(c.shown), std::string::npos);
    }
}

TEST(TransportOptionsProcess, PasswordsInAddressesAreBlankedInTheProcessListing)
{
    support::ExemptLoopbackFromProxies();
    // Both keep torvexa waiting for its answer.
    TestHttpServer service, proxy;
    // Set as handlers rather than queued per case, so whichever server a case reaches leaves the
    // program waiting.
    for (TestHttpServer* server : {&service, &proxy})
        server->SetHandler([](const HttpRequest&) { return HttpResponse{"", false, true}; });
    const std::string at = "@127.0.0.1:" + std::to_string(service.Port());
    const std::string proxyAt = "@127.0.0.1:" + std::to_string(proxy.Port());
    using namespace std::string_literals;
    struct Case {
        std::vector<std::string> args;
        std::string shown;
        // The server that gets the request: the proxy when the case names one, otherwise the
        // service. Waiting on the other one would fail the case.
        TestHttpServer* reached;
    };
    const Case cases[] = {
        {{"--address", "http://alice:S3cr3t" + at, "--noproxy", "*"}, "--address\0http://alice:******"s + at, &service},
        {{"--address=http://alice:S3cr3t" + at, "--noproxy", "*"}, "--address=http://alice:******" + at, &service},
        {{"--wsdl", "http://alice:S3cr3t" + at + "/wsdl", "--noproxy", "*"},
         "--wsdl\0http://alice:******"s + at + "/wsdl", &service},
        {{"--wsdl=http://alice:S3cr3t" + at + "/wsdl", "--noproxy", "*"}, "--wsdl=http://alice:******" + at, &service},
        {{"--address", "http://alice:S3cr3t" + at, "-x", "http://bob:S3cr3t" + proxyAt, "--noproxy", ""},
         "--address\0http://alice:******"s + at + "\0-x\0http://bob:******"s + proxyAt, &proxy},
        {{"--address", service.Url(""), "-xhttp://bob:S3cr3t" + proxyAt, "--noproxy", ""},
         "-xhttp://bob:******" + proxyAt, &proxy},
        {{"--address", service.Url(""), "--proxy=http://bob:S3cr3t" + proxyAt, "--noproxy", ""},
         "--proxy=http://bob:******" + proxyAt, &proxy},
        {{"--address", service.Url(""), "--proxy", "http://bob:S3cr3t" + proxyAt, "--noproxy", ""},
         "--proxy\0http://bob:******"s + proxyAt, &proxy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"servicetest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::size_t before = c.reached->Requests().size();
        // Declared inside the loop, so the waiting program is killed at the end of each case,
        // before the next one starts.
        tools_test::ToolProcess tool(args);
        ASSERT_TRUE(c.reached->WaitForRequests(before + 1));
        const std::string listing = support::ReadFile("/proc/" + std::to_string(tool.Pid()) + "/cmdline");
        EXPECT_EQ(listing.find("S3cr3t"), std::string::npos) << listing;
        EXPECT_NE(listing.find(c.shown), std::string::npos) << listing;
    }
}

} // namespace
