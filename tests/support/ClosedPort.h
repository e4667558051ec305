// A loopback port that nobody listens on, for "connection refused" cases.
#pragma once

#include <cstdint>

namespace support {

// A port of 127.0.0.1 that was free a moment ago (bound, then released).
std::uint16_t ClosedPort();

} // namespace support
