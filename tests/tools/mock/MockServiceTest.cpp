// The mock service with the binding's own proxy as its client.
// CTest label: net
#include "tests/tools/mock/RunningMock.h"
#include "tests/tools/ToolPaths.h"

#include "binding/GetITorvexa.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/proxy/HTTPRIO.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/wsdl/WSDLReader.h"
#include "tests/support/TestCertificates.h"
#include "tools/cli/MessageJson.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace ITorvexa1;
using tools_test::RunningMock;

// Mock options changed by `change`.
template <class F>
tools::TMockOptions Options(F change)
{
    // The options start from their defaults, so a test states just the setting it varies. Taking
    // the function as a template parameter lets tests pass lambdas with an auto& parameter.
    tools::TMockOptions options;
    change(options);
    return options;
}

// The fixture holds no state of its own. Tests start their own RunningMock, so options and log
// entries of one test cannot reach another. SetUp runs before each test, so InitITorvexa1 must
// bear being called repeatedly in one process.
class MockService : public ::testing::Test {
protected:
    void SetUp() override { InitITorvexa1(); }

    // Builds a new proxy and transport on each call, using the service address rather than the
    // WSDL. The CA file is set on the transport before the factory receives it. Callers of a plain
    // HTTP mock leave it out.
    static std::shared_ptr<ITorvexa> Direct(const RunningMock& mock, const std::string& caFile = {})
    {
        auto rio = soap::THTTPRIO::Create();
        rio->HTTPWebNode().CAFile = caFile;
        return GetITorvexa(false, mock.Address() + "/soap/ITorvexa", rio);
    }

    static std::unique_ptr<ImpExpInterface> ExampleJob()
    {
        auto object = tools::ReadMessageJson(support::ReadFile(tools_test::ExampleJob()), ImpExpInterface::StaticType());
        // The cast is unchecked: it relies on ReadMessageJson building the class named by the
        // StaticType argument. Release hands the object to the new pointer, so it keeps exactly
        // one owner.
        return std::unique_ptr<ImpExpInterface>(static_cast<ImpExpInterface*>(object.release()));
    }
};

TEST_F(MockService, ServiceTestAnswersTheConfiguredCodeUnchanged)
{
    // The code " 00 " shows that the surrounding spaces belong to the value and must survive the
    // trip through XML in both directions.
    for (const std::string code : {"00", "10", "11", "01", " 00 ", ""}) {
        SCOPED_TRACE("code '" + code + "'");
        RunningMock mock(Options([&](auto& o) { o.Code = code; }));
        EXPECT_EQ(Direct(mock)->ServiceTest(), code);
    }
}

TEST_F(MockService, ImpExpInterfaceEchoesTheRequestIdAndReportsInvoicesWithoutNumberAndLinesNumberedZero)
{
    RunningMock mock;
    const auto job = ExampleJob();
    const auto response = Direct(mock)->osImpExpInterface(job.get());
    ASSERT_NE(response, nullptr);
    // The tool prints the same JSON with a final line break.
    EXPECT_EQ(tools::WriteMessageJson(response.get()) + "\n", tools_test::ExampleResponseJson());
}

TEST_F(MockService, ImpExpInterfaceChecksEveryInvoiceAndLineAndPassesOverEmptySlots)
{
    RunningMock mock;
    ImpExpInterface job;
    job.set_webServiceReqId("7");
    // A null slot yields no error but still takes up an index, so the next invoice is reported as
    // invoice[1].
    job.get_invoice().Append(nullptr);
    invoice* numbered = job.get_invoice().Add();
    numbered->set_invoiceNo("F-2");
    numbered->get_invoiceLine().Add()->set_lineNo(0);
    numbered->get_invoiceLine().Append(nullptr);
    numbered->get_invoiceLine().Add()->set_lineNo(3);
    // A line whose lineNo was never set counts as zero. With the null slot at index 1 counted,
    // this one is invoiceLine[3].
    numbered->get_invoiceLine().Add();
    invoice* unnumbered = job.get_invoice().Add();
    // The line number 1 is valid, so this invoice gives a single error, for its missing invoiceNo.
    unnumbered->get_invoiceLine().Add()->set_lineNo(1);

    const auto response = Direct(mock)->osImpExpInterface(&job);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->get_webServiceReqId(), "7");
    // The result stays "00" although errors are listed: findings about the content do not change
    // the result code.
    EXPECT_EQ(response->get_result(), "00");
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < response->get_errors().Length(); ++i)
        errors.push_back(response->get_errors()[i]->get_errorCode() + " " +
                         response->get_errors()[i]->get_errorDescription());
    // The order matters too: errors follow the request, with the lines of invoice[1] before
    // invoice[2].
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "E102 Fatura kalemi numarası (lineNo) 0: invoice[1].invoiceLine[0]",
                          "E102 Fatura kalemi numarası (lineNo) 0: invoice[1].invoiceLine[3]",
                          "E101 Fatura numarası (invoiceNo) boş: invoice[2]",
                      }));

    ImpExpInterface empty;
    const auto clean = Direct(mock)->osImpExpInterface(&empty);
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(clean->get_webServiceReqId(), "");
    EXPECT_TRUE(clean->get_errors().Empty());
}

