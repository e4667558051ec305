// TOwned<T>: the storage of an object field: a single owning reference to an
// object of T, or none.
#pragma once

#include "soap/remotable/Remotable.h"

#include <memory>
#include <utility>

namespace soap {

class TOwnedBase {
public:
    TOwnedBase() = default;
    TOwnedBase(const TOwnedBase&) = delete;
    TOwnedBase& operator=(const TOwnedBase&) = delete;
    ~TOwnedBase() { Release(); }

    // The referenced object, or nullptr.
    TRemotable* Get() const noexcept { return FObject.get(); }
    // Stores `object` and hands back the previous one (not destroyed).
    std::unique_ptr<TRemotable> Replace(std::unique_ptr<TRemotable> object) noexcept
    {
        std::swap(FObject, object);
        return object;
    }
    // Sets the field to no object, then destroys the object it held.
    void Release() noexcept
    {
        std::unique_ptr<TRemotable> old = std::move(FObject);
        old.reset();
    }

private:
    std::unique_ptr<TRemotable> FObject;
};

template <class T>
class TOwned : public TOwnedBase {
public:
    using Element = T;

    T* get() const noexcept { return static_cast<T*>(Get()); }
    // Stores `object` and hands back the previous one (not destroyed).
    std::unique_ptr<T> Replace(std::unique_ptr<T> object) noexcept
    {
        return std::unique_ptr<T>(static_cast<T*>(TOwnedBase::Replace(std::move(object)).release()));
    }
};

} // namespace soap
