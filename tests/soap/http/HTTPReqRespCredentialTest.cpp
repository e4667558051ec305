// Answering 401 (server) and 407 (proxy): given credentials, else the
// credential prompt; the next request goes out with the schemes the
// challenge offered, a cancelled prompt aborts the call. Explicit proxies.
// CTest label: net
#include "soap/http/CredentialPrompt.h"
#include "soap/base/Exceptions.h"
#include "soap/http/HTTPReqResp.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using soap::TCredentialRequest;
using soap::TCredentials;
using soap::THTTPReqResp;
using support::HttpRequest;
using support::MakeResponse;
using support::SoapResponse;
using support::TestHttpServer;

// Runs the transport against test servers that refuse a request until it carries the right
// credentials, and checks both what the caller gets and what went over the wire. A test sets up a
// handler or a proxy, gives the transport fixed credentials, a scripted prompt or neither, calls
// Execute and then reads the requests the server recorded. The script also records its questions,
// which tells a silent retry from a new question. The process-wide prompt and the http_proxy
// variable outlast a single transport, so the fixture and a scope object clear them again.
constexpr char Envelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";

// Records what the prompt was asked and answers from a script.
struct ScriptedPrompt {
    explicit ScriptedPrompt(std::vector<std::optional<TCredentials>> script) : answers(std::move(script)) {}

    std::vector<std::optional<TCredentials>> answers;
    std::vector<TCredentialRequest> asked;

    // The returned function holds a pointer to this object, so the script must stay in place for
    // as long as a transport or the process-wide prompt may call it.
    soap::TCredentialPrompt Function()
    {
        return [this](const TCredentialRequest& request) -> std::optional<TCredentials> {
            asked.push_back(request);
            // The question is already recorded here, so its number is asked.size(). With one
            // scripted answer the first question gives 1 > 1, false, and returns answers[0]; the
            // second gives 2 > 1 and cancels. A transport that asks too often therefore ends with
            // an abort instead of looping.
            if (asked.size() > answers.size())
                return std::nullopt;
            return answers[asked.size() - 1];
        };
    }
};

// A proxy that forwards only requests carrying its credentials (proxyuser:proxypass).
support::HttpResponse ProxyWantingCredentials(const HttpRequest& r)
{
    // The target is not looked at, so the body <via-proxy/> proves that a request came this way
    // and carried the credentials.
    if (support::CarriesProxyCredentials(r))
        return SoapResponse("<via-proxy/>");
    return support::ProxyAuthenticationRequired();
}

class HTTPReqRespCredentials : public testing::Test {
protected:
    void SetUp() override
    {
        // The whole header value is compared, so a missing header and a wrong password get the
        // same 401 and the same challenge.
        server.SetHandler([](const HttpRequest& r) {
            if (r.Header("Authorization") == "Basic YWxpY2U6d29uZGVy") // alice:wonder
                return SoapResponse("<ok/>");
            return MakeResponse(401, "Unauthorized",
                                {{"WWW-Authenticate", "Basic realm=\"torvexa\""}, {"Content-Type", "text/html"}},
                                "<html>login</html>");
        });
        transport.SetURL(server.Url("/soap/ITorvexa"));
    }
    // The process-wide prompt can still point at a script that was local to the test body and is
    // gone by now. Clearing it keeps the next test from calling it.
    void TearDown() override { soap::SetCredentialPrompt({}); }

    // Declared before the transport, so it is destroyed after it and the transport never outlives
    // its server.
    TestHttpServer server;
    THTTPReqResp transport;
};

