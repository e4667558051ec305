#include "tools/mock/MockService.h"

#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/message/RpcMessageWriter.h"
#include "soap/message/MessageReader.h"
#include "soap/message/SOAPFaultWriter.h"
#include "soap/wsdl/WSDLWriter.h"
#include "tools/mock/Answers.h"
#include "tools/mock/JobCheck.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

// A request that gets a Client fault; the message says why.
class EBadRequest : public soap::Exception {
public:
    using soap::Exception::Exception;
};

const soap::TIntfMethEntry* FindOperation(std::string_view name)
{
    const soap::TIntfMetaData& intf = ITorvexa1::ITorvexa::MetaData();
    for (const soap::TIntfMethEntry& method : intf.Methods)
        if (soap::InvRegistry().GetMethExternalName(intf, method.Name) == name)
            return &method;
    return nullptr;
}

// The SOAPAction header may be missing or "" (intent not given); a value
// that names another operation is refused.
void CheckSOAPAction(const THTTPRequest& request, std::string_view operation)
{
    const std::string* header = request.Header("SOAPAction");
    if (!header)
        throw EBadRequest("the request has no SOAPAction header");
    std::string_view action = *header;
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    const std::string expected = soap::InvRegistry().GetActionURIOfInfo(ITorvexa1::ITorvexa::MetaData(), operation);
    if (!action.empty() && action != expected)
        throw EBadRequest("SOAPAction \"" + std::string(action) + "\" does not name the operation " +
                          std::string(operation) + " (expected \"" + expected + "\")");
}

// The host part of a Host header: "[::1]:8080" gives "[::1]", "name:8080" "name".
std::string HostOfHeader(const std::string* header)
{
    if (!header)
        return {};
    const std::string_view value = *header;
    if (!value.empty() && value.front() == '[') {
        const auto close = value.find(']');
        return close == std::string_view::npos ? std::string() : std::string(value.substr(0, close + 1));
    }
    return std::string(value.substr(0, value.find(':')));
}

} // namespace

TMockService::TMockService(TMockOptions options, std::string scheme, std::string host)
    : FOptions(std::move(options)), FScheme(std::move(scheme)), FHost(std::move(host))
{
    ITorvexa1::InitITorvexa1();
}

THTTPResponse TMockService::Reject(int status, const std::string& why)
{
    THTTPResponse response = FaultAnswer(status, soap::ClientFaultCode, why);
    response.LogNote = why;
    return response;
}

THTTPResponse TMockService::Fail(const std::string& why)
{
    THTTPResponse response = FaultAnswer(500, soap::ServerFaultCode, why);
    response.LogNote = why;
    return response;
}

THTTPResponse TMockService::Handle(const THTTPRequest& request)
{
    if (request.Path == SOAPPath) {
        if (request.Method != "POST") {
            THTTPResponse response = Reject(405, "the SOAP endpoint takes POST requests only");
            response.Headers.push_back({"Allow", "POST"});
            return response;
        }
        return AnswerSOAP(request);
    }
    if (request.Path == WSDLPath) {
        if (request.Method != "GET" && request.Method != "HEAD") {
            THTTPResponse response = Reject(405, "the WSDL document is read with GET");
            response.Headers.push_back({"Allow", "GET, HEAD"});
            return response;
        }
        return AnswerWSDL(request);
    }
    return Reject(404, "nothing at " + request.Path + "; the service answers POST " + SOAPPath +
                           " and GET " + WSDLPath);
}

