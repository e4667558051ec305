/*
 * Draws random bits on the first call; later calls return the same value.
 */
#include "soap/SeededHash.h"

#include "soap/Platform.h"

namespace soap {

std::uint64_t ProcessHashSeed() noexcept
{
    static const std::uint64_t seed = platform::RandomBits();
    return seed;
}

} // namespace soap
