#include "soap/base/SeededHash.h"

#include "soap/base/Platform.h"

namespace soap {

std::uint64_t ProcessHashSeed() noexcept
{
    static const std::uint64_t seed = platform::RandomBits();
    return seed;
}

} // namespace soap
