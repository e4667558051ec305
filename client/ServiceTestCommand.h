// The service test command of the window ("Servis Test"), free of any window
// toolkit so that the companion command line runs exactly the same steps.
#pragma once

#include "binding/ITorvexa.h"
#include "client/ServiceEndpoint.h"
#include "soap/http/HTTPReqResp.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace client {

// Gives a proxy for the call; may raise.
using TProxyFactory = std::function<std::shared_ptr<ITorvexa1::ITorvexa>()>;
// Appends one line to the console; a parse error's line holds the line
// breaks of its message (soap::ConsoleMessage).
using TAppendLine = std::function<void(const std::string&)>;

enum class TServiceTestOutcome {
    Answered, // the service returned a code (Code holds it)
    Failed,   // an Exception ended the call; the error lines were appended
};

struct TServiceTestResult {
    TServiceTestOutcome Outcome;
    std::string Code;
};

// Prepares the transport of a new proxy before its first use.
using TTransportSetUp = std::function<void(soap::THTTPReqResp&)>;

// A proxy factory in direct mode for the endpoint of `address`; `setUp`,
// when given, is applied to each new proxy's transport first.
TProxyFactory DirectProxy(const std::string& address, TTransportSetUp setUp = {});

// Whether the console has a result line for ServiceTest's answer `code`
// ("00", "10" and "11" have one).
bool HasResultLine(std::string_view code);

// Appends "Test metodu çağrılıyor.", obtains a proxy, calls ServiceTest and
// appends the result line of "00", "10" or "11" (nothing for another code).
// When an Exception (or descendant) is raised it appends "HATA: " + its
// message and the closing error line instead. The proxy is released on every
// path; any other thrown object passes on after that.
TServiceTestResult RunServiceTest(const TProxyFactory& makeProxy, const TAppendLine& append);

} // namespace client
