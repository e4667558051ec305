// Tests reach their loopback servers directly, whatever proxy the machine
// running them configures.
#pragma once

namespace support {

// Adds 127.0.0.1 and localhost to no_proxy and NO_PROXY (each unless it
// already names 127.0.0.1), so that libcurl bypasses any configured proxy
// for loopback addresses.
void ExemptLoopbackFromProxies();

} // namespace support
