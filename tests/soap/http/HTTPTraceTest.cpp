// The trace of an exchange: heads and bodies marked as sent or received,
// secrets replaced by "***", control characters escaped, long bodies cut
// with a note of their size; and the facts kept after each request.
// CTest label: net
#include "soap/http/HTTPReqResp.h"
#include "soap/http/TextTrace.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using soap::TCredentials;
using soap::THTTPReqResp;
using soap::THTTPTraceKind;
using soap::TTextTrace;
using support::HttpRequest;
using support::MakeResponse;
using support::SoapResponse;
using support::TestHttpServer;
using testing::HasSubstr;
using testing::Not;

TEST(TextTrace, MarksEscapesAndCuts)
{
    struct Case {
        const char* name;
        std::uint64_t max;
        std::vector<std::pair<THTTPTraceKind, std::string>> pieces;
        std::string written;
    };
    const Case cases[] = {
        {"heads and notes, line by line",
         100,
         {{THTTPTraceKind::Note, "Connected to 127.0.0.1\n"},
          {THTTPTraceKind::HeadSent, "POST /soap HTTP/1.1\r\nHost: x\r\n\r\n"},
          {THTTPTraceKind::HeadReceived, "HTTP/1.1 200 OK\r\n"}},
         "* Connected to 127.0.0.1\n> POST /soap HTTP/1.1\n> Host: x\n< HTTP/1.1 200 OK\n"},
        {"a body in pieces, control characters escaped",
         100,
         {{THTTPTraceKind::BodyReceived, "<a>\x1b[2J"}, {THTTPTraceKind::BodyReceived, "\r\n</a>"}},
         "< <a>\\x1b[2J\\r\n< </a>\n"},
        {"a long body is cut with its size",
         4,
         {{THTTPTraceKind::BodySent, "abcdefgh"}, {THTTPTraceKind::BodySent, "ij"}},
         "> abcd\n> [body cut: 4 of 10 bytes shown]\n"},
        {"sent then received bodies are closed apart",
         100,
         {{THTTPTraceKind::BodySent, "<q/>"}, {THTTPTraceKind::BodyReceived, "<r/>"}},
         "> <q/>\n< <r/>\n"},
        {"C1 controls, separators, bidirectional controls and DEL as the console escapes them",
         100,
         {{THTTPTraceKind::HeadReceived, "HTTP/1.1 200 O\xC2\x85K\r\n"},
          {THTTPTraceKind::HeadReceived, "X-A: \xE2\x80\xAE\x7f\x9b\r\n"},
          {THTTPTraceKind::BodyReceived, "<a>\xE2\x80\xA8\xC2\x9B</a>"}},
         "< HTTP/1.1 200 O\\u0085K\n< X-A: \\u202e\\x7f\\x9b\n< <a>\\u2028\\u009b</a>\n"},
        {"a sequence split between two pieces is shown whole",
         100,
         {{THTTPTraceKind::BodyReceived, "a\xC4"}, {THTTPTraceKind::BodyReceived, "\x9F\xC2"},
          {THTTPTraceKind::BodyReceived, "\x85"}},
         "< a\xC4\x9F\\u0085\n"},
        {"the cut never splits a sequence",
         2,
         {{THTTPTraceKind::BodySent, "a\xC4\x9F" "b"}},
         "> a\n> [body cut: 1 of 4 bytes shown]\n"},
        {"a body that ends inside a sequence shows its bytes escaped",
         100,
         {{THTTPTraceKind::BodyReceived, "a\xE2\x80"}},
         "< a\\xe2\\x80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        {
            TTextTrace trace(out, c.max);
            for (const auto& [kind, data] : c.pieces)
                trace.Record(kind, data);
            trace.EndOfRequest();
        }
        EXPECT_EQ(out.str(), c.written);
    }
}

TEST(HTTPReqRespTrace, ShowsTheWholeExchangeWithoutAnySecret)
{
    TestHttpServer server;
    server.SetHandler([](const HttpRequest& r) {
        if (r.Header("Authorization") == "Basic YWxpY2U6UzNjcjN0I1BX") // alice:S3cr3t#PW
            return SoapResponse("<ok>\x1b[31m</ok>");
        return MakeResponse(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"t\""}, {"Content-Type", "text/html"}},
                            "");
    });
    std::ostringstream out;
    TTextTrace trace(out);
    THTTPReqResp transport;
    transport.SetURL("http://bob:Url-Pa55@127.0.0.1:" + std::to_string(server.Port()) + "/soap/ITorvexa");
    transport.ServerCredentials = TCredentials{"alice", "S3cr3t#PW"};
    transport.Trace = &trace;
    std::string response;
    transport.Execute("<q>body</q>", response);

    const std::string text = out.str();
    for (const char* secret : {"S3cr3t", "YWxpY2U6UzNjcjN0I1BX", "Url-Pa55"})
        EXPECT_THAT(text, Not(HasSubstr(secret)));
    EXPECT_THAT(text, HasSubstr("> POST /soap/ITorvexa HTTP/1.1\n"));
    EXPECT_THAT(text, HasSubstr("> Authorization: ***\n"));
    EXPECT_THAT(text, HasSubstr("> <q>body</q>\n"));
    EXPECT_THAT(text, HasSubstr("< HTTP/1.1 401 Unauthorized\n"));
    EXPECT_THAT(text, HasSubstr("< HTTP/1.1 200 OK\n"));
    EXPECT_THAT(text, HasSubstr("< <ok>\\x1b[31m</ok>\n"));
    EXPECT_THAT(text, HasSubstr("* Times (ms from start): name lookup "));
    EXPECT_EQ(transport.LastCall().Status, 200);
    EXPECT_EQ(transport.LastCall().RemoteIP, "127.0.0.1");
    EXPECT_GE(transport.LastCall().Times.Total, transport.LastCall().Times.FirstByte);
    EXPECT_GT(transport.LastCall().Times.FirstByte, 0);
}

TEST(HTTPReqRespTrace, ShowsTheTLSDetailsOfASecureConnection)
{
    const auto& pki = support::TestCertificates::Get();
    TestHttpServer server(pki.Server());
    server.Enqueue(SoapResponse("<ok/>"));
    std::ostringstream out;
    TTextTrace trace(out);
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    transport.CAFile = pki.CAFile();
    transport.Trace = &trace;
    std::string response;
    transport.Execute("<q/>", response);

    const soap::TTLSFacts& tls = transport.LastCall().TLS;
    EXPECT_THAT(tls.Protocol, testing::StartsWith("TLSv1."));
    EXPECT_FALSE(tls.Cipher.empty());
    EXPECT_EQ(tls.Subject, "CN=localhost,O=TorvexaTest");
    EXPECT_EQ(tls.Issuer, "CN=TorvexaTest Test CA,O=TorvexaTest");
    EXPECT_THAT(tls.NotAfter, testing::EndsWith(" UTC"));
    EXPECT_GT(transport.LastCall().Times.TLS, 0);
    EXPECT_THAT(out.str(), HasSubstr("* TLS: " + tls.Protocol + ", cipher " + tls.Cipher + "\n"));
    EXPECT_THAT(out.str(), HasSubstr("* Server certificate: subject CN=localhost,O=TorvexaTest; issuer CN=TorvexaTest Test CA,O=TorvexaTest; valid from "));
}

} // namespace
