// Other stacks' clients calling `torvexa mock`: PHP's SoapClient in WSDL
// mode (the mock's own GET /wsdl/ITorvexa), SOAP::Lite without a WSDL,
// gSOAP's proxy made from the mock's WSDL document, Axis's stub made from it
// by WSDL2Java and the .NET proxy made from it by mono's wsdl tool, each
// sending the forms it writes by itself. Checked by what the client decoded
// from the mock's answer, by the mock's log line of the call and, for some,
// by the job in the mock's journal.
#include "Peers.h"

#include "tests/support/Files.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"
#include "tests/tools/ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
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
    // What the client must have decoded. A fault is matched by a part of
    // its string and by each other member given (its code; for .NET, the
    // exception raised).
    json Answer;
    // Parts of the mock's log of the call, up to its line for the POST.
    std::vector<std::string> Log;
    // The mock's options beside --listen.
    std::vector<std::string> MockArgs = {};
    // A part of the HTTP exchange the client traced.
    std::string Exchange = {};
    // The job the mock's journal must show for the call, as JobDifferences
    // compares it; null: the journal is not looked at.
    json Journal = nullptr;
};

json ExampleAnswerWithId(const std::string& id)
{
    json answer = interop_test::ExampleMockAnswer();
    answer["webServiceReqId"] = id;
    return answer;
}

const std::string Job = tools_test::ExampleJob().string();
const std::string ExampleLog = "osImpExpInterface webServiceReqId=REQ-2024-000042 errors=2";

json ExampleJob() { return json::parse(support::ReadFile(Job)); }

// The example job with the job order's second partner given the first one's
// address.
json SharedAddressJob()
{
    json job = ExampleJob();
    json& partners = job["jobOrder"]["partners"];
    partners[1]["partnerAddress"] = partners[0]["partnerAddress"];
    return job;
}

// A date-time's instant as "SECONDS.FRACTION" (seconds since 1970 in UTC,
// the fraction without its trailing zeros); empty for a text that is none.
std::string Instant(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &used) != 6 ||
        used != 19)
        return {};
    std::size_t at = 19;
    std::string fraction;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
            fraction += text[at];
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    long long offset = 0;
    const std::string zone = text.substr(at);
    int zoneHours = 0, zoneMinutes = 0;
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
        std::sscanf(zone.c_str() + 1, "%2d:%2d%n", &zoneHours, &zoneMinutes, &used) == 2 && used == 5)
        offset = (zone[0] == '+' ? 1 : -1) * (zoneHours * 3600LL + zoneMinutes * 60LL);
    else if (zone != "Z")
        return {};
    const std::chrono::sys_days date{std::chrono::year(year) / month / day};
    const long long seconds = date.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second;
    return std::to_string(seconds - offset) + "." + fraction;
}

bool Empty(const json& value)
{
    return value.is_null() || value == "" || value == 0 || value == false || value == json::array();
}

// Where the job the mock's journal shows differs from the one `sent`: every
// member sent must have arrived (a date-time as the same instant, a number
// as the text of the same decimal), and every other member arrived empty
// ("", 0, false, null, []), the values a client fills in for what the job
// leaves out.
void JobDifferences(const json& sent, const json& arrived, const std::string& path, std::vector<std::string>& out)
{
    if (sent.is_object() && arrived.is_object()) {
        for (const auto& [name, member] : sent.items()) {
            if (arrived.contains(name))
                JobDifferences(member, arrived[name], path + "." + name, out);
            else
                out.push_back(path + "." + name + " did not arrive");
        }
        for (const auto& [name, member] : arrived.items())
            if (!sent.contains(name) && !Empty(member))
                out.push_back(path + "." + name + " arrived without being sent: " + member.dump());
        return;
    }
    if (sent.is_array() && arrived.is_array()) {
        if (sent.size() != arrived.size())
            out.push_back(path + ": " + std::to_string(sent.size()) + " entries sent, " +
                          std::to_string(arrived.size()) + " arrived");
        for (std::size_t i = 0; i < sent.size() && i < arrived.size(); ++i)
            JobDifferences(sent[i], arrived[i], path + "[" + std::to_string(i) + "]", out);
        return;
    }
    if (sent == arrived || (sent.is_number() && arrived.is_string() && sent.dump() == arrived) ||
        (sent.is_string() && arrived.is_string() && !Instant(sent).empty() && Instant(sent) == Instant(arrived)))
        return;
    out.push_back(path + ": sent " + sent.dump() + ", arrived " + arrived.dump());
}