TEST_F(HTTPReqRespCredentials, SendsTheSameRequestAgainWithTheGivenCredentials)
{
    // The refused body has to be sent a second time, so a short one and one of 40000 bytes are
    // both tried, each with a new transport that knows no credentials yet.
    for (const std::size_t size : {std::size_t{40}, std::size_t{40000}}) {
        SCOPED_TRACE(size);
        const std::string body(size, 'b');
        ScriptedPrompt prompt({TCredentials{"alice", "wonder"}});
        THTTPReqResp fresh;
        fresh.SetURL(server.Url("/soap/ITorvexa"));
        fresh.CredentialPrompt = prompt.Function();
        std::string response;
        fresh.Execute(body, response);
        EXPECT_EQ(response, "<ok/>");
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].URL, server.Url("/soap/ITorvexa"));
        EXPECT_FALSE(prompt.asked[0].Proxy);

        // Later calls on the open connection go on with the same credentials.
        fresh.Execute(body, response);
        // Execute appends to the response string, so the second answer stands behind the first.
        EXPECT_EQ(response, "<ok/><ok/>");
        EXPECT_EQ(prompt.asked.size(), 1u);
    }
    // One challenge per transport, answered by the very next request.
    const auto requests = server.Requests();
    // Two sizes with three requests each: the refused one, its repetition with credentials, and
    // the later call.
    ASSERT_EQ(requests.size(), 6u);
    // Requests 0 and 3 open a transport's run and carry no header; 1, 2, 4 and 5 must carry one.
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].Header("Authorization").has_value(), i % 3 != 0) << i;
    // Compares the first 40 bytes, which is the whole of the short body. A repetition sent with an
    // empty body would fail here.
    for (const auto& r : requests)
        EXPECT_EQ(r.Body.size() == 40 ? r.Body : r.Body.substr(0, 40), std::string(40, 'b'));
}

TEST_F(HTTPReqRespCredentials, CancellingThePromptAbortsTheCall)
{
    // The wrong password leads to a second 401 and so to a second question, which the script
    // answers by cancelling.
    ScriptedPrompt prompt({TCredentials{"alice", "wrong"}, std::nullopt});
    transport.CredentialPrompt = prompt.Function();
    std::string response;
    try {
        transport.Execute(Envelope, response);
        FAIL() << "no error";
    } catch (const soap::EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    EXPECT_EQ(prompt.asked.size(), 2u) << "wrong credentials are asked for again";
    // The count comes from the server itself, so the check holds whether the repetition used the
    // first connection or a new one.
    EXPECT_TRUE(server.WaitForConnectionsClosed(server.ConnectionsAccepted()));
}

// With neither given credentials nor a prompt of either kind, the first 401 ends the call as an
// error that keeps the code in StatusCode.
TEST_F(HTTPReqRespCredentials, WithoutPromptTheStatusIsReported)
{
    std::string response;
    try {
        transport.Execute(Envelope, response);
        FAIL() << "no error";
    } catch (const soap::ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "Unauthorized (401) - '" + server.Url("/soap/ITorvexa") + "'");
        EXPECT_EQ(e.StatusCode, 401);
    }
}

TEST_F(HTTPReqRespCredentials, TheTransportsOwnPromptComesBeforeTheProcessWideOne)
{
    ScriptedPrompt processWide({TCredentials{"alice", "wonder"}});
    ScriptedPrompt own({TCredentials{"alice", "wonder"}});
    soap::SetCredentialPrompt(processWide.Function());
    std::string response;
    // This transport has no prompt of its own, so the question goes to the process-wide one.
    transport.Execute(Envelope, response);
    EXPECT_EQ(processWide.asked.size(), 1u);

    // A second transport is needed because the first one already has credentials that work and
    // would not ask again.
    THTTPReqResp other;
    other.SetURL(server.Url("/soap/ITorvexa"));
    other.CredentialPrompt = own.Function();
    other.Execute(Envelope, response);
    EXPECT_EQ(own.asked.size(), 1u);
    // Still 1 from the first transport: the second call was answered by its own prompt alone.
    EXPECT_EQ(processWide.asked.size(), 1u);
}

// A proxy from the environment that wants credentials itself.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) { setenv("http_proxy", proxy.c_str(), 1); }
    // Runs also when a failed ASSERT leaves the test early, so later tests do not go through a
    // proxy that is gone.
    ~ProxyEnvironment() { unsetenv("http_proxy"); }
};

