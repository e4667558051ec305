// SeededHash: a hash of texts that come from outside (the ids of a document),
// seeded once per process from the system's random source, so that nobody
// can choose texts that all fall on one slot of a table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace soap {

// The process's seed, drawn on first use.
std::uint64_t ProcessHashSeed() noexcept;

// The seeded hash of the text's bytes: eight at a time, each folded in with
// a 64x64->128-bit multiplication.
inline std::uint64_t SeededHash(std::string_view text) noexcept
{
    constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
    constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
    const auto mix = [](std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    };
    const std::uint64_t seed = ProcessHashSeed();
    std::uint64_t h = seed ^ (text.size() * K1);
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = mix(h ^ word, K0 ^ seed);
    }
    std::uint64_t tail = 0;
    if (i < text.size())
        std::memcpy(&tail, text.data() + i, text.size() - i);
    return mix(h ^ tail ^ K0, K1 ^ seed);
}

} // namespace soap
