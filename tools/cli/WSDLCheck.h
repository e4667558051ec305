// `torvexa wsdl-check`: compares a service's WSDL document with the built-in
// ITorvexa binding and prints one line per difference.
#pragma once

#include "tools/cli/ServiceClient.h"

#include <iosfwd>

namespace tools {

// Loads the WSDL document at target.WSDLLocation as WSDL mode does and
// compares it with ITorvexa (service ITorvexaservice, port ITorvexaPort,
// endpoint path /soap/ITorvexa). Prints the differences on `out`, grouped
// under a line naming the service, operation or type, each indented as
// "drift: WHERE: the binding expects X, the WSDL says Y" or "note: ...", then
// one summary line. Returns 0 when nothing but notes differs, 1 when
// something drifts, 2 with "HATA: " and the reason on `err` when the document
// cannot be read or is not WSDL 1.1.
int RunWSDLCheck(const TServiceTarget& target, std::ostream& out, std::ostream& err);

} // namespace tools
