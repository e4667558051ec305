// SeededHash: a hash of texts that come from outside (the ids of a
// document), so that nobody can choose texts that all fall on one slot of a
// table. It is XXH3 from libxxhash with a secret drawn once per process
// from the system's random source (XXH3_generateSecret over 32 random
// bytes): which texts collide depends on that secret, which a sender never
// sees. XXH3 is fast, not cryptographic: it keeps a peer from planning
// collisions in advance, not one that could watch timings long enough to
// learn about the secret.
#pragma once

#include <cstdint>
#include <string_view>

namespace soap {

// The seeded hash of the text's bytes; "" hashes like any other text.
std::uint64_t SeededHash(std::string_view text) noexcept;

} // namespace soap