// The line of the call (the POST) in the mock's journal `path`, which the
// mock appends just after its log line of the call; null when none comes.
json JournalLine(const std::string& path)
{
    for (int wait = 0; wait < 100; ++wait) {
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::istringstream lines(support::ReadFileOr(path, ""));
        for (std::string line; std::getline(lines, line);)
            if (json logged = json::parse(line, nullptr, false); logged.is_object() && logged["method"] == "POST")
                return logged;
    }
    return nullptr;
}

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
    // gSOAP writes an object held twice once, as a target both holders
    // refer to (href="#_6" twice, and <id id="_6"> after the call's
    // element): the mock reads it into both.
    {"GSOAPSharedAddressTarget", TStack::GSOAP, {"shared-address-job", Job},
     {{"result", interop_test::ExampleMockAnswer()}}, {"\" 200 ", ExampleLog}, {}, "<id id=\"", SharedAddressJob()},
    // SoapClient with compression sends the request body gzip-compressed
    // (Content-Encoding: gzip); the mock inflates it and says so in its log.
    {"PHPGzipRequestBody", TStack::PHP, {"gzip-job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog, "gzip"}},
    {"AxisServiceTest", TStack::Axis, {"servicetest"}, {{"result", "00"}}, {"\" 200 ", "ServiceTest code 00"}},
    // The job in the generated beans, written by Axis: each struct a
    // multiRef after the call's element (soapenc:root="0"), dates in UTC.
    {"AxisExampleJob", TStack::Axis, {"job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}, {}, "soapenc:root=\"0\"", ExampleJob()},
    // An address held by two partners: one multiRef that both refer to; the
    // mock reads it into both.
    {"AxisSharedAddressMultiRef", TStack::Axis, {"shared-address-job", Job},
     {{"result", interop_test::ExampleMockAnswer()}}, {"\" 200 ", ExampleLog}, {}, "<multiRef id=\"",
     SharedAddressJob()},
    // Axis writes the header entry for the next node (soapenv:actor), which
    // is the mock: a MustUnderstand fault naming it, status 500.
    {"AxisMandatoryHeaderGetsMustUnderstandFault", TStack::Axis, {"mandatory-header"},
     {{"fault", {{"code", "{http://schemas.xmlsoap.org/soap/envelope/}MustUnderstand"}, {"string", "Session"}}}},
     {"\" 500 ", "Session"}, {},
     "soapenv:actor=\"http://schemas.xmlsoap.org/soap/actor/next\" soapenv:mustUnderstand=\"1\""},
    {"AxisFaultFromTheMock", TStack::Axis, {"servicetest"},
     {{"fault", {{"code", "{http://schemas.xmlsoap.org/soap/envelope/}Server"}, {"string", "Ağ & <hata>"}}}},
     {"\" 500 ", "fault: Ağ & <hata>"}, {"--fault", "Ağ & <hata>"}},
    {"DotNetServiceTest", TStack::DotNet, {"servicetest"}, {{"result", "00"}}, {"\" 200 ", "ServiceTest code 00"}},
    // The job in the generated classes, written by .NET: each struct and
    // array a target after the call's element (id1, id2, ...; each struct's
    // namespace declared on it as q1, q2, ...), dates in UTC.
    {"DotNetExampleJob", TStack::DotNet, {"job", Job}, {{"result", interop_test::ExampleMockAnswer()}},
     {"\" 200 ", ExampleLog}, {},
     "<tns:osImpExpInterface><ImpExpInterface href=\"#id1\" /></tns:osImpExpInterface><q1:ImpExpInterface id=\"id1\"",
     ExampleJob()},
    // An address held by two partners: one target; the second partner (CN)
    // refers to the first one's (id19, else id20 would be its own).
    {"DotNetSharedAddressTarget", TStack::DotNet, {"shared-address-job", Job},
     {{"result", interop_test::ExampleMockAnswer()}}, {"\" 200 ", ExampleLog}, {},
     "CN</partnerType><partnerAddress href=\"#id19\" />", SharedAddressJob()},
    // MustUnderstand=true: a MustUnderstand fault naming it, which .NET
    // raises as a SoapHeaderException.
    {"DotNetMandatoryHeaderGetsMustUnderstandFault", TStack::DotNet, {"mandatory-header"},
     {{"fault",
       {{"code", "{http://schemas.xmlsoap.org/soap/envelope/}MustUnderstand"},
        {"string", "Session"},
        {"exception", "SoapHeaderException"}}}},
     {"\" 500 ", "Session"}, {}, "<tns:Session id=\"h_id1\" soap:mustUnderstand=\"1\">"},
    // The mock's fault carries <detail/>: a plain SoapException (without a
    // detail .NET would take it for a fault about a header entry).
    {"DotNetFaultFromTheMock", TStack::DotNet, {"servicetest"},
     {{"fault",
       {{"code", "{http://schemas.xmlsoap.org/soap/envelope/}Server"},
        {"string", "Ağ & <hata>"},
        {"exception", "SoapException"}}}},
     {"\" 500 ", "fault: Ağ & <hata>"}, {"--fault", "Ağ & <hata>"}, "<detail/>"},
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
    const support::TempDir dir;
    const std::string journal = dir.File("journal.jsonl").string();
    std::vector<std::string> mockArgs{"mock", "--listen", "127.0.0.1:0", "--journal", journal};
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
        for (const auto& [name, member] : c.Answer["fault"].items())
            if (name != "string") {
                EXPECT_EQ(run.Answer["fault"][name], member) << name << "\n" << run.Exchange;
            }
        EXPECT_THAT(run.Answer["fault"]["string"].get<std::string>(),
                    ::testing::HasSubstr(c.Answer["fault"]["string"].get<std::string>()))
            << run.Exchange;
    } else {
        EXPECT_EQ(run.Answer, c.Answer) << run.Exchange;
    }
    for (const std::string& part : c.Log)
        EXPECT_THAT(log, ::testing::HasSubstr(part)) << "the mock's log";
    EXPECT_THAT(run.Exchange, ::testing::HasSubstr(c.Exchange)) << "the client's exchange";
    if (!c.Journal.is_null()) {
        const json logged = JournalLine(journal);
        ASSERT_TRUE(logged.is_object()) << support::ReadFileOr(journal, "(no journal)");
        std::vector<std::string> differences;
        JobDifferences(c.Journal, logged["job"], "job", differences);
        EXPECT_THAT(differences, ::testing::IsEmpty()) << run.Exchange;
    }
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

} // namespace
