// The proxy and the factory against a real loopback server: direct and WSDL
// mode, the cast, ownership of the proxy, multipart answers.
// CTest label: net
#include "binding/GetITorvexa.h"
#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/InvRegistry.h"
#include "tests/support/SoapAnswers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using ITorvexa1::GetITorvexa;
using ITorvexa1::ITorvexa;
using support::ServiceTestAnswer;
using support::SoapResponse;
using support::TestHttpServer;
using testing::HasSubstr;

// A WSDL 1.1 document of the service whose port points at `address`; the
// binding gives ServiceTest `serviceTestAction` (none when empty) and the
// operation's body the namespace `bodyNamespace`.
std::string Wsdl(const std::string& address, const std::string& serviceTestAction = "urn:custom#ServiceTest",
                 const std::string& bodyNamespace = "urn:from-wsdl")
{
    // The attribute carries its own leading blank, so an empty action removes it entirely instead
    // of leaving soapAction="". An empty body namespace, in contrast, still writes namespace="".
    const std::string action = serviceTestAction.empty() ? "" : " soapAction=\"" + serviceTestAction + "\"";
    // Describes ServiceTest alone, without osImpExpInterface. The arguments are inserted as they
    // are, without XML escaping, so they must not contain quotes, ampersands or angle brackets.
    return "<?xml version=\"1.0\"?>"
           "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "xmlns:tns=\"urn:TorvexaIntf\" targetNamespace=\"urn:TorvexaIntf\" name=\"ITorvexaservice\">"
           "<message name=\"ServiceTest0Request\"/><message name=\"ServiceTest0Response\"/>"
           "<portType name=\"ITorvexa\"><operation name=\"ServiceTest\"><input message=\"tns:ServiceTest0Request\"/>"
           "<output message=\"tns:ServiceTest0Response\"/></operation></portType>"
           "<binding name=\"ITorvexabinding\" type=\"tns:ITorvexa\">"
           "<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
           "<operation name=\"ServiceTest\"><soap:operation" + action + " style=\"rpc\"/>"
           "<input><soap:body use=\"encoded\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" namespace=\"" +
           bodyNamespace + "\"/></input><output><soap:body use=\"encoded\"/></output></operation></binding>"
           "<service name=\"ITorvexaservice\"><port name=\"ITorvexaPort\" binding=\"tns:ITorvexabinding\">"
           "<soap:address location=\"" + address + "\"/></port></service></definitions>";
}

// Every test gets a new fixture object and with it a server whose queue, request list and
// connection count start fresh.
class Proxy : public testing::Test {
protected:
    // Runs once before the first test of a suite. WsdlMode inherits it, so the interface is
    // registered even when only that suite is run.
    static void SetUpTestSuite() { ITorvexa1::InitITorvexa1(); }
    TestHttpServer server;
};

TEST_F(Proxy, ServiceTestPostsTheRequestAndReturnsTheCode)
{
    // The answer is queued before the call, because the call waits for its response.
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    EXPECT_EQ(GetITorvexa(false, server.Url("/soap/ITorvexa"))->ServiceTest(), "00");
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.Target, "/soap/ITorvexa");
    EXPECT_EQ(request.Header("SOAPAction"), "\"urn:TorvexaIntf-ITorvexa#ServiceTest\"");
    // The body is compared byte for byte with the stored request. Binary mode keeps line ends from
    // being translated while reading.
    std::ifstream golden(std::string(TORVEXA_TEST_DATA) + "/ServiceTestRequest.xml", std::ios::binary);
    EXPECT_EQ(request.Body, std::string(std::istreambuf_iterator<char>(golden), {}));
}

