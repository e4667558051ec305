// How the companion program reaches the service: through the window's own
// factory, in direct mode (the service address as typed in the window) or
// in WSDL mode, optionally trusting only the certificate authorities of a
// PEM file for HTTPS.
#pragma once

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tools {

struct TServiceTarget {
    std::string Address;      // the service address; "/soap/ITorvexa" is appended as the window does
    std::string WSDLLocation; // not empty: WSDL mode with this location instead of the address
    std::string CAFile;       // not empty: HTTPS servers must chain to an authority in this file
};

// The address the window would show: ServisAdres of the settings file the
// window uses for `programDir` (client::SettingsFile), else the window's
// default address. When the file exists but cannot be read (unreadable, not
// text, a link loop) `warn` gets one line naming the file and why before the
// default is used. Nothing is written.
std::string StoredServiceAddress(const std::filesystem::path& programDir,
                                 const std::function<void(const std::string&)>& warn);

// Runs the window's "Servis Test" command against `target`, handing each
// console line to `appendLine`. Returns 0 when the service answered "00",
// 1 for another code, 2 when the call failed (the error lines were handed on).
int RunServiceTest(const TServiceTarget& target, const std::function<void(const std::string&)>& appendLine);

// Calls osImpExpInterface with `job`; the response, null when the service's
// answer held no result. Raises the failure of the call unchanged.
std::unique_ptr<ITorvexa1::ImpExpInterface_Res> SendJob(const TServiceTarget& target,
                                                        const ITorvexa1::ImpExpInterface& job);

} // namespace tools
