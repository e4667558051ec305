// How the companion program reaches the service: in direct mode (the service
// address as typed in the window) or in WSDL mode, with the transport
// settings of its command line (trusted authorities, credentials, proxy,
// limits, trace); without any it is the window's own factory.
#pragma once

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "soap/http/CredentialPrompt.h"
#include "soap/http/HTTPCallFacts.h"
#include "soap/http/HTTPTrace.h"
#include "soap/xml/SOAPDocument.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace soap {
class THTTPReqResp;
class THTTPRIO;
}

namespace tools {

// Settings of the HTTP transport; an empty field keeps the transport's default.
struct TTransportSettings {
    std::string CAFile;                          // HTTPS servers must chain to an authority in this file
    std::optional<soap::TCredentials> User;      // answers the service's 401
    std::string Proxy;                           // "" : the proxy environment
    std::optional<std::string> NoProxy;          // hosts reached without proxy
    std::optional<soap::TCredentials> ProxyUser; // answers the proxy's 407
    std::optional<std::uint64_t> MaxFileSize;    // response size limit in bytes, 0 none
    std::optional<std::chrono::seconds> ConnectTimeout; // 0 none
    std::optional<std::chrono::seconds> MaxTime;        // whole-call limit, 0 none
    soap::THTTPTrace* Trace = nullptr;           // not owned

    // Whether every field keeps the default.
    bool Empty() const;
    // Sets the non-empty fields on `transport`.
    void ApplyTo(soap::THTTPReqResp& transport) const;
};

struct TServiceTarget {
    std::string Address;      // the service address; "/soap/ITorvexa" is appended as the window does
    std::string WSDLLocation; // not empty: WSDL mode with this location instead of the address
    TTransportSettings Transport;
};

// The address the window would show: ServisAdres of the settings file the
// window uses for `programDir` (client::SettingsFile), else the window's
// default address. When the file exists but cannot be read (unreadable, not
// text, a link loop) `warn` gets one line naming the file and why before the
// default is used. Nothing is written.
std::string StoredServiceAddress(const std::filesystem::path& programDir,
                                 const std::function<void(const std::string&)>& warn);

// What a service test found, for a machine reader.
struct TServiceTestReport {
    std::string Endpoint;           // the SOAP endpoint called (password masked); "" when none was reached
    std::optional<std::string> Code; // the service's answer; nullopt when the call failed
    std::vector<std::string> Lines; // the console lines
    std::string Error;              // the failure's message; "" when the service answered
    soap::THTTPCallFacts Facts;     // of the SOAP request (status, TLS, phase times)
};

// Runs the window's "Servis Test" command against `target`, handing each
// console line to `appendLine` and filling `report` when given. Returns 0
// when the service answered "00", 1 for another code, 2 when the call
// failed (the error lines were handed on). `answered`, when given, receives
// the service's code (untouched when the call failed).
int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine,
                   TServiceTestReport* report = nullptr, std::string* answered = nullptr);

// The WSDL document at target.WSDLLocation, loaded as WSDL mode loads it
// (the target's transport settings apply). Raises the load failure unchanged.
std::shared_ptr<const soap::TSOAPDocument> LoadServiceWSDL(const TServiceTarget& target);

// A proxy bound to ITorvexa for `target` with its transport settings, as
// the other commands make it: direct mode posts to the address's endpoint,
// WSDL mode has nothing fetched before the first call. Raises the error of a
// bad address.
std::shared_ptr<soap::THTTPRIO> ServiceProxy(const TServiceTarget& target);

// Calls osImpExpInterface with `job`; the response, null when the service's
// answer held no result. Raises the failure of the call unchanged.
std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job);

} // namespace tools
