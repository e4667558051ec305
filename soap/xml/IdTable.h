// The reference table of a parsed document: id value -> element, in one
// flat open-addressing table. A response with a hundred thousand
// multi-reference elements enters and looks up as many ids; a node-based
// map pays several cache misses for each, this table one or two, and
// fewer still when the ids are entered all at once and looked up in the
// order they were entered (as a decoder reading a document front to back
// does): a slot holds only the hash and the place of its entry, the entries
// lie in the order they were entered, and a lookup first tries the entry
// after the one found last.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace soap {

class TSOAPNode;

class TIdTable {
public:
    // An empty table; its hash is seeded once per process (SeededHash), so
    // that a document cannot be made of ids that all fall on one slot.
    TIdTable();
    TIdTable(const TIdTable&) = delete;
    TIdTable& operator=(const TIdTable&) = delete;

    // Enters `id` (a view that must outlive the table) for `element`; false,
    // and the table unchanged, when `id` is already entered. Ids appended
    // before are sealed first.
    bool Insert(std::string_view id, const TSOAPNode* element);
    // Takes `id` (a view that must outlive the table) for `element` without
    // looking for it: it is neither found nor checked before Seal().
    void Append(std::string_view id, const TSOAPNode* element);
    // Enters the ids appended since the last Seal() (or Insert()); false when
    // one of them was entered already, and then only the first of each such
    // id is kept. True when nothing was appended.
    bool Seal();
    // The element entered for `id`, compared exactly; nullptr when none.
    // Safe to call from several threads at once.
    const TSOAPNode* Find(std::string_view id) const noexcept;
    // The place of `id` among the ids entered, counted from 0 in the order
    // they were appended or inserted (once sealed without a duplicate);
    // nullopt when `id` is not entered. Safe to call from several threads.
    std::optional<std::size_t> Place(std::string_view id) const noexcept;
    // The number of ids entered (appended ones count once sealed).
    std::size_t Size() const noexcept { return FEntered; }

private:
    struct TEntry {
        const char* Data;
        std::uint32_t Length;
        std::uint32_t Hash; // kept, so that regrowing reads no id again
        const TSOAPNode* Element;
    };
    struct TSlot {
        std::uint32_t Hash;
        std::uint32_t Entry; // 0: the slot is free; else the entry's place + 1
    };

    bool Holds(const TSlot& slot, std::string_view id, std::uint32_t hash) const noexcept;
    static bool Equal(const TEntry& entry, std::string_view id) noexcept;
    bool EnterFrom(std::size_t first);
    // The place + 1 of the entry for `id`; 0 when there is none.
    std::uint32_t EntryOf(std::string_view id) const noexcept;

    std::vector<TSlot> FSlots; // a power of two in size, at most half full
    std::vector<TEntry> FEntries;
    std::size_t FEntered = 0; // FEntries[0, FEntered) are in FSlots
    // The place of the entry after the one found last.
    mutable std::atomic<std::uint32_t> FNext{0};
};

} // namespace soap
