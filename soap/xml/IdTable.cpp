#include "soap/xml/IdTable.h"

#include "soap/base/HomeSlotOrder.h"
#include "soap/base/SeededHash.h"

#include <cstring>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace soap {

namespace {

// The length that marks an entry whose id was entered before it.
constexpr std::uint32_t Dropped = UINT32_MAX;

} // namespace

TIdTable::TIdTable() = default;

bool TIdTable::Equal(const TEntry& entry, std::string_view id) noexcept
{
    return entry.Length == id.size() && (id.empty() || std::memcmp(entry.Data, id.data(), id.size()) == 0);
}

bool TIdTable::Holds(const TSlot& slot, std::string_view id, std::uint32_t hash) const noexcept
{
    return slot.Hash == hash && Equal(FEntries[slot.Entry - 1], id);
}

void TIdTable::Append(std::string_view id, const TSOAPNode* element)
{
    if (FEntries.size() >= UINT32_MAX - 1 || id.size() >= Dropped)
        throw std::length_error("TIdTable: too many ids or too long an id");
    const auto hash = static_cast<std::uint32_t>(SeededHash(id));
    FEntries.push_back(TEntry{id.data(), static_cast<std::uint32_t>(id.size()), hash, element});
}

// Enters FEntries[first, end) into the slots, which hold FEntries[0, first)
// and have room for all; false when one of them is entered already. The
// entries go in by the order of their home slots, stable, so that the table
// is written front to back rather than at random places, and of equal ids
// the first is entered.
bool TIdTable::EnterFrom(std::size_t first)
{
    const std::size_t n = FEntries.size();
    const std::size_t mask = FSlots.size() - 1;
    const std::vector<std::uint32_t> order =
        HomeSlotOrder(first, n, FSlots.size(), [&](std::size_t i) { return FEntries[i].Hash; });

    bool unique = true;
    for (const std::uint32_t i : order) {
        TEntry& e = FEntries[i];
        const std::string_view id(e.Data, e.Length);
        for (std::size_t at = e.Hash & mask;; at = (at + 1) & mask) {
            TSlot& s = FSlots[at];
            if (!s.Entry) {
                s = TSlot{e.Hash, i + 1};
                break;
            }
            if (Holds(s, id, e.Hash)) {
                e.Length = Dropped;
                unique = false;
                break;
            }
        }
    }
    FEntered = n;
    return unique;
}

bool TIdTable::Seal()
{
    if (FEntered == FEntries.size())
        return true;
    std::size_t slots = FSlots.empty() ? 64 : FSlots.size();
    while (slots < 2 * FEntries.size())
        slots *= 2;
    std::size_t first = FEntered;
    if (slots != FSlots.size()) {
        FSlots.assign(slots, TSlot{0, 0});
        first = 0;
    }
    if (EnterFrom(first))
        return true;
    // Rare: the second of two equal ids goes, and the places of the entries
    // after it change with it, so the slots are made anew.
    std::erase_if(FEntries, [](const TEntry& e) { return e.Length == Dropped; });
    FSlots.assign(slots, TSlot{0, 0});
    EnterFrom(0);
    FNext.store(0, std::memory_order_relaxed);
    return false;
}

bool TIdTable::Insert(std::string_view id, const TSOAPNode* element)
{
    Seal();
    if (2 * (FEntries.size() + 1) > FSlots.size()) {
        FSlots.assign(FSlots.empty() ? 64 : FSlots.size() * 2, TSlot{0, 0});
        EnterFrom(0);
    }
    const auto hash = static_cast<std::uint32_t>(SeededHash(id));
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        TSlot& s = FSlots[at];
        if (!s.Entry) {
            Append(id, element);
            s = TSlot{hash, static_cast<std::uint32_t>(FEntries.size())};
            FEntered = FEntries.size();
            return true;
        }
        if (Holds(s, id, hash))
            return false;
    }
}

std::uint32_t TIdTable::EntryOf(std::string_view id) const noexcept
{
    const std::uint32_t next = FNext.load(std::memory_order_relaxed);
    if (next < FEntered && Equal(FEntries[next], id)) {
        FNext.store(next + 1, std::memory_order_relaxed);
        return next + 1;
    }
    if (FSlots.empty())
        return 0;
    const auto hash = static_cast<std::uint32_t>(SeededHash(id));
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot& s = FSlots[at];
        if (!s.Entry)
            return 0;
        if (Holds(s, id, hash)) {
            FNext.store(s.Entry, std::memory_order_relaxed);
            return s.Entry;
        }
    }
}

const TSOAPNode* TIdTable::Find(std::string_view id) const noexcept
{
    const std::uint32_t entry = EntryOf(id);
    return entry ? FEntries[entry - 1].Element : nullptr;
}

std::optional<std::size_t> TIdTable::Place(std::string_view id) const noexcept
{
    const std::uint32_t entry = EntryOf(id);
    if (!entry)
        return std::nullopt;
    return entry - 1;
}

} // namespace soap