TEST_F(HTTPReqRespCredentials, AProxyAskingForCredentialsIsAnsweredToo)
{
    TestHttpServer proxy;
    proxy.SetHandler(&ProxyWantingCredentials);
    // Declared after the proxy, so the variable is removed before the server it names goes away.
    ProxyEnvironment environment(proxy.Url(""));
    ScriptedPrompt prompt({TCredentials{"proxyuser", "proxypass"}});
    // Names under .invalid are reserved and never resolve, so an answer can only come through the
    // proxy.
    transport.SetURL("http://torvexa-service.invalid/soap/ITorvexa");
    transport.CredentialPrompt = prompt.Function();
    std::string response;
    transport.Execute(Envelope, response);
    EXPECT_EQ(response, "<via-proxy/>");
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The flag tells the prompt whose credentials are wanted, while the URL in the request stays
    // that of the service and not that of the proxy.
    EXPECT_TRUE(prompt.asked[0].Proxy);
    EXPECT_EQ(prompt.asked[0].URL, "http://torvexa-service.invalid/soap/ITorvexa");
    EXPECT_EQ(proxy.Requests().back().Target, "http://torvexa-service.invalid/soap/ITorvexa");
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::ostringstream hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The stream resets the width after each output, so it is set again for every byte.
        // Without it the byte 0x0a would come out as "a" instead of "0a" and the hash would be too
        // short.
        hex.width(2);
        hex.fill('0');
        // Without the cast the stream would write the byte as a character and not as a number.
        hex << std::hex << static_cast<int>(digest[i]);
    }
    return hex.str();
}

// The parameters of a Digest Authorization value (name="value", name=value).
std::map<std::string, std::string> DigestParameters(std::string value)
{
    std::map<std::string, std::string> out;
    // Drops the scheme word: Digest username="alice" becomes username="alice". Without a space
    // find gives npos, npos + 1 is 0, and the text stays whole.
    value = value.substr(value.find(' ') + 1);
    std::size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == ','))
            ++at;
        const auto equals = value.find('=', at);
        // Text without another equals sign holds no further parameter, so the loop ends there.
        if (equals == std::string::npos)
            break;
        const std::string name = value.substr(at, equals - at);
        std::size_t end = 0;
        // A quoted value runs to its closing quote and may contain commas. For uri="/x" the equals
        // sign is at 3 and the closing quote at 7, so substr(5, 2) yields /x and reading goes on
        // at 8.
        if (value[equals + 1] == '"') {
            end = value.find('"', equals + 2);
            out[name] = value.substr(equals + 2, end - equals - 2);
            ++end;
        } else {
            // The last unquoted value has no comma behind it; find then gives npos, and the
            // minimum turns that into the end of the text.
            end = std::min(value.find(',', equals), value.size());
            out[name] = value.substr(equals + 1, end - equals - 1);
        }
        at = end;
    }
    return out;
}

// A service that wants `scheme` (Basic, or Digest as in RFC 2069) for
// alice:wonder; it records every request.
support::HttpResponse Challenge(const HttpRequest& r, const std::string& scheme)
{
    const auto authorization = r.Header("Authorization");
    if (scheme == "Basic" && authorization == "Basic YWxpY2U6d29uZGVy")
        return SoapResponse("<ok/>");
    if (scheme == "Digest" && authorization && authorization->starts_with("Digest ")) {
        // Not const, because operator[] inserts a missing name with an empty value. A header
        // without a response then simply fails the comparison below.
        auto p = DigestParameters(*authorization);
        // The older form of Digest hashes user:realm:password, the nonce and method:uri, with no
        // client nonce or counter. For a POST to /soap/ITorvexa the last part is the hash of
        // "POST:/soap/ITorvexa".
        const std::string expected =
            Md5Hex(Md5Hex("alice:torvexa:wonder") + ":n0nce:" + Md5Hex(r.Method + ":" + p["uri"]));
        if (p["username"] == "alice" && p["nonce"] == "n0nce" && p["response"] == expected)
            return SoapResponse("<ok/>");
    }
    // Realm and nonce must match the ones hashed above. No qop is offered, which keeps the client
    // to the form without a client nonce.
    const std::string challenge =
        scheme == "Basic" ? "Basic realm=\"torvexa\"" : "Digest realm=\"torvexa\", nonce=\"n0nce\"";
    return MakeResponse(401, "Unauthorized", {{"WWW-Authenticate", challenge}, {"Content-Type", "text/html"}}, "");
}

