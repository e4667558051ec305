/*
 * Keeps type registrations in a list, with hash maps beside it that lead from a type to its first
 * entry and from namespace and XML name to a type. Add takes the lock itself, while the helpers
 * First, Prop and ElementName expect their caller to hold it, because the mutex is not recursive.
 * Element names are derived when an external property name is registered and gathered into one
 * list per type on request. A later registration for that type drops the list and advances a
 * generation counter, which is read without the lock.
 */
#include "soap/remotable/RemClassRegistry.h"

#include "soap/remotable/FieldInfo.h"
#include "soap/base/TextHash.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace soap {

namespace {

struct TypeEntry {
    const TTypeInfo* Type;
    std::string Namespace;
    std::string Name;
    std::string ExtName;
    bool IsScalar;

    // Used both for the lookup map and for TypeToURI, so the two directions agree on the name.
    const std::string& XMLName() const { return ExtName.empty() ? Name : ExtName; }
};

struct PropEntry {
    std::string PropName;
    std::string ExtName;
    // Derived once at registration: the encoder asks for it for every field it writes.
    std::string ElementName;
};

using NameMap = std::unordered_map<std::string, const TTypeInfo*, TextHash, std::equal_to<>>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

} // namespace

struct TRemotableClassRegistry::Impl {
    mutable std::mutex Lock;
    std::vector<TypeEntry> Entries; // registration order
    // Holds indexes into Entries, not pointers, since a growing vector moves its elements.
    std::unordered_map<const TTypeInfo*, std::size_t> FirstByType;
    std::unordered_map<std::string, NameMap, TextHash, std::equal_to<>> FirstByURI; // namespace -> XML name -> type
    std::unordered_map<const TTypeInfo*, std::vector<PropEntry>> PropNames;
    // FieldElementNames, by type; a type's entry goes when a property name
    // of it is registered.
    mutable std::unordered_map<const TTypeInfo*, std::shared_ptr<const std::vector<std::string>>> FieldElements;
    // Atomic because it is read without Lock.
    std::atomic<std::uint64_t> FieldElementsGeneration{0};

    // Only type and name decide whether an entry is a duplicate: the same pair with another
    // namespace or external name changes nothing. One type may have several entries under
    // different names.
    void Add(const TTypeInfo& type, std::string_view ns, std::string_view name, std::string_view extName,
             bool isScalar)
    {
        std::lock_guard guard(Lock);
        for (const TypeEntry& e : Entries)
            if (e.Type == &type && e.Name == name)
                return;
        Entries.push_back(TypeEntry{&type, std::string(ns), std::string(name), std::string(extName), isScalar});
        const TypeEntry& added = Entries.back();
        FirstByType.try_emplace(&type, Entries.size() - 1);
        auto byName = FirstByURI.find(ns);
        if (byName == FirstByURI.end())
            byName = FirstByURI.emplace(std::string(ns), NameMap{}).first;
        // try_emplace keeps the first type registered under a namespace and XML name; a later one
        // still gets its entry in Entries but is not found by that name.
        byName->second.try_emplace(added.XMLName(), &type);
    }

    // The result points into Entries, so it may be used only while the lock is held: a later Add
    // can move the entries.
    const TypeEntry* First(const TTypeInfo& type) const
    {
        const auto found = FirstByType.find(&type);
        return found == FirstByType.end() ? nullptr : &Entries[found->second];
    }

    const PropEntry* Prop(const TTypeInfo& type, std::string_view propName) const
    {
        const auto found = PropNames.find(&type);
        if (found == PropNames.end())
            return nullptr;
        for (const PropEntry& p : found->second)
            if (p.PropName == propName)
                return &p;
        return nullptr;
    }

    std::string ElementName(const TTypeInfo& type, std::string_view propName) const
    {
        const PropEntry* p = Prop(type, propName);
        return p ? p->ElementName : std::string(propName);
    }
};

// The order matters, because the first registration of a type decides what TypeToURI answers.
// TXSDecimal is therefore written as decimal, although positiveInteger also leads to it through
// URIToType.
TRemotableClassRegistry::TRemotableClassRegistry() : FImpl(std::make_unique<Impl>())
{
    RegisterXSInfo(StringType(), XMLSchemaNamespace, "string", "");
    RegisterXSInfo(IntegerType(), XMLSchemaNamespace, "int", "");
    RegisterXSInfo(BooleanType(), XMLSchemaNamespace, "boolean", "");
    RegisterXSClass(TXSDecimal::StaticType(), XMLSchemaNamespace, "decimal", "", true);
    RegisterXSClass(TXSDateTime::StaticType(), XMLSchemaNamespace, "dateTime", "", true);
    for (const char* name : {"negativeInteger", "nonNegativeInteger", "nonPositiveInteger", "positiveInteger"})
        RegisterXSClass(TXSDecimal::StaticType(), XMLSchemaNamespace, name, "", true);
    RegisterXSClass(TXSDateTime::StaticType(), XMLSchemaNamespace, "timeInstant", "", true);
}

TRemotableClassRegistry::~TRemotableClassRegistry() = default;

void TRemotableClassRegistry::RegisterXSClass(const TTypeInfo& type, std::string_view ns, std::string_view name,
                                              std::string_view extName, bool isScalar, TObjMultiRefOption)
{
    FImpl->Add(type, ns, name, extName, isScalar);
}

void TRemotableClassRegistry::RegisterXSInfo(const TTypeInfo& type, std::string_view ns, std::string_view name,
                                             std::string_view extName)
{
    FImpl->Add(type, ns, name, extName, false);
}

