// Run-time descriptions of the types the converter writes and reads: the
// simple types, the scalar objects, the remotable classes with their field
// tables, and the arrays of remotable objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace soap {

using Integer = std::int32_t;
using Boolean = bool;

class TRemotable;
struct TFieldInfo;

enum class TTypeKind {
    String,  // std::string
    Integer, // 32-bit signed
    Boolean,
    Scalar,  // a TRemotableXS object written as text (TXSDecimal, TXSDateTime)
    Class,   // a TRemotable with a field table
    Array,   // a TArrayOf<T>: a dynamic array of references to objects of T
};

// One description per type; compared by address.
struct TTypeInfo {
    std::string Name; // the type's own name: "string", "invoiceLine", "Array_Of_invoice"
    TTypeKind Kind;
    // Scalar, Class: a new object holding the values of a new object.
    std::unique_ptr<TRemotable> (*Create)() = nullptr;
    // Class: the fields in wire order.
    std::span<const TFieldInfo> Fields{};
    // Array: the element class.
    const TTypeInfo* ElementType = nullptr;
};

// Descriptions of the simple types.
const TTypeInfo& StringType();
const TTypeInfo& IntegerType();
const TTypeInfo& BooleanType();

} // namespace soap
