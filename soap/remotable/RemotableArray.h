// TArrayOf<T>: an array field, a dynamic array of owning references to
// objects of T; a slot may hold no object.
#pragma once

#include "soap/remotable/Remotable.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace soap {

class TRemotableArray {
public:
    TRemotableArray() = default;
    TRemotableArray(TRemotableArray&&) noexcept = default;
    TRemotableArray& operator=(TRemotableArray&& other) noexcept
    {
        Clear();
        FItems = std::move(other.FItems);
        return *this;
    }
    ~TRemotableArray() { Clear(); }

    std::size_t Length() const noexcept { return FItems.size(); }
    bool Empty() const noexcept { return FItems.empty(); }
    // The object in slot `i` (nullptr for an empty slot); `i` must be < Length().
    TRemotable* Slot(std::size_t i) const noexcept { return FItems[i].get(); }
    // Grows with empty slots, or shrinks destroying the dropped slots' objects.
    void SetLength(std::size_t n);
    // Appends a slot holding `object` (which may be null).
    void AppendSlot(std::unique_ptr<TRemotable> object) { FItems.push_back(std::move(object)); }
    // Stores `object` in slot `i` and hands back the previous one.
    std::unique_ptr<TRemotable> ReplaceSlot(std::size_t i, std::unique_ptr<TRemotable> object) noexcept
    {
        std::swap(FItems[i], object);
        return object;
    }
    void Reserve(std::size_t n) { FItems.reserve(n); }
    // Gives back the room for slots never filled, when it is worth a new
    // block (32 KiB or more): an array filled slot by slot, its length
    // unknown until its end, may hold a quarter more room than slots.
    void ReleaseSpareRoom()
    {
        if ((FItems.capacity() - FItems.size()) * sizeof(FItems[0]) >= 32 * 1024)
            FItems.shrink_to_fit();
    }
    // Takes each object out of its slot and destroys it, first to last, then
    // empties the array.
    void Clear() noexcept;

private:
    std::vector<std::unique_ptr<TRemotable>> FItems;
};

template <class T>
class TArrayOf : public TRemotableArray {
public:
    using Element = T;

    // The object in slot `i`, or nullptr for an empty slot.
    T* operator[](std::size_t i) const noexcept { return static_cast<T*>(Slot(i)); }
    // Appends `object` (may be null) as a new last slot.
    void Append(std::unique_ptr<T> object) { AppendSlot(std::move(object)); }
    // Appends a new object and returns it.
    T* Add()
    {
        auto object = std::make_unique<T>();
        T* raw = object.get();
        AppendSlot(std::move(object));
        return raw;
    }
    // Stores `object` in slot `i` and hands back the previous one.
    std::unique_ptr<T> Replace(std::size_t i, std::unique_ptr<T> object) noexcept
    {
        return std::unique_ptr<T>(static_cast<T*>(ReplaceSlot(i, std::move(object)).release()));
    }

    // "Array_Of_" + the element class's name.
    static const TTypeInfo& StaticType()
    {
        static const TTypeInfo info{"Array_Of_" + T::StaticType().Name, TTypeKind::Array, nullptr, {},
                                    &T::StaticType()};
        return info;
    }
};

} // namespace soap
