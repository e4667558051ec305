// TMockService: the bundled stand-in for the Torvexa service. It answers
// POST /soap/ITorvexa in the service's SOAP 1.1 RPC/encoded form and serves
// the service's WSDL document at GET /wsdl/ITorvexa.
//
//   ServiceTest        "return" = the configured code ("00" by default)
//   osImpExpInterface  the request's ImpExpInterface is decoded and judged by
//                      CheckJob; "return" = the ImpExpInterface_Res (at most
//                      1001 errors), written as multi-reference objects like
//                      every request
//   --status N         every SOAP request: status N with a short HTML body
//   --fault TEXT       every SOAP request: a Server fault with faultstring TEXT
//   --delay-ms N       every SOAP answer is sent N milliseconds late (the
//                      server waits; the service never blocks)
//   --scenario FILE    the first rule of the scenario that matches a request
//                      answers it (TScenario); the options above answer the
//                      rest; the log note begins "rule N:"
//   --journal FILE     every request is written to the journal (TJournal)
//   --replay DIR       a request no rule takes gets the answer recorded for
//                      the same job (TReplay), or a Client fault saying
//                      that no recording matches
//
// A request it cannot read (not XML, no SOAP envelope, an unknown operation,
// a SOAPAction naming another operation, a missing parameter, a limit of the
// reader passed) gets a Client fault with status 500 that says why; a header
// entry that must be understood gets a MustUnderstand fault with status 500
// naming it (the mock understands none); HTTP-level refusals and unknown
// paths get a Client fault with their own status; a request the mock failed
// to answer (memory ran out) gets a Server fault with status 500.
#pragma once

#include "tools/mock/HTTPServer.h"
#include "tools/mock/Journal.h"
#include "tools/mock/Recording.h"
#include "tools/mock/RequestFacts.h"
#include "tools/mock/Scenario.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tools {

// Path of the SOAP endpoint and of the WSDL document, as the window composes them.
inline constexpr char SOAPPath[] = "/soap/ITorvexa";
inline constexpr char WSDLPath[] = "/wsdl/ITorvexa";

struct TMockOptions {
    std::string Code = "00";                // the ServiceTest answer
    std::optional<std::string> Fault;       // set: every SOAP request gets this fault
    int Status = 0;                         // not 0: every SOAP request gets this status (200-599)
    std::chrono::milliseconds Delay{0};     // wait before every SOAP answer
    std::shared_ptr<const TScenario> Scenario; // set: its rules come first, the options above act as the last
    std::shared_ptr<TJournal> Journal;      // set: every request gets a line in it
    std::shared_ptr<const TReplay> Replay;  // set: SOAP requests no rule takes get the recorded answers
};

class TMockService : public THTTPService {
public:
    // `scheme` ("http" or "https") and `host` form the SOAP address that the
    // WSDL document names; an empty or wildcard host ("0.0.0.0", "::") takes
    // the host the client asked for (its Host header). Registers the
    // ITorvexa binding when that has not happened yet.
    TMockService(TMockOptions options, std::string scheme, std::string host);

    // The port of the SOAP address; set once the server is bound.
    void SetPort(std::uint16_t port) { FPort = port; }

    THTTPResponse Handle(const THTTPRequest& request) override;
    THTTPResponse Reject(int status, const std::string& why) override;
    THTTPResponse Fail(const std::string& why) override;
    std::string Answered(const THTTPRequest& request, const THTTPResponse& response,
                  std::chrono::milliseconds took) override;

private:
    THTTPResponse AnswerSOAP(const THTTPRequest& request);
    // The answer of the options (and of the service itself).
    THTTPResponse OwnAnswer(const TRequestFacts& facts, const std::string& faultCode) const;
    // The recorded answer to the request, or the fault saying there is none.
    THTTPResponse Replayed(const TRequestFacts& facts) const;
    THTTPResponse AnswerWSDL(const THTTPRequest& request);
    std::string SOAPAddress(const THTTPRequest& request) const;

    TMockOptions FOptions;
    std::string FScheme;
    std::string FHost;
    std::atomic<std::uint16_t> FPort{0};
};

} // namespace tools