void TRemotableClassRegistry::RegisterExternalPropName(const TTypeInfo& type, std::string_view propName,
                                                       std::string_view extName)
{
    std::lock_guard guard(FImpl->Lock);
    // The first external name of a property stays; a second registration neither replaces it nor
    // drops the gathered list.
    if (!FImpl->First(type) || FImpl->Prop(type, propName))
        return;
    FImpl->PropNames[&type].push_back(
        PropEntry{std::string(propName), std::string(extName), ElementNameFromExternal(propName, extName)});
    // Erasing gives up only the registry's reference, so a list handed out earlier lives on with
    // its holders. The counter advances while the lock is still held: a reader that sees the new
    // number and asks again gets a list made with the new name.
    FImpl->FieldElements.erase(&type);
    FImpl->FieldElementsGeneration.fetch_add(1, std::memory_order_release);
}

// When the type has no entry, `out` is left as it was.
bool TRemotableClassRegistry::TypeToURI(const TTypeInfo& type, TXMLTypeName& out) const
{
    std::lock_guard guard(FImpl->Lock);
    const TypeEntry* e = FImpl->First(type);
    if (!e)
        return false;
    out.Namespace = e->Namespace;
    out.Name = e->XMLName();
    return true;
}

const TTypeInfo* TRemotableClassRegistry::URIToType(std::string_view ns, std::string_view name) const
{
    std::lock_guard guard(FImpl->Lock);
    const auto byName = FImpl->FirstByURI.find(ns);
    if (byName == FImpl->FirstByURI.end())
        return nullptr;
    const auto found = byName->second.find(name);
    return found == byName->second.end() ? nullptr : found->second;
}

std::string TRemotableClassRegistry::GetExternalPropName(const TTypeInfo& type, std::string_view propName) const
{
    std::lock_guard guard(FImpl->Lock);
    const PropEntry* p = FImpl->Prop(type, propName);
    return p ? p->ExtName : std::string(propName);
}

std::string TRemotableClassRegistry::GetElementName(const TTypeInfo& type, std::string_view propName) const
{
    std::lock_guard guard(FImpl->Lock);
    return FImpl->ElementName(type, propName);
}

std::shared_ptr<const std::vector<std::string>> TRemotableClassRegistry::FieldElementNames(const TTypeInfo& type) const
{
    std::lock_guard guard(FImpl->Lock);
    // Indexing adds a null pointer for a type seen for the first time, and the test below then
    // fills it.
    auto& names = FImpl->FieldElements[&type];
    if (!names) {
        auto made = std::make_shared<std::vector<std::string>>();
        made->reserve(type.Fields.size());
        // Calls the helper in Impl, since GetElementName would lock the same mutex again.
        for (const TFieldInfo& field : type.Fields)
            made->push_back(FImpl->ElementName(type, field.Name));
        names = std::move(made);
    }
    return names;
}

std::uint64_t TRemotableClassRegistry::FieldElementNamesGeneration() const noexcept
{
    return FImpl->FieldElementsGeneration.load(std::memory_order_acquire);
}

bool TRemotableClassRegistry::IsScalar(const TTypeInfo& type) const
{
    std::lock_guard guard(FImpl->Lock);
    const TypeEntry* e = FImpl->First(type);
    return e && e->IsScalar;
}

TRemotableClassRegistry& RemClassRegistry()
{
    static TRemotableClassRegistry registry;
    return registry;
}

// An empty external name gives the property name, text without a leading '[' is the element name
// itself, and a bracketed list is searched for the key ExtName, matched with case. For [Foo=1,
// ExtName="type"] the first round reads Foo with value 1, the next skips the comma and space,
// reads ExtName and returns type. The first ExtName decides, even when its value is empty.
std::string ElementNameFromExternal(std::string_view propName, std::string_view extName)
{
    if (extName.empty())
        return std::string(propName);
    if (extName.front() != '[')
        return std::string(extName);
    // An empty list "[]" or one without its closing bracket gives the property name.
    if (extName.size() <= 2 || extName.back() != ']')
        return std::string(propName);
    const std::string_view list = extName.substr(1, extName.size() - 2);
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsBlank(list[i]))
            ++i;
        const std::size_t keyStart = i;
        while (i < list.size() && list[i] != '=' && !IsBlank(list[i]))
            ++i;
        const std::string_view key = list.substr(keyStart, i - keyStart);
        // Commas and line breaks are not skipped here, so they end a key that has no '=' and its
        // value stays empty.
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t'))
            ++i;
        std::string_view value;
        if (i < list.size() && list[i] == '=') {
            // Stepping over '=' also moves the loop forward when no key stands before it.
            ++i;
            while (i < list.size() && (list[i] == ' ' || list[i] == '\t'))
                ++i;
            if (i < list.size() && IsQuote(list[i])) {
                const char quote = list[i++];
                const std::size_t valueStart = i;
                // Blanks, commas and the other quote characters belong to a quoted value; without
                // a closing quote it runs to the end of the list.
                while (i < list.size() && list[i] != quote)
                    ++i;
                value = list.substr(valueStart, i - valueStart);
                if (i < list.size())
                    ++i; // closing quote
            } else {
                const std::size_t valueStart = i;
                while (i < list.size() && !IsBlank(list[i]))
                    ++i;
                value = list.substr(valueStart, i - valueStart);
            }
        }
        // An empty name cannot name an element; the property name is kept.
        if (key == "ExtName")
            return value.empty() ? std::string(propName) : std::string(value);
    }
    return std::string(propName);
}

} // namespace soap

