// Declares the properties of a remotable class from one field list, written
// once per class as an X-macro of (type, name) pairs:
//
//   #define item_FIELDS(P) P(std::string, itemNo) P(TXSDecimal, unitPrice)
//   class item : public soap::TRemotable { SOAP_REMOTABLE(item, item_FIELDS) };
//
// For each pair it declares the storage F<name>, a getter get_<name>() and a
// setter set_<name>(), and it builds the class's field table (StaticType) and
// its destructor from the same list.
//   - std::string, Integer, Boolean: get gives the value; set stores it.
//   - an object type T (a message class, TXSDecimal, TXSDateTime): get gives
//     T* (nullptr for none); set takes a std::unique_ptr<T>, stores it and hands
//     the previous object back to the caller instead of destroying it.
//   - an array TArrayOf<T>: get gives the array; set stores the given array
//     and hands the previous one back.
// A setter that hands something back is [[nodiscard]]: dropping what it
// returns destroys the previous object at once, and with it whatever a
// caller still holds from get_<name>().
#pragma once

#include "soap/remotable/FieldInfo.h"
#include "soap/remotable/Owned.h"
#include "soap/remotable/RemotableArray.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace soap {

template <class T, class = void>
struct PropertyTraits {
    // std::string, Integer, Boolean
    using Storage = T;
    using SetArg = T;
    static constexpr bool HandsBack = false;
    static const T& Get(const Storage& s) { return s; }
    static void Set(Storage& s, T v) { s = std::move(v); }
};

template <class T>
struct PropertyTraits<T, std::enable_if_t<std::is_base_of_v<TRemotable, T>>> {
    using Storage = TOwned<T>;
    using SetArg = std::unique_ptr<T>;
    static constexpr bool HandsBack = true;
    static T* Get(const Storage& s) { return s.get(); }
    static std::unique_ptr<T> Set(Storage& s, std::unique_ptr<T> v) { return s.Replace(std::move(v)); }
};

template <class T>
struct PropertyTraits<T, std::enable_if_t<std::is_base_of_v<TRemotableArray, T>>> {
    using Storage = T;
    using SetArg = T;
    static constexpr bool HandsBack = true;
    static const T& Get(const Storage& s) { return s; }
    static T& Get(Storage& s) { return s; }
    static T Set(Storage& s, T v)
    {
        T previous = std::move(s);
        s = std::move(v);
        return previous;
    }
};

} // namespace soap

#define SOAP_PROPERTY_(T, n)                                                                       \
public:                                                                                            \
    decltype(auto) get_##n() const { return ::soap::PropertyTraits<T>::Get(F##n); }                \
    decltype(auto) get_##n() { return ::soap::PropertyTraits<T>::Get(F##n); }                      \
    template <class V_ = T>                                                                        \
        requires(!::soap::PropertyTraits<V_>::HandsBack)                                           \
    void set_##n(typename ::soap::PropertyTraits<V_>::SetArg value)                                \
    {                                                                                              \
        ::soap::PropertyTraits<T>::Set(F##n, std::move(value));                                    \
    }                                                                                              \
    template <class V_ = T>                                                                        \
        requires(::soap::PropertyTraits<V_>::HandsBack)                                            \
    [[nodiscard]] typename ::soap::PropertyTraits<V_>::SetArg set_##n(                             \
        typename ::soap::PropertyTraits<V_>::SetArg value)                                         \
    {                                                                                              \
        return ::soap::PropertyTraits<T>::Set(F##n, std::move(value));                             \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    typename ::soap::PropertyTraits<T>::Storage F##n{};

#define SOAP_FIELD_ENTRY_(T, n)                                                                    \
    ::soap::MakeField(&Self_::F##n, #n,                                                            \
                      [](::soap::TRemotable& object) -> void* { return &static_cast<Self_&>(object).F##n; }),

#define SOAP_REMOTABLE(Cls_, FIELDS)                                                              \
    FIELDS(SOAP_PROPERTY_)                                                                         \
                                                                                                   \
public:                                                                                            \
    Cls_() = default;                                                                             \
    ~Cls_() override { ::soap::ReleaseOwned(*this, StaticType()); }                               \
    static const ::soap::TTypeInfo& StaticType()                                                   \
    {                                                                                              \
        using Self_ = Cls_;                                                                       \
        static const ::soap::TFieldInfo fields[] = {FIELDS(SOAP_FIELD_ENTRY_)};                    \
        static const ::soap::TTypeInfo info{#Cls_, ::soap::TTypeKind::Class,                      \
                                            [] { return std::unique_ptr<::soap::TRemotable>(       \
                                                     std::make_unique<Cls_>()); },                \
                                            fields};                                               \
        return info;                                                                               \
    }                                                                                              \
    const ::soap::TTypeInfo& Type() const override { return StaticType(); }
