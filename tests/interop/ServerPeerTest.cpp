// `torvexa servicetest` and `torvexa send` answered by other stacks' servers:
// PHP's SoapServer in WSDL mode (the mock's document, from our WSDL writer),
// SOAP::Lite's daemon, gSOAP's standalone server made from that document,
// Axis's SimpleAxisServer with the service WSDL2Java made from it and an
// .asmx service with the types of the .NET proxy made from it, under a host
// of the peer's own, each answering in the forms it writes by itself.
// Checked by what the server decoded and by what torvexa prints.
#include "Peers.h"

#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using interop_test::TServerSetup;
using interop_test::TStack;
using nlohmann::json;

const std::string Passed = "Test metodu çağrılıyor.\nİŞLEM Sonuç: 00- Başarılı\n";
const std::string Turkish = "Ağ bağlantısı & <hata>";

struct ServerCase {
    const char* Name;
    TStack Stack;
    TServerSetup Setup;
    // true: `torvexa send` with tools/examples/job.json; false: `torvexa
    // servicetest`.
    bool Send;
    int ExitStatus;
    // servicetest: what torvexa prints; send: the errorDescription of the
    // one error in the JSON it prints (of both, with Setup.SharedError).
    std::string Out;
    // A part of the answer in torvexa's trace.
    std::string Exchange = {};
};

const ServerCase ServerCases[] = {
    {"PHPServiceTest", TStack::PHP, {}, false, 0, Passed},
    {"SOAPLiteServiceTest", TStack::SOAPLite, {}, false, 0, Passed},
    {"PHPSendExampleJob", TStack::PHP, {Turkish}, true, 0, Turkish},
    {"SOAPLiteSendExampleJob", TStack::SOAPLite, {"E900 description"}, true, 0, "E900 description"},
    // SOAP::Lite sends a string holding a non-ASCII letter as
    // xsd:base64Binary: torvexa prints the decoded text.
    {"SOAPLiteBase64ErrorDescription", TStack::SOAPLite, {Turkish}, true, 0, Turkish},
    {"GSOAPServiceTest", TStack::GSOAP, {}, false, 0, Passed},
    {"GSOAPSendExampleJob", TStack::GSOAP, {Turkish}, true, 0, Turkish},
    // gSOAP writes the one error held by two slots once, as a target both
    // refer to: torvexa prints it in both.
    {"GSOAPSharedErrorTarget", TStack::GSOAP, {.Description = Turkish, .SharedError = true}, true, 0, Turkish},
    {"GSOAPChunkedAnswer", TStack::GSOAP, {.Description = Turkish, .Chunked = true}, true, 0, Turkish},
    // The shared target in gSOAP's other layouts: its namespaces declared on
    // the array and on the target itself; blanks between all elements.
    {"GSOAPCanonicalSharedErrorTarget", TStack::GSOAP,
     {.Description = Turkish, .SharedError = true, .XmlMode = "canonical"}, true, 0, Turkish},
    {"GSOAPIndentedSharedErrorTarget", TStack::GSOAP, {.Description = Turkish, .SharedError = true, .XmlMode = "indent"},
     true, 0, Turkish},
    // gSOAP's fault (SOAP-ENV:Client, with a detail): the call ends with its
    // faultstring.
    {"GSOAPFaultEndsTheCall", TStack::GSOAP, {.Fault = Turkish}, false, 2,
     "Test metodu çağrılıyor.\n"
     "HATA: " + Turkish + "\n"
     "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n"},
    // SoapServer writes a header entry with the prefixed
    // SOAP-ENV:mustUnderstand="1": the call ends as for the unprefixed form.
    {"PHPMandatoryHeaderEndsTheCall", TStack::PHP, {.MandatoryHeader = true}, false, 2,
     "Test metodu çağrılıyor.\n"
     "HATA: Soap header Session with attribute 'mustUnderstand' set to true was not handled\n"
     "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n"},
    // Axis answers over HTTP/1.0 without a Content-Length, the connection
    // closed after the body.
    {"AxisServiceTest", TStack::Axis, {}, false, 0, Passed, "< HTTP/1.0 200 OK"},
    // Each struct a multiRef after the answer's element (soapenc:root="0").
    {"AxisSendExampleJob", TStack::Axis, {"E900 description"}, true, 0, "E900 description", "soapenc:root=\"0\""},
    // Axis writes each letter beyond ASCII as a character reference.
    {"AxisTurkishErrorDescription", TStack::Axis, {Turkish}, true, 0, Turkish,
     "A&#x11F; ba&#x11F;lant&#x131;s&#x131; &amp; &lt;hata&gt;"},
    // The one error held by two slots: both refer to one multiRef.
    {"AxisSharedErrorMultiRef", TStack::Axis, {.SharedError = true}, true, 0, "E900 description",
     "<errors href=\"#id1\"/><errors href=\"#id1\"/>"},
    // Axis's soapenv:Client fault: its own detail entries (stackTrace,
    // hostname) before the peer's; the call ends with the faultstring.
    {"AxisFaultEndsTheCall", TStack::Axis, {.Fault = Turkish}, false, 2,
     "Test metodu çağrılıyor.\n"
     "HATA: " + Turkish + "\n"
     "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n",
     "<reason>A&#x11F; ba&#x11F;lant&#x131;s&#x131; &amp; &lt;hata&gt;</reason></detail>"},
    // Axis writes the header entry for the next node (soapenv:actor), which
    // is torvexa: the call ends as for one without an actor.
    {"AxisMandatoryHeaderEndsTheCall", TStack::Axis, {.MandatoryHeader = true}, false, 2,
     "Test metodu çağrılıyor.\n"
     "HATA: Soap header Session with attribute 'mustUnderstand' set to true was not handled\n"
     "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n",
     "soapenv:actor=\"http://schemas.xmlsoap.org/soap/actor/next\" soapenv:mustUnderstand=\"1\""},
    // ASP.NET's answer through Mono's HttpListener.
    {"DotNetServiceTest", TStack::DotNet, {}, false, 0, Passed, "< Server: Mono-HTTPAPI/1.0"},
    // The answer's struct a target after its element.
    {"DotNetSendExampleJob", TStack::DotNet, {Turkish}, true, 0, Turkish,
     "<return href=\"#id1\" /></types:osImpExpInterfaceResponse><q1:ImpExpInterface_Res id=\"id1\""},
    // The one error held by two slots: both refer to one target.
    {"DotNetSharedErrorTarget", TStack::DotNet, {.SharedError = true}, true, 0, "E900 description",
     "<Item href=\"#id3\" /><Item href=\"#id3\" />"},
    // A SoapException with a detail (soap:Client): the call ends with its
    // message, which is the faultstring.
    {"DotNetFaultEndsTheCall", TStack::DotNet, {.Fault = Turkish}, false, 2,
     "Test metodu çağrılıyor.\n"
     "HATA: " + Turkish + "\n"
     "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n",
     "<detail><reason>Ağ bağlantısı &amp; &lt;hata&gt;</reason></detail>"},
};

