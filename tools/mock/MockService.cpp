#include "tools/mock/MockService.h"

#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/message/SOAPFaultWriter.h"
#include "soap/wsdl/WSDLWriter.h"
#include "tools/mock/Answers.h"
#include "tools/mock/JobCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace tools {

namespace {

// The host part of a Host header: "[::1]:8080" gives "[::1]", "name:8080" "name".
std::string HostOfHeader(const std::string* header)
{
    if (!header)
        return {};
    const std::string_view value = *header;
    // A bracketed address is cut at its "]", because a cut at the first colon would leave only "["
    // of "[::1]:8080". Without a closing bracket the result is empty.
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

// Answers with a Client fault under the given HTTP status. The reason is also the log note, which
// the journal takes as the error of a request that has no facts.
THTTPResponse TMockService::Reject(int status, const std::string& why)
{
    THTTPResponse response = FaultAnswer(status, soap::ClientFaultCode, why);
    response.LogNote = why;
    return response;
}

// Differs from Reject in blaming the server: a Server fault, with status 500.
THTTPResponse TMockService::Fail(const std::string& why)
{
    THTTPResponse response = FaultAnswer(500, soap::ServerFaultCode, why);
    response.LogNote = why;
    return response;
}

THTTPResponse TMockService::Handle(const THTTPRequest& request)
{
    // The path is tested before the method, so a wrong method on a known path gets 405 with the
    // Allow header that HTTP asks for, and only an unknown path gets 404.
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
        // An empty host, from a missing header or an unclosed bracket, is not plain either and
        // becomes "localhost", as does "my_host" with its underscore.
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

THTTPResponse TMockService::OwnAnswer(const TRequestFacts& facts, const std::string& faultCode) const
{
    if (FOptions.Status != 0) {
        THTTPResponse response = StatusAnswer(FOptions.Status);
        response.LogNote = "--status " + std::to_string(FOptions.Status);
        return response;
    }
    if (FOptions.Fault)
        return FaultAnswer(500, soap::ServerFaultCode, *FOptions.Fault);
    // A header entry the mock does not understand is the one fault about
    // no part of the Body: no detail element.
    if (!facts.Error.empty())
        return FaultAnswer(500, faultCode, facts.Error, {},
                           faultCode == soap::MustUnderstandFaultCode ? std::nullopt
                                                                      : std::optional<std::string_view>(""));
    if (!facts.Job)
        return CodeAnswer(facts.Operation, FOptions.Code);
    const TJobVerdict verdict = CheckJob(static_cast<const ITorvexa1::ImpExpInterface&>(*facts.Job));
    THTTPResponse response = ResultAnswer(facts.Operation, *verdict.Response);
    response.LogNote = facts.Operation + " webServiceReqId=" + verdict.Response->get_webServiceReqId() +
                       " errors=" + std::to_string(verdict.ErrorsFound);
    return response;
}

// Needs FOptions.Replay to be set and a request read without error; AnswerSOAP tests both before
// the call.
THTTPResponse TMockService::Replayed(const TRequestFacts& facts) const
{
    const TRecordedExchange* recorded = FOptions.Replay->Find(facts);
    if (!recorded)
        return FaultAnswer(500, soap::ClientFaultCode, "no recording matches this " + facts.Operation + " request");
    THTTPResponse response;
    response.Status = recorded->Status;
    response.ContentType = recorded->ContentType;
    response.Body = recorded->Body;
    response.LogNote = "replay " + recorded->Name;
    return response;
}

THTTPResponse TMockService::AnswerSOAP(const THTTPRequest& request)
{
    TRequestFacts facts(request);
    std::string faultCode;
    // --status and --fault alone answer without reading the request.
    const bool answersUnread =
        (FOptions.Status != 0 || FOptions.Fault) && !FOptions.Scenario && !FOptions.Journal && !FOptions.Replay;
    // When the request stays unread, faultCode and facts.Error are empty. OwnAnswer does not get
    // as far as using them, since --status or --fault returns first.
    if (!answersUnread)
        faultCode = ReadSOAPRequest(facts);

    std::optional<std::size_t> ruleIndex;
    // The scenario also sees requests that could not be read, since facts.Error is not tested
    // before the choice.
    if (FOptions.Scenario)
        ruleIndex = FOptions.Scenario->Choose(facts);
    THTTPResponse response;
    if (ruleIndex) {
        const TRule& rule = FOptions.Scenario->Rule(*ruleIndex);
        // The rule's answer is copied, so the changes below leave the shared scenario as it was. A
        // rule without an answer falls back to the options and not to a recording, even with
        // --replay.
        response = rule.Answer ? *rule.Answer : OwnAnswer(facts, faultCode);
        if (rule.Answer && response.LogNote.empty())
            response.LogNote = "osImpExpInterface " + rule.Kind;
        // Rule 0 with its own answer and an injected fault gives a note like "rule 0:
        // osImpExpInterface KIND, inject NAME".
        response.LogNote = "rule " + std::to_string(*ruleIndex) + ": " + response.LogNote;
        if (rule.Inject != TInjectedFault::None) {
            response.Inject = rule.Inject;
            response.InjectBytes = rule.InjectBytes;
            response.LogNote += ", inject " + rule.InjectName;
        }
        // The rule's delay takes the place of --delay-ms and is not added to it.
        response.Delay = DelayBetween(rule.DelayMin, rule.DelayMax);
    } else if (FOptions.Replay && facts.Error.empty()) {
        // An unreadable request does not come here but goes to OwnAnswer, whose fault says what
        // was wrong with it.
        response = Replayed(facts);
        response.Delay = FOptions.Delay;
    } else {
        response = OwnAnswer(facts, faultCode);
        response.Delay = FOptions.Delay;
    }
    // Kept in the response because the line cannot be finished yet: the time taken is known only
    // when Answered is called.
    if (FOptions.Journal)
        response.Record = TJournal::Facts(facts.Operation, facts.Job ? facts.JobJson() : std::string(), facts.Error,
                                          ruleIndex);
    return response;
}

std::string TMockService::Answered(const THTTPRequest& request, const THTTPResponse& response,
                                   std::chrono::milliseconds took)
{
    return FOptions.Journal ? FOptions.Journal->Append(request, response, response.Record, took) : std::string();
}

} // namespace tools
