// The credential prompt: asked on 401 (server) or 407 (proxy); given
// credentials send the same request again, a cancelled prompt aborts the call.
#include "soap/CredentialPrompt.h"
#include "soap/Exceptions.h"
#include "soap/HTTPReqResp.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using soap::TCredentialRequest;
using soap::TCredentials;
using soap::THTTPReqResp;
using support::HttpRequest;
using support::MakeResponse;
using support::SoapResponse;
using support::TestHttpServer;

constexpr char Envelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";

// Records what the prompt was asked and answers from a script.
struct ScriptedPrompt {
    explicit ScriptedPrompt(std::vector<std::optional<TCredentials>> script) : answers(std::move(script)) {}

    std::vector<std::optional<TCredentials>> answers;
    std::vector<TCredentialRequest> asked;

    soap::TCredentialPrompt Function()
    {
        return [this](const TCredentialRequest& request) -> std::optional<TCredentials> {
            asked.push_back(request);
            if (asked.size() > answers.size())
                return std::nullopt;
            return answers[asked.size() - 1];
        };
    }
};

class HTTPReqRespCredentials : public testing::Test {
protected:
    void SetUp() override
    {
        server.SetHandler([](const HttpRequest& r) {
            if (r.Header("Authorization") == "Basic YWxpY2U6d29uZGVy") // alice:wonder
                return SoapResponse("<ok/>");
            return MakeResponse(401, "Unauthorized",
                                {{"WWW-Authenticate", "Basic realm=\"torvexa\""}, {"Content-Type", "text/html"}},
                                "<html>login</html>");
        });
        transport.SetURL(server.Url("/soap/ITorvexa"));
    }
    void TearDown() override { soap::SetCredentialPrompt({}); }

    TestHttpServer server;
    THTTPReqResp transport;
};

TEST_F(HTTPReqRespCredentials, SendsTheSameRequestAgainWithTheGivenCredentials)
{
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
        EXPECT_EQ(response, "<ok/><ok/>");
        EXPECT_EQ(prompt.asked.size(), 1u);
    }
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().Header("Authorization"), std::nullopt);
    for (const auto& r : requests)
        EXPECT_EQ(r.Body.size() == 40 ? r.Body : r.Body.substr(0, 40), std::string(40, 'b'));
}

TEST_F(HTTPReqRespCredentials, CancellingThePromptAbortsTheCall)
{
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
    EXPECT_TRUE(server.WaitForConnectionsClosed(server.ConnectionsAccepted()));
}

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
    transport.Execute(Envelope, response);
    EXPECT_EQ(processWide.asked.size(), 1u);

    THTTPReqResp other;
    other.SetURL(server.Url("/soap/ITorvexa"));
    other.CredentialPrompt = own.Function();
    other.Execute(Envelope, response);
    EXPECT_EQ(own.asked.size(), 1u);
    EXPECT_EQ(processWide.asked.size(), 1u);
}

// A proxy from the environment that wants credentials itself.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) { setenv("http_proxy", proxy.c_str(), 1); }
    ~ProxyEnvironment() { unsetenv("http_proxy"); }
};

TEST_F(HTTPReqRespCredentials, AProxyAskingForCredentialsIsAnsweredToo)
{
    TestHttpServer proxy;
    proxy.SetHandler([](const HttpRequest& r) {
        if (r.Header("Proxy-Authorization") == "Basic cHJveHl1c2VyOnByb3h5cGFzcw==") // proxyuser:proxypass
            return SoapResponse("<via-proxy/>");
        return MakeResponse(407, "Proxy Authentication Required",
                            {{"Proxy-Authenticate", "Basic realm=\"proxy\""}, {"Content-Type", "text/html"}}, "");
    });
    ProxyEnvironment environment(proxy.Url(""));
    ScriptedPrompt prompt({TCredentials{"proxyuser", "proxypass"}});
    transport.SetURL("http://torvexa-service.invalid/soap/ITorvexa");
    transport.CredentialPrompt = prompt.Function();
    std::string response;
    transport.Execute(Envelope, response);
    EXPECT_EQ(response, "<via-proxy/>");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.asked[0].Proxy);
    EXPECT_EQ(prompt.asked[0].URL, "http://torvexa-service.invalid/soap/ITorvexa");
    EXPECT_EQ(proxy.Requests().back().Target, "http://torvexa-service.invalid/soap/ITorvexa");
}

} // namespace
