// The reference table of a parsed document: id value -> element, in one
// flat open-addressing table. A response with a hundred thousand
// multi-reference elements enters and looks up as many ids; a node-based
// map pays several cache misses for each, this table one or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace soap {

class TSOAPNode;

class TIdTable {
public:
    // An empty table; its hash function is seeded once per process, so that
    // a document cannot be made of ids that all fall on one slot.
    TIdTable();

    // Enters `id` (a view that must outlive the table) for `element`; false,
    // and the table unchanged, when `id` is already entered.
    bool Insert(std::string_view id, const TSOAPNode* element);
    // The element entered for `id`, compared exactly; nullptr when none.
    const TSOAPNode* Find(std::string_view id) const noexcept;

private:
    struct TSlot {
        const char* Data; // nullptr: the slot is free
        std::uint32_t Length;
        std::uint32_t Hash;
        const TSOAPNode* Element;
    };

    std::uint64_t HashOf(std::string_view id) const noexcept;
    static bool Holds(const TSlot& slot, std::string_view id, std::uint32_t hash) noexcept;
    void Grow();

    std::vector<TSlot> FSlots; // a power of two in size, at most half full
    std::size_t FCount = 0;
    std::uint64_t FSeed;
};

} // namespace soap
