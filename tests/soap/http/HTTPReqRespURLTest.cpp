// Splitting and checking the endpoint URL, and keeping a password written in
// it off the connection and out of every message.
// CTest label: net
#include "soap/base/Exceptions.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/base/MaskedURL.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using soap::ESOAPHTTPException;
using soap::THTTPReqResp;

TEST(HTTPReqRespURL, SplitsSchemeHostPortAndPath)
{
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        std::uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.com/soap/ITorvexa", "http", "example.com", 80, "/soap/ITorvexa"},
        {"https://example.com/soap/ITorvexa", "https", "example.com", 443, "/soap/ITorvexa"},
        {"http://example.com:8080/soap/ITorvexa", "http", "example.com", 8080, "/soap/ITorvexa"},
        {"https://example.com:8443", "https", "example.com", 8443, "/"},
        {"HTTP://example.com/x", "http", "example.com", 80, "/x"},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x"},
        {"http://user:secret@example.com/x", "http", "example.com", 80, "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        THTTPReqResp transport;
        transport.SetURL(c.url);
        EXPECT_EQ(transport.URL(), c.url);
        EXPECT_EQ(transport.Scheme(), c.scheme);
        EXPECT_EQ(transport.Host(), c.host);
        EXPECT_EQ(transport.Port(), c.port);
        EXPECT_EQ(transport.Path(), c.path);
    }
}

TEST(HTTPReqRespURL, RejectsAnythingButHttpAndHttpsAndKeepsThePreviousURL)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"example.com:8080/soap/ITorvexa", "example.com:8080/soap/ITorvexa"},
        {"/soap/ITorvexa", "/soap/ITorvexa"},
        {"ftp://example.com/soap/ITorvexa", "ftp://example.com/soap/ITorvexa"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"http://", "http://"},
        {"http:///soap/ITorvexa", "http:///soap/ITorvexa"},
        {"https://?x", "https://?x"},
        {"http://alice:S3cr3t#PW@host/soap", "http://alice:***@host/soap"},
        {"http://alice:S3c?r3t@host/soap", "http://alice:***@host/soap"},
        {" http://alice:S3cr3t@host/soap", " http://alice:***@host/soap"},
        {"http://example.com:65536/", "http://example.com:65536/"},
        {"http://exa mple.com/", "http://exa mple.com/"},
        {"ftp://user:secret@example.com/", "ftp://user:***@example.com/"},
    };
    THTTPReqResp transport;
    transport.SetURL("https://service.example/soap/ITorvexa");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            transport.SetURL(c.url);
            ADD_FAILURE() << "accepted";
        } catch (const ESOAPHTTPException& e) {
            EXPECT_EQ(e.Message(), "Invalid url '" + std::string(c.shown) + "' - only supports 'http' and 'https' schemes");
            EXPECT_EQ(e.StatusCode, 0);
        }
        EXPECT_EQ(transport.URL(), "https://service.example/soap/ITorvexa");
        EXPECT_EQ(transport.Host(), "service.example");
        EXPECT_EQ(transport.Port(), 443);
    }
}

TEST(HTTPReqRespURL, EmptyURLClearsAllParts)
{
    THTTPReqResp transport;
    transport.SetURL("http://example.com:8080/soap");
    transport.SetURL("");
    EXPECT_EQ(transport.URL(), "");
    EXPECT_EQ(transport.Scheme(), "");
    EXPECT_EQ(transport.Host(), "");
    EXPECT_EQ(transport.Port(), 0);
    EXPECT_EQ(transport.Path(), "");
}

TEST(HTTPReqRespURL, CredentialsInTheURLAreNeitherSentNorShown)
{
    support::TestHttpServer server;
    server.Enqueue(support::MakeResponse(404, "Not Found", {{"Content-Type", "text/html"}}, ""));
    const std::string port = std::to_string(server.Port());
    THTTPReqResp transport;
    transport.SetURL("http://user:secret@127.0.0.1:" + port + "/soap/ITorvexa");
    std::string response;
    try {
        transport.Execute("<x/>", response);
        FAIL() << "no error";
    } catch (const ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "Not Found (404) - 'http://user:***@127.0.0.1:" + port + "/soap/ITorvexa'");
    }
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.Header("Authorization"), std::nullopt);
    EXPECT_EQ(request.Target, "/soap/ITorvexa");
}

TEST(MaskedURL, MasksEveryURLInAText)
{
    EXPECT_EQ(soap::MaskedURLsIn("Uses proxy env variable http_proxy == 'http://u:p4ss@proxy:3128' and https://a:b@c/x"),
              "Uses proxy env variable http_proxy == 'http://u:***@proxy:3128' and https://a:***@c/x");
    EXPECT_EQ(soap::MaskedURLsIn("no address here: a://"), "no address here: a://");
}

TEST(MaskedURL, ReplacesOnlyThePassword)
{
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"http://user:secret@host/soap", "http://user:***@host/soap"},
        {"https://user:secret@host:8443", "https://user:***@host:8443"},
        {"http://user:se:cret@host/", "http://user:***@host/"},
        {"http://user:p@ss@host/", "http://user:***@host/"},
        {"user:secret@host:8080/soap", "user:***@host:8080/soap"},
        {"http://user@host/soap", "http://user@host/soap"},
        {"http://user:@host/soap", "http://user:@host/soap"},
        {"http://host/soap?to=a:b@c", "http://host/soap?to=a:b@c"},
        {"http://host:8080/soap", "http://host:8080/soap"},
        {"http://host:8080/soap?to=a@b", "http://host:8080/soap?to=a@b"},
        {"http://user:pw@host/soap?to=a@b", "http://user:***@host/soap?to=a@b"},
        // Addresses that are no well-formed URL: the password may hold any
        // delimiter and is masked whole.
        {"http://alice:S3cr3t#PW@host", "http://alice:***@host"},
        {"http://alice:S3c?r3t@host/soap", "http://alice:***@host/soap"},
        {"http://alice:S3c/r3t@host/soap", "http://alice:***@host/soap"},
        {" http://alice:S3cr3t@host/soap", " http://alice:***@host/soap"},
        {"alice:S3c/r3t@host:8080/soap/ITorvexa", "alice:***@host:8080/soap/ITorvexa"},
        // Only user information is masked.
        {"mailto:x@y", "mailto:x@y"},
        {"urn:isbn:0451450523", "urn:isbn:0451450523"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(soap::MaskedURL(c.url), c.shown);
    }
}

} // namespace
