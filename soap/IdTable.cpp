#include "soap/IdTable.h"

#include <cstring>
#include <random>

namespace soap {

namespace {

constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;

// The 128-bit product of `a` and `b`, folded to 64 bits.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) noexcept
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t ProcessSeed()
{
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

} // namespace

TIdTable::TIdTable() : FSeed(ProcessSeed()) {}

bool TIdTable::Holds(const TSlot& slot, std::string_view id, std::uint32_t hash) noexcept
{
    return slot.Hash == hash && slot.Length == id.size() &&
           (id.empty() || std::memcmp(slot.Data, id.data(), id.size()) == 0);
}

std::uint64_t TIdTable::HashOf(std::string_view id) const noexcept
{
    std::uint64_t h = FSeed ^ (id.size() * K1);
    std::size_t i = 0;
    for (; i + 8 <= id.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, id.data() + i, 8);
        h = Mix(h ^ word, K0 ^ FSeed);
    }
    std::uint64_t tail = 0;
    if (i < id.size())
        std::memcpy(&tail, id.data() + i, id.size() - i);
    return Mix(h ^ tail ^ K0, K1 ^ FSeed);
}

void TIdTable::Grow()
{
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 64 : old.size() * 2, TSlot{nullptr, 0, 0, nullptr});
    const std::size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old) {
        if (!s.Data)
            continue;
        std::size_t at = s.Hash & mask;
        while (FSlots[at].Data)
            at = (at + 1) & mask;
        FSlots[at] = s;
    }
}

bool TIdTable::Insert(std::string_view id, const TSOAPNode* element)
{
    if (2 * (FCount + 1) > FSlots.size())
        Grow();
    const auto hash = static_cast<std::uint32_t>(HashOf(id));
    const std::size_t mask = FSlots.size() - 1;
    // An empty id still needs a non-null pointer to mark its slot taken.
    const char* data = id.data() ? id.data() : "";
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        TSlot& s = FSlots[at];
        if (!s.Data) {
            s = TSlot{data, static_cast<std::uint32_t>(id.size()), hash, element};
            ++FCount;
            return true;
        }
        if (Holds(s, id, hash))
            return false;
    }
}

const TSOAPNode* TIdTable::Find(std::string_view id) const noexcept
{
    if (FSlots.empty())
        return nullptr;
    const auto hash = static_cast<std::uint32_t>(HashOf(id));
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot& s = FSlots[at];
        if (!s.Data)
            return nullptr;
        if (Holds(s, id, hash))
            return s.Element;
    }
}

} // namespace soap