TEST_F(MockService, ImpExpInterfaceListsAThousandErrorsThenCountsTheRest)
{
    struct Case {
        std::size_t Invoices; // each without a number: one error each
        std::size_t Entries;
        std::string Last;
    };
    // The cases sit on both sides of the limit. 1000 errors fit without a summary; 1001 give 1000
    // entries plus an E199 that counts 1 more; 2500 also give 1001 entries, and E199 counts 2500 -
    // 1000 = 1500.
    const Case cases[] = {
        {1000, 1000, "E101 Fatura numarası (invoiceNo) boş: invoice[999]"},
        {1001, 1001, "E199 1 hata daha var; yalnızca ilk 1000 hata listelendi"},
        {2500, 1001, "E199 1500 hata daha var; yalnızca ilk 1000 hata listelendi"},
    };
    RunningMock mock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Invoices);
        ImpExpInterface job;
        for (std::size_t i = 0; i < c.Invoices; ++i)
            job.get_invoice().Add();
        const auto response = Direct(mock)->osImpExpInterface(&job);
        ASSERT_NE(response, nullptr);
        const auto& errors = response->get_errors();
        // This must stop the test on a mismatch, because the checks below index entries 999 and
        // Entries - 1.
        ASSERT_EQ(errors.Length(), c.Entries);
        // Entry 999 is the last ordinary error in every case, so the summary is added after it and
        // does not replace it.
        EXPECT_EQ(errors[999]->get_errorDescription(), "Fatura numarası (invoiceNo) boş: invoice[999]");
        EXPECT_EQ(errors[c.Entries - 1]->get_errorCode() + " " + errors[c.Entries - 1]->get_errorDescription(), c.Last);
        // The log counts every error found.
        EXPECT_NE(mock.Log().back().find(" errors=" + std::to_string(c.Invoices)), std::string::npos)
            << mock.Log().back();
    }
}

TEST_F(MockService, FaultOptionAnswersEverySOAPRequestWithAServerFault)
{
    RunningMock mock(Options([](auto& o) { o.Fault = "Servis bakımda & <kapalı>"; }));
    for (int operation = 0; operation < 2; ++operation) {
        SCOPED_TRACE(operation);
        try {
            const auto proxy = Direct(mock);
            ImpExpInterface job;
            operation == 0 ? (void)proxy->ServiceTest() : (void)proxy->osImpExpInterface(&job);
            ADD_FAILURE() << "no fault";
        } catch (const soap::ERemotableException& e) {
            EXPECT_EQ(e.Message(), "Servis bakımda & <kapalı>");
            EXPECT_EQ(e.FaultCode, "SOAP-ENV:Server");
            // About the Body, so with a detail element (SOAP 1.1, 4.4).
            EXPECT_EQ(e.FaultDetail, "<detail/>");
        }
    }
}

TEST_F(MockService, StatusOptionAnswersWithThatStatusAndAnHTMLPage)
{
    // StatusCode is the value expected in the exception, not the one sent. 404 and 503 are
    // reported as HTTP errors, while 500 and 200 go on to the content type check and leave it at
    // 0. SOAP 1.1 sends its faults with status 500, so a client has to look at such a body.
    struct Case {
        int Status;
        std::string Message; // %s: the endpoint
        int StatusCode;
    };
    const Case cases[] = {
        {404, "Not Found (404) - '%s'", 404},
        {503, "Service Unavailable (503) - '%s'", 503},
        {500, "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"", 0},
        {200, "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        RunningMock mock(Options([&](auto& o) {
            // Both options are set to show that Status wins over Fault: a fault would arrive as
            // ERemotableException, which the handler below does not catch.
            o.Status = c.Status;
            o.Fault = "not used";
        }));
        const std::string endpoint = mock.Address() + "/soap/ITorvexa";
        std::string expected = c.Message;
        // The endpoint holds the mock's port, known only once it runs, so it is filled in here.
        // Messages without %s stay as they are.
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, endpoint);
        try {
            Direct(mock)->ServiceTest();
            ADD_FAILURE() << "no error";
        } catch (const soap::ESOAPHTTPException& e) {
            EXPECT_EQ(e.Message(), expected);
            EXPECT_EQ(e.StatusCode, c.StatusCode);
        }
    }
}

