// Other stacks' clients calling `torvexa mock`: PHP's SoapClient in WSDL
// mode (the mock's own GET /wsdl/ITorvexa), SOAP::Lite without a WSDL and
// gSOAP's proxy made from the mock's WSDL document, each sending the forms it
// writes by itself. Checked by what the client decoded from the mock's answer
// and by the mock's log line of the call.
#include "Peers.h"

#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using interop_test::TStack;
using nlohmann::json;

struct ClientCase {
    const char* Name;
    TStack Stack;
    // The client script's arguments after the service address.
    std::vector<std::string> Args;
    // What the client must have decoded. A fault is matched by its code and
    // a part of its string.
    json Answer;
    // Parts of the mock's log of the call, up to its line for the POST.
    std::vector<std::string> Log;
    // The mock's options beside --listen.
    std::vector<std::string> MockArgs = {};
    // A part of the HTTP exchange the client traced.
    std::string Exchange = {};
};

json ExampleAnswerWithId(const std::string& id)
{
    json answer = interop_test::ExampleMockAnswer();
    answer["webServiceReqId"] = id;
    return answer;
}

const std::string Job = tools_test::ExampleJob().string();
const std::string ExampleLog = "osImpExpInterface webServiceReqId=REQ-2024-000042 errors=2";

const ClientCase ClientCases[] = {
    {"PHPServiceTest", TStack::PHP, {"servicetest"}, {{"result", "00"}}, {"\" 200 ", "ServiceTest code 00"}},
    {"SOAPLiteServiceTest", TStack::SOAPLite, {"servicetest"}, {{"result", "00"}}, {"\" 200 ", "ServiceTest code 00"}},
    {"PHPExampleJob", TStack::PHP, {"job", Job}, {{"result", interop_test::ExampleMockAnswer()}}, {"\" 200 ", ExampleLog}},
    {"SOAPLiteExampleJob", TStack::SOAPLite, {"job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}},
    // SOAP::Lite types a string with a non-ASCII letter as xsd:base64Binary;
    // the mock decodes it, echoes the text and logs it.
    {"SOAPLiteBase64RequestId", TStack::SOAPLite, {"job", Job, "RQ-2026-0001 Ağ&<>"},
     {{"result", ExampleAnswerWithId("RQ-2026-0001 Ağ&<>")}},
     {"\" 200 ", "osImpExpInterface webServiceReqId=RQ-2026-0001 Ağ&<> errors=2"}},
    // A request header entry with SOAP-ENV:mustUnderstand="1" that the mock
    // does not know: a MustUnderstand fault naming it, status 500.
    {"PHPMandatoryHeaderGetsMustUnderstandFault", TStack::PHP, {"mandatory-header"},
     {{"fault", {{"code", "SOAP-ENV:MustUnderstand"}, {"string", "Session"}}}}, {"\" 500 ", "Session"}},
    {"GSOAPServiceTest", TStack::GSOAP, {"servicetest"}, {{"result", "00"}}, {"\" 200 ", "ServiceTest code 00"}},
    // The job read into gSOAP's own objects and written by gSOAP: no
    // xsi:type, dates in UTC, every member the WSDL declares.
    {"GSOAPExampleJob", TStack::GSOAP, {"job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}},
    {"GSOAPTurkishRequestId", TStack::GSOAP, {"job", Job, "RQ-2026-0001 Ağ&<>"},
     {{"result", ExampleAnswerWithId("RQ-2026-0001 Ağ&<>")}},
     {"\" 200 ", "osImpExpInterface webServiceReqId=RQ-2026-0001 Ağ&<> errors=2"}},
    {"GSOAPChunkedRequestBody", TStack::GSOAP, {"chunked-job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}, {}, "Transfer-Encoding: chunked"},
    // The job in gSOAP's other layouts: each namespace declared on the
    // elements that use it; each element on a line of its own.
    {"GSOAPCanonicalJob", TStack::GSOAP, {"canonical-job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}},
    {"GSOAPIndentedJob", TStack::GSOAP, {"indent-job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}},
    // The mock's fault, as gSOAP decodes it.
    {"GSOAPFaultFromTheMock", TStack::GSOAP, {"servicetest"},
     {{"fault", {{"code", "SOAP-ENV:Server"}, {"string", "Ağ & <hata>"}}}}, {"\" 500 ", "fault: Ağ & <hata>"},
     {"--fault", "Ağ & <hata>"}},
    // SoapClient with compression sends the request body gzip-compressed
    // (Content-Encoding: gzip); the mock inflates it and says so in its log.
    {"PHPGzipRequestBody", TStack::PHP, {"gzip-job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog, "gzip"}},
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.Name; }

class ClientPeer : public ::testing::TestWithParam<ClientCase> {
protected:
    void SetUp() override
    {
        const std::string missing = interop_test::MissingStack(GetParam().Stack);
        if (!missing.empty())
            GTEST_SKIP() << missing << "; scripts/deps.sh installs it";
        support::ExemptLoopbackFromProxies();
    }
};

TEST_P(ClientPeer, MockDecodesTheCallAndThePeerDecodesTheAnswer)
{
    const ClientCase& c = GetParam();
    std::vector<std::string> mockArgs{"mock", "--listen", "127.0.0.1:0"};
    mockArgs.insert(mockArgs.end(), c.MockArgs.begin(), c.MockArgs.end());
    tools_test::ToolProcess mock(mockArgs);
    const std::string address = interop_test::ListeningAddress(mock);
    ASSERT_FALSE(address.empty());

    const interop_test::TClientRun run = interop_test::RunClient(c.Stack, address, c.Args);
    std::string log;
    for (std::string line = mock.ReadErrLine(); !line.empty(); line = mock.ReadErrLine()) {
        log += line + "\n";
        if (line.find("\"POST /soap/ITorvexa ") != std::string::npos)
            break;
    }

    EXPECT_EQ(run.ExitStatus, 0) << run.Exchange;
    if (c.Answer.contains("fault")) {
        ASSERT_TRUE(run.Answer.contains("fault")) << run.Answer.dump() << "\n" << run.Exchange;
        EXPECT_EQ(run.Answer["fault"]["code"], c.Answer["fault"]["code"]) << run.Exchange;
        EXPECT_THAT(run.Answer["fault"]["string"].get<std::string>(),
                    ::testing::HasSubstr(c.Answer["fault"]["string"].get<std::string>()))
            << run.Exchange;
    } else {
        EXPECT_EQ(run.Answer, c.Answer) << run.Exchange;
    }
    for (const std::string& part : c.Log)
        EXPECT_THAT(log, ::testing::HasSubstr(part)) << "the mock's log";
    EXPECT_THAT(run.Exchange, ::testing::HasSubstr(c.Exchange)) << "the client's exchange";
}

INSTANTIATE_TEST_SUITE_P(Interop, ClientPeer, ::testing::ValuesIn(ClientCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The gSOAP cases that need more than the table's checks.
class ClientPeerGSOAP : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = interop_test::MissingStack(TStack::GSOAP);
        if (!missing.empty())
            GTEST_SKIP() << missing << "; scripts/deps.sh installs it";
        support::ExemptLoopbackFromProxies();
    }
};

// gSOAP keeps its connection open when asked: ServiceTest and then the job
// reach the mock on one connection, and both are answered on it.
TEST_F(ClientPeerGSOAP, TwoCallsOnOneConnection)
{
    tools_test::ToolProcess mock({"mock", "--listen", "127.0.0.1:0"});
    const std::string address = interop_test::ListeningAddress(mock);
    ASSERT_FALSE(address.empty());

    const interop_test::TClientRun run = interop_test::RunClient(TStack::GSOAP, address, {"keep-alive-job", Job});
    EXPECT_EQ(run.ExitStatus, 0) << run.Exchange;
    EXPECT_EQ(run.Answer, json({{"result", interop_test::ExampleMockAnswer()}})) << run.Exchange;

    // The log's second field is the client's address and port.
    std::vector<std::string> clients;
    for (std::string line = mock.ReadErrLine(); !line.empty() && clients.size() < 2; line = mock.ReadErrLine())
        if (line.find("\"POST /soap/ITorvexa ") != std::string::npos) {
            const auto from = line.find(' ') + 1;
            clients.push_back(line.substr(from, line.find(' ', from) - from));
        }
    ASSERT_EQ(clients.size(), 2U);
    EXPECT_EQ(clients[0], clients[1]) << "both calls on one connection";
}

// gSOAP writes an object held twice once, as a target both holders refer to
// (href="#_6" twice, and <id id="_6"> after the call's element): the mock
// reads it into both, as its journal shows.
TEST_F(ClientPeerGSOAP, AnAddressHeldByTwoPartnersReachesTheMockInBoth)
{
    const support::TempDir dir;
    const std::string journal = dir.File("journal.jsonl").string();
    tools_test::ToolProcess mock({"mock", "--listen", "127.0.0.1:0", "--journal", journal});
    const std::string address = interop_test::ListeningAddress(mock);
    ASSERT_FALSE(address.empty());

    const interop_test::TClientRun run = interop_test::RunClient(TStack::GSOAP, address, {"shared-address-job", Job});
    EXPECT_EQ(run.ExitStatus, 0) << run.Exchange;
    EXPECT_EQ(run.Answer, json({{"result", interop_test::ExampleMockAnswer()}})) << run.Exchange;
    EXPECT_THAT(run.Exchange, ::testing::HasSubstr("<id id=\"")) << "gSOAP wrote the address as a target";

    // The mock appends the journal's line just after its log line.
    json logged;
    for (int wait = 0; wait < 100 && !logged.is_object(); ++wait) {
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        logged = json::parse(support::ReadFileOr(journal, ""), nullptr, false);
    }
    ASSERT_TRUE(logged.is_object()) << support::ReadFileOr(journal, "(no journal)");
    const json& partners = logged["job"]["jobOrder"]["partners"];
    ASSERT_EQ(partners.size(), 2U) << logged.dump();
    EXPECT_EQ(partners[0]["partnerAddress"]["addrName"], "Müller Maschinenbau GmbH");
    EXPECT_EQ(partners[1]["partnerAddress"], partners[0]["partnerAddress"]);
    EXPECT_EQ(partners[1]["partnerType"], "CN");
}

} // namespace