TEST(HTTPReqRespChallenge, GivenCredentialsAnswerWithTheOfferedScheme)
{
    struct Case {
        const char* scheme;
        std::size_t size;
        std::size_t requests; // Basic: the challenged request and one with credentials
    };
    const Case cases[] = {
        {"Basic", 40, 2},
        {"Basic", 100000, 2},
        {"Digest", 40, 3}, // Digest needs the library's own round for its nonce
        {"Digest", 100000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.size));
        TestHttpServer server;
        server.SetHandler([&](const HttpRequest& r) { return Challenge(r, c.scheme); });
        THTTPReqResp transport;
        transport.SetURL(server.Url("/soap/ITorvexa"));
        // No prompt is set, so these credentials are the only ones the transport can answer with.
        transport.ServerCredentials = TCredentials{"alice", "wonder"};
        const std::string body(c.size, 'b');
        std::string response;
        transport.Execute(body, response);
        EXPECT_EQ(response, "<ok/>");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The scheme is known only after the challenge, so the first request must go out bare even
        // though credentials were given beforehand.
        EXPECT_EQ(requests.front().Header("Authorization"), std::nullopt);
        EXPECT_TRUE(requests.back().Header("Authorization").has_value());
        for (const auto& r : requests)
            EXPECT_EQ(r.Method, "POST");
        // Only the last request's body is compared, the one the service accepts; the earlier ones
        // are refused whatever they carry.
        EXPECT_EQ(requests.back().Body, body);
    }
}