std::string TMockService::SOAPAddress(const THTTPRequest& request) const
{
    std::string host = FHost;
    if (host.empty() || host == "0.0.0.0" || host == "::") {
        // The client reached us under this name; only host names and address
        // literals are repeated into the document.
        host = HostOfHeader(request.Header("Host"));
        const bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
        if (!plain)
            host = "localhost";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    return FScheme + "://" + host + ":" + std::to_string(FPort.load()) + SOAPPath;
}

THTTPResponse TMockService::AnswerWSDL(const THTTPRequest& request)
{
    THTTPResponse response;
    response.ContentType = XMLContentType;
    response.Body =
        soap::WSDLDocument(ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc, ITorvexa1::defPrt, SOAPAddress(request));
    response.LogNote = "WSDL";
    return response;
}

void TMockService::Read(TRequestFacts& facts, std::string& faultCode) const
{
    const THTTPRequest& request = facts.Request;
    try {
        // The operation is known once the envelope is judged: its element
        // names it, and its parameter is the child of the parameter's name,
        // else the only child.
        const soap::TIntfMethEntry* method = nullptr;
        std::string name;
        const auto choose = [&](std::string_view localName, std::string_view ns) {
            method = ns == ITorvexa1::IntfNamespace ? FindOperation(localName) : nullptr;
            if (!method)
                throw EBadRequest("unknown operation {" + std::string(ns) + "}" + std::string(localName));
            name = std::string(localName);
            CheckSOAPAction(request, name);
            soap::TPartChoice choice;
            if (method->Name == "ServiceTest")
                return choice;
            const soap::TIntfParamEntry& param = method->Params.at(0);
            choice.Type = param.Type;
            choice.IsPartName = [&param](std::string_view child) { return child == param.Name; };
            return choice;
        };
        // Unlike the client, the mock takes a reference to a missing id as the
        // error in the request that it is, instead of reading an empty job.
        soap::TMessageRead read =
            soap::ReadMessage(request.Body, choose, soap::DefaultConvertOptions, soap::TMissingTarget::Refuse);
        if (!read.HasBodyElement)
            throw EBadRequest("the SOAP Body holds no operation element");
        if (method->Name != "ServiceTest") {
            const soap::TIntfParamEntry& param = method->Params.at(0);
            if (!read.PartFound)
                throw EBadRequest(name + " needs its " + param.Name + " parameter");
            auto* job = std::get_if<std::unique_ptr<soap::TRemotable>>(&read.Value);
            if (!job || !*job)
                throw EBadRequest("the " + param.Name + " parameter of " + name + " is nil");
            facts.Job = std::move(*job);
        }
        facts.Operation = std::move(name);
    } catch (const soap::ERemotableException& e) {
        // The reader's only fault: a header entry that must be understood
        // (SOAP 1.1 section 4.4.1); the mock understands none.
        const bool mustUnderstand = e.FaultCode == soap::texts::MustUnderstandFaultCode;
        faultCode = mustUnderstand ? soap::MustUnderstandFaultCode : soap::ClientFaultCode;
        facts.Error = e.Message();
    } catch (const soap::Exception& e) {
        faultCode = soap::ClientFaultCode;
        facts.Error = e.Message();
    }
    if (!facts.Error.empty()) {
        facts.Operation.clear();
        facts.Job.reset();
    }
}

THTTPResponse TMockService::OwnAnswer(const TRequestFacts& facts, const std::string& faultCode) const
{
    if (FOptions.Status != 0) {
        THTTPResponse response = StatusAnswer(FOptions.Status);
        response.LogNote = "--status " + std::to_string(FOptions.Status);
        return response;
    }
    if (FOptions.Fault)
        return FaultAnswer(500, soap::ServerFaultCode, *FOptions.Fault);
    if (!facts.Error.empty())
        return FaultAnswer(500, faultCode, facts.Error);
    if (!facts.Job)
        return CodeAnswer(facts.Operation, FOptions.Code);
    const TJobVerdict verdict = CheckJob(static_cast<const ITorvexa1::ImpExpInterface&>(*facts.Job));
    THTTPResponse response = ResultAnswer(facts.Operation, *verdict.Response);
    response.LogNote = facts.Operation + " webServiceReqId=" + verdict.Response->get_webServiceReqId() +
                       " errors=" + std::to_string(verdict.ErrorsFound);
    return response;
}

THTTPResponse TMockService::AnswerSOAP(const THTTPRequest& request)
{
    TRequestFacts facts(request);
    std::string faultCode;
    // --status and --fault alone answer without reading the request.
    const bool answersUnread = (FOptions.Status != 0 || FOptions.Fault) && !FOptions.Scenario && !FOptions.Journal;
    if (!answersUnread)
        Read(facts, faultCode);

    std::optional<std::size_t> ruleIndex;
    if (FOptions.Scenario)
        ruleIndex = FOptions.Scenario->Choose(facts);
    THTTPResponse response;
    if (ruleIndex) {
        const TRule& rule = FOptions.Scenario->Rule(*ruleIndex);
        response = rule.Answer ? *rule.Answer : OwnAnswer(facts, faultCode);
        if (rule.Answer && response.LogNote.empty())
            response.LogNote = "osImpExpInterface " + rule.Kind;
        response.LogNote = "rule " + std::to_string(*ruleIndex) + ": " + response.LogNote;
        if (rule.Inject != TInjectedFault::None) {
            response.Inject = rule.Inject;
            response.InjectBytes = rule.InjectBytes;
            response.LogNote += ", inject " + rule.InjectName;
        }
        response.Delay = DelayBetween(rule.DelayMin, rule.DelayMax);
    } else {
        response = OwnAnswer(facts, faultCode);
        response.Delay = FOptions.Delay;
    }
    if (FOptions.Journal)
        response.Record = TJournal::Facts(facts.Operation, facts.Job ? facts.JobJson() : std::string(), facts.Error,
                                          ruleIndex);
    return response;
}

void TMockService::Answered(const THTTPRequest& request, const THTTPResponse& response,
                            std::chrono::milliseconds took)
{
    if (FOptions.Journal)
        FOptions.Journal->Append(request, response, response.Record, took);
}

} // namespace tools