TEST_F(MockService, DelayOptionHoldsEveryAnswerBack)
{
    RunningMock mock(Options([](auto& o) { o.Delay = std::chrono::milliseconds(200); }));
    // The clock starts once the mock is up, so its start-up time does not count towards the delay.
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Direct(mock)->ServiceTest(), "00");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

TEST_F(MockService, WSDLNamesTheMocksOwnEndpointActionsAndNamespace)
{
    RunningMock mock;
    // The WSDL is fetched as raw bytes so that it can be both parsed by the reader and searched as
    // text for its schema declarations.
    soap::THTTPReqResp transport;
    transport.SetURL(mock.Address() + "/wsdl/ITorvexa");
    std::string bytes;
    transport.Get(bytes);
    const soap::TSOAPDocument document(bytes);
    const soap::TWSDLReader wsdl(document);
    EXPECT_EQ(wsdl.SoapAddress(defSvc, defPrt), mock.Address() + "/soap/ITorvexa");
    for (const char* operation : {"ServiceTest", "osImpExpInterface"}) {
        SCOPED_TRACE(operation);
        // The action is the namespace, a "#" and the operation, as in
        // "urn:TorvexaIntf-ITorvexa#ServiceTest".
        EXPECT_EQ(wsdl.SoapAction(defSvc, defPrt, operation), std::string("urn:TorvexaIntf-ITorvexa#") + operation);
        EXPECT_EQ(wsdl.BodyNamespace(defSvc, defPrt, operation), "urn:TorvexaIntf-ITorvexa");
    }
    EXPECT_NE(bytes.find("<xs:complexType name=\"invoiceLine\">"), std::string::npos);
    EXPECT_NE(bytes.find("<xs:element name=\"unit\" type=\"xs:string\"/>"), std::string::npos);
}

TEST_F(MockService, WSDLModeOfTheFactoryCallsTheMockThroughItsWSDL)
{
    RunningMock mock(Options([](auto& o) { o.Code = "11"; }));
    const auto proxy = GetITorvexa(true, mock.Address() + "/wsdl/ITorvexa");
    EXPECT_EQ(proxy->ServiceTest(), "11");
    const auto job = ExampleJob();
    const auto response = proxy->osImpExpInterface(job.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->get_errors().Length(), 2u);
    const auto log = mock.Log();
    // Three entries mean one WSDL download followed by the two calls: the second call reuses what
    // the first one learned. The size is asserted before the entries are indexed.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("\"GET /wsdl/ITorvexa HTTP/1.1\" 200"), std::string::npos);
    EXPECT_NE(log[1].find("ServiceTest code 11"), std::string::npos);
}

TEST_F(MockService, ServesHTTPSWithItsCertificate)
{
    const auto& certificates = support::TestCertificates::Get();
    RunningMock mock({}, certificates.Server().CertFile, certificates.Server().KeyFile);
    EXPECT_EQ(mock.Address().substr(0, 8), "https://");
    EXPECT_EQ(Direct(mock, certificates.CAFile())->ServiceTest(), "00");

    // In WSDL mode both the description and the service are reached over HTTPS, so the CA file set
    // on this one transport has to serve for both.
    auto rio = soap::THTTPRIO::Create();
    rio->HTTPWebNode().CAFile = certificates.CAFile();
    EXPECT_EQ(GetITorvexa(true, mock.Address() + "/wsdl/ITorvexa", rio)->ServiceTest(), "00");

    // A client that does not trust the test authority leaves; the mock logs it and goes on.
    EXPECT_THROW(Direct(mock)->ServiceTest(), soap::ESOAPHTTPException);
    EXPECT_EQ(Direct(mock, certificates.CAFile())->ServiceTest(), "00");
}

} // namespace
