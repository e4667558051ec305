// The remotable type registry: the process-wide table of XML namespaces and
// type names of the simple, scalar, class and array types, and of external
// property names. Created on first use with the built-in XML Schema types;
// every operation holds its own lock.
#pragma once

#include "soap/base/Namespaces.h"
#include "soap/remotable/TypeInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

enum class TObjMultiRefOption { ocDefault, ocMultiRef, ocNoMultiRef };

struct TXMLTypeName {
    std::string Namespace;
    std::string Name;
};

class TRemotableClassRegistry {
public:
    TRemotableClassRegistry();
    ~TRemotableClassRegistry();
    TRemotableClassRegistry(const TRemotableClassRegistry&) = delete;
    TRemotableClassRegistry& operator=(const TRemotableClassRegistry&) = delete;

    // Registers a class (or scalar object type). Same type and name as an
    // existing entry: changes nothing. `multiRef` is accepted as registrations
    // give it and not kept: the encoder's multi-reference rule does not read it.
    void RegisterXSClass(const TTypeInfo& type, std::string_view ns, std::string_view name,
                         std::string_view extName, bool isScalar = false,
                         TObjMultiRefOption multiRef = TObjMultiRefOption::ocDefault);
    // Registers a simple or array type. Same type and name: changes nothing.
    void RegisterXSInfo(const TTypeInfo& type, std::string_view ns, std::string_view name,
                        std::string_view extName);
    // Adds an external name to a registered type's property; unregistered
    // type: does nothing.
    void RegisterExternalPropName(const TTypeInfo& type, std::string_view propName, std::string_view extName);

    // Namespace and type name of the first registration of `type` (its
    // external type name in place of the name when set); false when unregistered.
    bool TypeToURI(const TTypeInfo& type, TXMLTypeName& out) const;
    // The type of the first registration whose namespace and external type
    // name (else name) equal the given ones exactly; nullptr when none.
    const TTypeInfo* URIToType(std::string_view ns, std::string_view name) const;
    // The registered external name of the property, else `propName`.
    std::string GetExternalPropName(const TTypeInfo& type, std::string_view propName) const;
    // The element name of the property: the external name read by the
    // [ExtName="..."] rule, else the property name.
    std::string GetElementName(const TTypeInfo& type, std::string_view propName) const;
    // GetElementName of every field of `type`, in the order of its fields;
    // made once and kept until a property name of the type is registered
    // (a list handed out before stays as it was).
    std::shared_ptr<const std::vector<std::string>> FieldElementNames(const TTypeInfo& type) const;
    // Counts the registrations that changed a list FieldElementNames hands
    // out: a list kept while this stays the same is still the registry's.
    std::uint64_t FieldElementNamesGeneration() const noexcept;
    // Whether the first registration of `type` marks it scalar.
    bool IsScalar(const TTypeInfo& type) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The process-wide remotable type registry.
TRemotableClassRegistry& RemClassRegistry();

// The element name that an external property name gives (the rule of the
// attribute list "[ExtName=\"type\"]"); `propName` when it gives none.
std::string ElementNameFromExternal(std::string_view propName, std::string_view extName);

} // namespace soap
