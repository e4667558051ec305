// The field table of a remotable class: one entry per property, in wire
// order, with the property's type and the address of its storage. The
// encoder, the decoder and every generic walker read objects only through it.
#pragma once

#include "soap/remotable/Owned.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/remotable/TypeInfo.h"

#include <string>
#include <type_traits>

namespace soap {

struct TFieldInfo {
    const char* Name;          // property name ("type_"); the element name unless registered otherwise
    const TTypeInfo* Type;     // the property's type; its Kind tells the storage below
    void* (*Address)(TRemotable&); // storage: std::string, Integer, Boolean, TOwnedBase or TRemotableArray
};

// Typed views of a field's storage; the field's Type->Kind must match.
inline std::string& TextField(const TFieldInfo& f, TRemotable& o) { return *static_cast<std::string*>(f.Address(o)); }
inline const std::string& TextField(const TFieldInfo& f, const TRemotable& o) { return TextField(f, const_cast<TRemotable&>(o)); }
inline Integer& IntegerField(const TFieldInfo& f, TRemotable& o) { return *static_cast<Integer*>(f.Address(o)); }
inline Integer IntegerField(const TFieldInfo& f, const TRemotable& o) { return IntegerField(f, const_cast<TRemotable&>(o)); }
inline Boolean& BooleanField(const TFieldInfo& f, TRemotable& o) { return *static_cast<Boolean*>(f.Address(o)); }
inline Boolean BooleanField(const TFieldInfo& f, const TRemotable& o) { return BooleanField(f, const_cast<TRemotable&>(o)); }
// Scalar and Class fields.
inline TOwnedBase& ObjectField(const TFieldInfo& f, TRemotable& o) { return *static_cast<TOwnedBase*>(f.Address(o)); }
inline const TOwnedBase& ObjectField(const TFieldInfo& f, const TRemotable& o) { return ObjectField(f, const_cast<TRemotable&>(o)); }
inline TRemotableArray& ArrayField(const TFieldInfo& f, TRemotable& o) { return *static_cast<TRemotableArray*>(f.Address(o)); }
inline const TRemotableArray& ArrayField(const TFieldInfo& f, const TRemotable& o) { return ArrayField(f, const_cast<TRemotable&>(o)); }

namespace detail {

template <class S>
const TTypeInfo& StorageType()
{
    if constexpr (std::is_same_v<S, std::string>)
        return StringType();
    else if constexpr (std::is_same_v<S, Integer>)
        return IntegerType();
    else if constexpr (std::is_same_v<S, Boolean>)
        return BooleanType();
    else if constexpr (std::is_base_of_v<TRemotableArray, S>)
        return S::StaticType();
    else
        return S::Element::StaticType(); // TOwned<T>
}

} // namespace detail

// The table entry of the data member `member` under the property name
// `name`; `address` gives the member's storage in an object of class C. The
// address function is made by the class itself (SOAP_REMOTABLE), so that it
// has the linkage of the class: classes of the same name in different
// anonymous namespaces never share one.
template <class C, class S>
TFieldInfo MakeField(S C::*member, const char* name, void* (*address)(TRemotable&))
{
    (void)member;
    return TFieldInfo{name, &detail::StorageType<S>(), address};
}

} // namespace soap
