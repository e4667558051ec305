// The address-to-endpoint rule: the service address as the user types it is
// the service's base address; its SOAP endpoint lies below it.
#pragma once

#include <string>

namespace client {

// The SOAP endpoint of a service address: the address as typed + "/soap/ITorvexa",
// nothing trimmed or checked (an empty address gives "/soap/ITorvexa").
std::string ServiceEndpoint(const std::string& address);

} // namespace client