TEST(HTTPReqRespChallenge, RefusedGivenCredentialsReportTheStatusWithoutAskingAnyone)
{
    TestHttpServer server;
    server.SetHandler([](const HttpRequest& r) { return Challenge(r, "Basic"); });
    ScriptedPrompt prompt({TCredentials{"alice", "wonder"}});
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/ITorvexa"));
    // The given password is wrong while the prompt holds the right one. If the transport turned to
    // the prompt, the call would succeed and run into FAIL.
    transport.ServerCredentials = TCredentials{"alice", "S3cr3t"};
    transport.CredentialPrompt = prompt.Function();
    std::string response;
    try {
        transport.Execute(Envelope, response);
        FAIL() << "no error";
    } catch (const soap::ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "Unauthorized (401) - '" + server.Url("/soap/ITorvexa") + "'");
        // Error texts end up in logs and dialogs, so the password must not appear in them.
        EXPECT_EQ(e.Message().find("S3cr3t"), std::string::npos);
    }
    EXPECT_TRUE(prompt.asked.empty());
    // One bare request and one with the given credentials; a third would mean that refused
    // credentials were sent again.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(HTTPReqRespProxy, ANamedProxyGetsTheAbsoluteFormAndItsCredentials)
{
    TestHttpServer proxy;
    proxy.SetHandler(&ProxyWantingCredentials);
    THTTPReqResp transport;
    // No test server is started for this address, so the expected answer can only be the proxy's.
    transport.SetURL("http://127.0.0.1:9/soap/ITorvexa");
    transport.Proxy = proxy.Url("");
    transport.NoProxy = ""; // the test servers put 127.0.0.1 into no_proxy
    transport.ProxyCredentials = TCredentials{"proxyuser", "proxypass"};
    std::string response;
    transport.Execute(Envelope, response);
    EXPECT_EQ(response, "<via-proxy/>");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Cuts the head at its first line end. A proxy needs the full URL in the request line, since
    // the path alone would not tell it where to forward to.
    EXPECT_EQ(requests[0].Head.substr(0, requests[0].Head.find("\r\n")),
              "POST http://127.0.0.1:9/soap/ITorvexa HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), std::nullopt);
    EXPECT_EQ(transport.LastCall().Proxy, proxy.Url(""));
    EXPECT_EQ(transport.LastCall().Status, 200);

    // A host on the no-proxy list is reached directly.
    TestHttpServer direct;
    direct.Enqueue(SoapResponse("<direct/>"));
    THTTPReqResp bypassing;
    bypassing.SetURL(direct.Url("/soap/ITorvexa"));
    bypassing.Proxy = proxy.Url("");
    bypassing.NoProxy = "127.0.0.1";
    bypassing.Execute(Envelope, response);
    // The same string is used for both calls, so the direct answer is appended to the proxy's.
    EXPECT_EQ(response, "<via-proxy/><direct/>");
    // Unchanged from the first call, which shows that the second one did not touch the proxy.
    EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST(HTTPReqRespProxy, AnHTTPSTunnelRefusedWith407IsAnsweredAndItsFailureNamed)
{
    TestHttpServer proxy;
    proxy.SetHandler([](const HttpRequest& r) {
        if (support::CarriesProxyCredentials(r)) {
            // The tunnel opens and closes at once: the TLS handshake fails.
            auto open = support::HttpResponse{"HTTP/1.1 200 Connection established\r\n\r\n", true, false};
            return open;
        }
        return support::ProxyAuthenticationRequired();
    });
    THTTPReqResp transport;
    transport.SetURL("https://127.0.0.1:9/soap/ITorvexa");
    transport.Proxy = proxy.Url("");
    transport.NoProxy = "";
    transport.ProxyCredentials = TCredentials{"proxyuser", "proxypass"};
    std::string response;
    try {
        transport.Execute(Envelope, response);
        FAIL() << "no error";
    } catch (const soap::ESOAPHTTPException& e) {
        // The proxy has agreed with 200 by now, so the error must name the secure connection and
        // not the proxy's earlier 407.
        EXPECT_EQ(e.Message(), "A secure connection with the server could not be established - "
                               "URL:https://127.0.0.1:9/soap/ITorvexa - SOAPAction:\"\"");
    }
    // The tunnel's own head is no answer of the service.
    EXPECT_EQ(transport.LastCall().Status, 0);
    // Taken before the second transport uses the same proxy, so the count covers the first call
    // alone: one refused CONNECT and one with credentials.
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests)
        EXPECT_EQ(r.Head.substr(0, r.Head.find("\r\n")), "CONNECT 127.0.0.1:9 HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), std::nullopt);

    // Without credentials the proxy's status is reported.
    THTTPReqResp refused;
    // Neither proxy credentials nor a prompt are set, so the first 407 ends the call.
    refused.SetURL("https://127.0.0.1:9/soap/ITorvexa");
    refused.Proxy = proxy.Url("");
    refused.NoProxy = "";
    try {
        refused.Execute(Envelope, response);
        FAIL() << "no error";
    } catch (const soap::ESOAPHTTPException& e) {
        EXPECT_EQ(e.Message(), "Proxy Authentication Required (407) - 'https://127.0.0.1:9/soap/ITorvexa'");
        EXPECT_EQ(e.StatusCode, 407);
    }
}

// A tunnel the proxy refuses with another status ends with that status, 500
// too (it carries no fault of the service).
TEST(HTTPReqRespProxy, AnHTTPSTunnelRefusedOtherwiseEndsWithTheProxysStatus)
{
    for (const auto& [status, reason] : {std::pair{502, "Bad Gateway"}, std::pair{500, "Internal Server Error"}}) {
        SCOPED_TRACE(status);
        TestHttpServer proxy;
        // Status and reason are copied into the handler, which does not depend on the loop's
        // bindings that way.
        proxy.SetHandler([status = status, reason = reason](const HttpRequest&) {
            return support::MakeResponse(status, reason, {{"Content-Type", "text/html"}}, "<html>\x1b[31m</html>");
        });
        THTTPReqResp transport;
        transport.SetURL("https://127.0.0.1:9/soap/ITorvexa");
        transport.Proxy = proxy.Url("");
        transport.NoProxy = "";
        std::string response;
        try {
            transport.Execute(Envelope, response);
            FAIL() << "no error";
        } catch (const soap::ESOAPHTTPException& e) {
            // The whole message is compared, so neither the proxy's HTML nor the escape character
            // in it may get into the text.
            EXPECT_EQ(e.Message(), std::string(reason) + " (" + std::to_string(status) +
                                       ") - 'https://127.0.0.1:9/soap/ITorvexa'");
            EXPECT_EQ(e.StatusCode, status);
        }
        // Unlike a tunnel that opened and then broke, where the status stays 0, the refusal is
        // itself the answer that ended the call.
        EXPECT_EQ(transport.LastCall().Status, status);
    }
}

} // namespace
