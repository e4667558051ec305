#include "soap/base/SeededHash.h"

#include "soap/base/Platform.h"

// The secret's size and its making are in the library's advanced part.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <array>

namespace soap {

namespace {

struct TSecret {
    alignas(64) std::array<unsigned char, XXH3_SECRET_DEFAULT_SIZE> Bytes{};

    TSecret()
    {
        std::array<std::uint64_t, 4> seed{};
        for (std::uint64_t& word : seed)
            word = platform::RandomBits();
        // Spreads the random bytes over a secret of the size XXH3 works with.
        (void)XXH3_generateSecret(Bytes.data(), Bytes.size(), seed.data(), sizeof seed);
    }
};

const TSecret& ProcessSecret() noexcept
{
    static const TSecret secret;
    return secret;
}

} // namespace

std::uint64_t SeededHash(std::string_view text) noexcept
{
    const TSecret& secret = ProcessSecret();
    return XXH3_64bits_withSecret(text.data(), text.size(), secret.Bytes.data(), secret.Bytes.size());
}

} // namespace soap