TEST_F(Proxy, OsImpExpInterfaceReturnsANewResponseObject)
{
    // The return element holds only href="#1"; the object itself follows as a sibling with id="1".
    // The proxy has to follow that reference to fill the response.
    server.Enqueue(SoapResponse(
        support::SoapEnvelope(
        "<NS1:osImpExpInterfaceResponse xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\"><return href=\"#1\"/>"
        "</NS1:osImpExpInterfaceResponse><NS2:ImpExpInterface_Res id=\"1\" xmlns:NS2=\"urn:TorvexaIntf\">"
        "<webServiceReqId>42</webServiceReqId><result>00</result><errors/></NS2:ImpExpInterface_Res>")));
    ITorvexa1::ImpExpInterface job;
    job.set_webServiceReqId("42");
    // The proxy is a temporary that is gone after this statement. The response belongs to the
    // caller and is still read below.
    const auto answer = GetITorvexa(false, server.Url("/soap/ITorvexa"))->osImpExpInterface(&job);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->get_webServiceReqId(), "42");
    EXPECT_EQ(answer->get_result(), "00");
    EXPECT_EQ(server.OnlyRequest().Header("SOAPAction"), "\"urn:TorvexaIntf-ITorvexa#osImpExpInterface\"");
}

TEST_F(Proxy, ReadsTheFirstPartOfAMultipartAnswerAndRefusesOneCutShort)
{
    // The pieces are joined differently in each case. An answer counts as complete only with the
    // closing "--MIME-b1--"; the line break after it may be missing, as in "one part". In "cut
    // after the first part" the code 10 has arrived in full, yet the answer is refused because the
    // closing boundary is absent.
    const std::string first = "--MIME-b1\r\nContent-Type: text/xml\r\n\r\n" + ServiceTestAnswer("10");
    const std::string attachment = "\r\n--MIME-b1\r\nContent-Type: application/octet-stream\r\n\r\nattachment";
    const std::string truncated = "Multipart response truncated: no closing boundary \"--MIME-b1--\" after its parts";
    struct Case {
        const char* Name;
        std::string Body;
        std::string Expected; // the code, or the error's message
    };
    const Case cases[] = {
        {"with an attachment", first + attachment + "\r\n--MIME-b1--\r\n", "10"},
        {"one part", first + "\r\n--MIME-b1--", "10"},
        {"cut in the first part", first.substr(0, first.size() - 20), truncated},
        {"cut after the first part", first + "\r\n--MIME-b1\r\n", truncated},
        {"cut in the attachment", first + attachment, truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Enqueue(support::MakeResponse(
            200, "OK", {{"Content-Type", "multipart/related; type=\"text/xml\"; boundary=\"MIME-b1\""}}, c.Body));
        // Holds either the returned code or the error's message, so one comparison serves both
        // outcomes. A cut answer that was accepted would show up as "10" instead of the message.
        std::string got;
        try {
            got = GetITorvexa(false, server.Url("/soap/ITorvexa"))->ServiceTest();
        } catch (const soap::ESOAPHTTPException& e) {
            got = e.Message();
        }
        EXPECT_EQ(got, c.Expected);
    }
}

TEST_F(Proxy, TwoCallsOnOneProxyShareItsConnection)
{
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    server.Enqueue(SoapResponse(ServiceTestAnswer("11")));
    // The proxy is kept in a variable for both calls. A new proxy per call would not show whether
    // one proxy reuses its connection.
    const auto proxy = GetITorvexa(false, server.Url("/soap/ITorvexa"));
    EXPECT_EQ(proxy->ServiceTest(), "00");
    EXPECT_EQ(proxy->ServiceTest(), "11");
    EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST_F(Proxy, ReleasingTheLastReferenceDestroysTheProxyAndClosesItsConnection)
{
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    auto rio = soap::THTTPRIO::Create();
    // The weak reference watches the object without keeping it alive, and has to be taken before
    // rio is moved away.
    std::weak_ptr<soap::THTTPRIO> watch = rio;
    // Moving rio hands over the test's own reference, so from here on the returned interface alone
    // keeps the object alive.
    auto proxy = GetITorvexa(false, server.Url("/soap/ITorvexa"), std::move(rio));
    proxy->ServiceTest();
    EXPECT_FALSE(watch.expired());
    proxy.reset();
    EXPECT_TRUE(watch.expired());
    // The server notices the closed connection on its own side and in its own time, so the test
    // waits for it instead of looking once.
    EXPECT_TRUE(server.WaitForConnectionsClosed(1));
}

TEST_F(Proxy, FactoryDefaultsAndModes)
{
    // The same object is configured three times while the test keeps a reference to inspect it.
    // The returned interfaces are dropped at once, which does not affect it.
    auto rio = soap::THTTPRIO::Create();
    GetITorvexa(false, "", rio);
    EXPECT_EQ(rio->URL(), ITorvexa1::defURL);

    // An empty address selects the default of the chosen mode. Changing to WSDL mode must also
    // clear the URL left by the direct call before.
    GetITorvexa(true, "", rio);
    EXPECT_EQ(rio->WSDLLocation(), ITorvexa1::defWSDL);
    EXPECT_EQ(rio->URL(), "");
    EXPECT_EQ(rio->Service(), ITorvexa1::defSvc);
    EXPECT_EQ(rio->Port(), ITorvexa1::defPrt);

    // Going back to direct mode must clear the WSDL location and the service name in the same way.
    GetITorvexa(false, "http://example.invalid/soap/ITorvexa", rio);
    EXPECT_EQ(rio->WSDLLocation(), "");
    EXPECT_EQ(rio->Service(), "");
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(Proxy, InvalidEndpointsAreRejectedByTheFactory)
{
    // A path without a scheme, a host and port without a scheme, and a scheme that is not
    // supported.
    for (const std::string url : {"/soap/ITorvexa", "localhost:8080/soap/ITorvexa", "ftp://localhost/soap/ITorvexa"}) {
        SCOPED_TRACE(url);
        try {
            // The factory itself must throw, before any method is called. ADD_FAILURE does not
            // leave the test, so the remaining addresses are still tried.
            GetITorvexa(false, url);
            ADD_FAILURE() << "no exception";
        } catch (const soap::ESOAPHTTPException& e) {
            EXPECT_EQ(e.Message(), "Invalid url '" + url + "' - only supports 'http' and 'https' schemes");
        }
    }
}

// An interface of its own, to bind a proxy to something other than ITorvexa.
class IOther : public soap::IInvokable {
public:
    // A local static gives the description one lasting address for the registry to refer to. The
    // method list is empty, and the call table ignores the invoker because there is nothing to
    // forward.
    static const soap::TIntfMetaData& MetaData()
    {
        static const soap::TIntfMetaData meta{
            "IOther", "{3B4A7C2E-0000-4000-8000-000000000001}", {},
            [](soap::TInvoker&) -> std::unique_ptr<soap::IInvokable> { return std::make_unique<IOther>(); }};
        return meta;
    }
};

TEST_F(Proxy, ACallersProxyWhoseCastFailsIsNotDestroyed)
{
    soap::InvRegistry().RegisterInterface(IOther::MetaData(), "urn:other", "", "", "");
    auto rio = soap::THTTPRIO::Create();
    // Binds the proxy to IOther first, so that the factory's request for ITorvexa below has to
    // fail.
    ASSERT_NE(rio->As<IOther>(), nullptr);
    try {
        GetITorvexa(false, server.Url("/soap/ITorvexa"), rio);
        ADD_FAILURE() << "no exception";
    } catch (const soap::EIntfCastError& e) {
        EXPECT_EQ(e.Message(), "Interface not supported");
    }
    // The test is again the sole owner: the failed factory call neither destroyed the proxy nor
    // kept a reference to it.
    EXPECT_EQ(rio.use_count(), 1);
    // The address was not stored either, so a failed cast leaves the caller's proxy unconfigured.
    EXPECT_EQ(rio->URL(), "");
}

TEST_F(Proxy, TwoFactoryCallsGiveIndependentProxies)
{
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    auto first = GetITorvexa(false, server.Url("/soap/ITorvexa"));
    auto second = GetITorvexa(false, server.Url("/soap/ITorvexa"));
    EXPECT_NE(first.get(), second.get());
    // Releasing the first proxy before the second is used shows that they share nothing the second
    // one needs.
    first.reset();
    EXPECT_EQ(second->ServiceTest(), "00");
}

// Adds nothing to Proxy; the separate name groups the WSDL tests in a suite of their own.
class WsdlMode : public Proxy {};

TEST_F(WsdlMode, TakesEndpointActionAndNamespaceFromTheDocumentLoadedOnce)
{
    const std::string wsdl = Wsdl(server.Url("/custom/endpoint"));
    // One handler serves both roles: GET fetches the document and other methods are treated as
    // calls. It borrows wsdl, which therefore has to live until the last call is done.
    server.SetHandler([&](const support::HttpRequest& r) {
        return SoapResponse(r.Method == "GET" ? wsdl : ServiceTestAnswer("00"));
    });
    const auto proxy = GetITorvexa(true, server.Url("/wsdl/ITorvexa"));
    // Creating the proxy sends nothing. The document is loaded with the first call.
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(proxy->ServiceTest(), "00");
    EXPECT_EQ(proxy->ServiceTest(), "00");
    const auto requests = server.Requests();
    // One GET for the document and one POST for each of the two calls; a second load would make it
    // four.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[1].Target, "/custom/endpoint");
    EXPECT_EQ(requests[1].Header("SOAPAction"), "\"urn:custom#ServiceTest\"");
    EXPECT_THAT(requests[1].Body, HasSubstr("xmlns:NS1=\"urn:from-wsdl\""));
    EXPECT_EQ(requests[2].Method, "POST");
}

TEST_F(WsdlMode, ReadsALocalFileAndFallsBackToTheRegisteredAction)
{
    support::TempDir dir;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the proxy reads it. The action is left out of the document and the namespace is
    // empty, so both must come from the registration.
    std::ofstream(dir.File("service.wsdl")) << Wsdl(server.Url("/soap/ITorvexa"), "", "");
    server.Enqueue(SoapResponse(ServiceTestAnswer("00")));
    EXPECT_EQ(GetITorvexa(true, dir.File("service.wsdl").string())->ServiceTest(), "00");
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.Header("SOAPAction"), "\"urn:TorvexaIntf-ITorvexa#ServiceTest\"");
    EXPECT_THAT(request.Body, HasSubstr("xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\""));
}

TEST_F(WsdlMode, FailuresNameTheLocationAndALoadIsTriedAgain)
{
    support::TempDir dir;
    // Opening the stream is what creates the file; nothing is written, so it exists with no
    // content.
    std::ofstream(dir.File("empty.wsdl")).flush();
    const std::string missing = dir.File("missing.wsdl").string();
    const std::string empty = dir.File("empty.wsdl").string();
    const std::string noPort = server.Url("/wsdl/noport");
    const std::string ftpPort = server.Url("/wsdl/ftp");
    // This document loads without error but has an empty address, so the failure comes when the
    // endpoint is looked up. The next one has an address and fails at the check of its scheme.
    server.ServeDocument("/wsdl/noport", "text/xml", Wsdl(""));
    server.ServeDocument("/wsdl/ftp", "text/xml", Wsdl("ftp://host/soap"));
    struct Case {
        std::string location;
        std::string message;
    };
    const Case cases[] = {
        {empty, "Unable to load WSDL File/Location: " + empty + ".  Error [Empty document]"},
        {missing, "Unable to load WSDL File/Location: " + missing + ".  Error [Cannot open file \"" + missing +
                      "\". No such file or directory]"},
        {server.Url("/wsdl/absent"), "Unable to load WSDL File/Location: " + server.Url("/wsdl/absent") +
                                         ".  Error [Not Found (404) - '" + server.Url("/wsdl/absent") + "']"},
        {noPort, "Unable to retrieve the URL endpoint for Service/Port 'ITorvexaservice'/'ITorvexaPort' from WSDL '" +
                     noPort + "'"},
        {ftpPort, "Invalid url 'ftp://host/soap' - only supports 'http' and 'https' schemes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // A bad location does not show here, since nothing is loaded yet; the errors belong to the
        // calls below.
        const auto proxy = GetITorvexa(true, c.location);
        // Two calls on the same proxy must fail with the same message, so the first failure may
        // not leave a half-loaded state behind.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                proxy->ServiceTest();
                ADD_FAILURE() << "no exception";
            } catch (const soap::Exception& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
    // The failed loads were tried again at the second call.
    int absentFetches = 0;
    // The comparison adds 1 for a match and 0 otherwise. Two attempts on the absent document must
    // give two fetches, which shows that a failed load is not remembered.
    for (const auto& r : server.Requests())
        absentFetches += r.Target == "/wsdl/absent";
    EXPECT_EQ(absentFetches, 2);
}

} // namespace
