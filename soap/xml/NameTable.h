// TNameTable: the names met in one parse, found by the dictionary pointers
// of their parts. libxml2 hands every name over from its dictionary, one
// pointer for each distinct text, so a name met again is found by its
// pointers alone, without comparing a byte: open addressing, at most half
// full. A message uses few names, over and over.
#pragma once

#include <libxml/xmlstring.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soap {

// The parts of a name as the parser hands them over (nullptr for none).
struct TNameKey {
    const xmlChar* Local;
    const xmlChar* Prefix;
    const xmlChar* Namespace;
    bool operator==(const TNameKey&) const = default;
};

template <class T>
class TNameTable {
public:
    // The value entered for `key`; made by `make()` and entered on first use.
    template <class Make>
    T Find(const TNameKey& key, Make make)
    {
        TSlot* slot = SlotFor(key);
        if (slot->Used)
            return slot->Entry;
        T value = make();
        *slot = TSlot{key, value, true};
        if (++FUsed * 2 > FSlots.size())
            Grow();
        return value;
    }

private:
    struct TSlot {
        TNameKey Key{};
        T Entry{};
        bool Used = false;
    };

    static std::size_t Hash(const TNameKey& k) noexcept
    {
        const auto h = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
        const std::uint64_t mixed = (h(k.Local) ^ (h(k.Prefix) * 31) ^ (h(k.Namespace) * 1009)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(mixed >> 32);
    }

    TSlot* SlotFor(const TNameKey& key)
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (!FSlots[i].Used || FSlots[i].Key == key)
                return &FSlots[i];
        }
    }

    void Grow()
    {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        for (const TSlot& slot : old) {
            if (slot.Used)
                *SlotFor(slot.Key) = slot;
        }
    }

    std::vector<TSlot> FSlots = std::vector<TSlot>(64);
    std::size_t FUsed = 0;
};

} // namespace soap
