// The options that say how a command reaches the service (the address, the
// WSDL location, and curl's transport options), their sections of the
// reference, and the connection made from them.
#pragma once

#include "soap/http/TextTrace.h"
#include "tools/cli/Command.h"
#include "tools/cli/ServiceClient.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// --address: the service address as typed in the window.
extern const TOption AddressOption;
// --wsdl: WSDL mode with that location.
extern const TOption WSDLOption;
// curl's options: --cacert, --user, --proxy, --noproxy, --proxy-user,
// --verbose, --trace, --trace-max, --max-filesize, --connect-timeout,
// --max-time.
const std::vector<const TOption*>& TransportOptions();

// "Options of servicetest and send": the transport options listed.
const THelpSection& TransportSection();
// "Limits (defaults)".
const THelpSection& LimitsSection();

// How a command reaches the service, with the trace it writes (kept here,
// as the transport only refers to it).
struct TConnection {
    TServiceTarget Target;
    std::unique_ptr<soap::TTextTrace> Trace;
    // The forms of the passwords given (soap::AddSecretForms), which a
    // service may echo into the texts printed.
    std::vector<std::string> Secrets;

    // `text` as printed: without the passwords given and URL passwords.
    std::string Shown(std::string_view text) const;
};

// Whole-call time limits when --max-time is not given: ServiceTest as in
// the window; a job (send, and record forwarding one) may take longer.
inline constexpr std::chrono::seconds ServiceTestMaxTime{120};
inline constexpr std::chrono::seconds SendMaxTime{600};

// The connection the options in `arguments` describe: the address of
// --address, else the stored one (a settings file that cannot be read is
// reported on Err), or WSDL mode with --wsdl; the transport options set;
// `defaultMaxTime` as the whole-call limit unless --max-time is given. A
// password not given is asked for at the terminal or read from the
// environment. Throws EUsage for options that cannot be taken (both --address
// and --wsdl, a --cacert that is no regular file, a number out of range, a
// trace file that cannot be written, no password to be found).
TConnection Connection(const TArguments& arguments, const TToolEnvironment& environment,
                       std::chrono::seconds defaultMaxTime);

} // namespace tools