// What the servers decode from tools/examples/job.json.
const json ExampleJobDecoded = {
    {"operation", "osImpExpInterface"},
    {"webServiceReqId", "REQ-2024-000042"},
    {"jobOrderComments", "Öncelikli ithalat; gümrük müşaviri bilgilendirildi."},
    {"invoiceNo", {"INV-2024-0001", ""}},
    {"lineNo", {{1, 0}, {1}}},
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.Name; }

class ServerPeer : public ::testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override
    {
        const std::string missing = interop_test::MissingStack(GetParam().Stack);
        if (!missing.empty())
            GTEST_SKIP() << missing << "; scripts/deps.sh installs it";
        support::ExemptLoopbackFromProxies();
    }
};

TEST_P(ServerPeer, ServerDecodesTheCallAndTorvexaPrintsTheAnswer)
{
    const ServerCase& c = GetParam();
    const interop_test::TPeerServer server(c.Stack, c.Setup);
    ASSERT_FALSE(server.Address().empty());

    const std::string trace = server.File("torvexa-trace.txt").string();
    const tools_test::ToolResult result =
        c.Send ? tools_test::RunTool({"send", tools_test::ExampleJob().string(), "--address", server.Address(), "--trace", trace})
               : tools_test::RunTool({"servicetest", "--address", server.Address(), "--trace", trace});
    const std::string exchange = support::ReadFileOr(trace, "(no trace)");

    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Err << "\n" << exchange;
    EXPECT_THAT(exchange, ::testing::HasSubstr(c.Exchange));
    if (c.Setup.Chunked) {
        EXPECT_THAT(exchange, ::testing::HasSubstr("Transfer-Encoding: chunked"));
    }
    // The target as the layout writes it.
    if (c.Setup.XmlMode == "canonical") {
        EXPECT_THAT(exchange, ::testing::HasSubstr("<id xmlns:"));
    } else if (c.Setup.XmlMode == "indent") {
        // The trace writes a tab as \t.
        EXPECT_THAT(exchange, ::testing::HasSubstr("\\t<id id=\""));
    }
    if (c.Send) {
        const json error = {{"errorCode", "E900"}, {"errorDescription", c.Out}};
        const json expected = {{"webServiceReqId", "REQ-2024-000042"},
                               {"result", "00"},
                               {"errors", c.Setup.SharedError ? json::array({error, error}) : json::array({error})}};
        EXPECT_EQ(json::parse(result.Out, nullptr, false), expected) << result.Out << result.Err << "\n" << exchange;
        EXPECT_EQ(server.Calls(), json::array({ExampleJobDecoded})) << exchange;
    } else {
        EXPECT_EQ(result.Out, c.Out) << result.Err << "\n" << exchange;
        EXPECT_EQ(server.Calls(), json::array({{{"operation", "ServiceTest"}}})) << exchange;
    }
}

INSTANTIATE_TEST_SUITE_P(Interop, ServerPeer, ::testing::ValuesIn(ServerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
