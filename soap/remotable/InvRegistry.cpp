/*
 * Keeps what is registered about each invokable interface, keyed by IID, and answers lookups of
 * its namespace, options, external method names and SOAP action. RegisterInterface must come
 * first: the other registrations do nothing for an unknown IID, and lookups then return null,
 * empty or default answers. One mutex guards the table, taken by each registration and lookup;
 * texts are returned as copies, so that nothing handed out depends on an entry after the lock is
 * released.
 */
#include "soap/remotable/InvRegistry.h"

#include "soap/base/TextCompare.h"
#include "soap/base/TextHash.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soap {

namespace {

constexpr std::string_view OperationNameToken = "%operationName%";

struct IntfEntry {
    // Points to the caller's metadata, which must outlive its use through the registry.
    const TIntfMetaData* Intf = nullptr;
    std::string Namespace;
    std::string SOAPAction;
    TIntfInvokeOptions Options = 0;
    std::vector<std::pair<std::string, std::string>> MethExtNames; // operation name, external name
};

// Returns a pointer into the entry, to be used only while the lock is held, as a later
// registration may move the names.
const std::string* FindMethExtName(const IntfEntry& entry, std::string_view methName)
{
    for (const auto& [name, extName] : entry.MethExtNames)
        if (SameTextIgnoringCase(name, methName))
            return &extName;
    return nullptr;
}

} // namespace

struct TInvokableClassRegistry::Impl {
    mutable std::mutex Lock;
    // The transparent comparison lets Find look up a string_view without building a std::string.
    // IIDs are matched exactly, letter case included.
    std::unordered_map<std::string, IntfEntry, TextHash, std::equal_to<>> ByIID;

    IntfEntry* Find(std::string_view iid)
    {
        const auto found = ByIID.find(iid);
        return found == ByIID.end() ? nullptr : &found->second;
    }
    const IntfEntry* Find(std::string_view iid) const { return const_cast<Impl*>(this)->Find(iid); }
};

TInvokableClassRegistry::TInvokableClassRegistry() : FImpl(std::make_unique<Impl>()) {}

TInvokableClassRegistry::~TInvokableClassRegistry() = default;

void TInvokableClassRegistry::RegisterInterface(const TIntfMetaData& intf, std::string_view ns, std::string_view,
                                                std::string_view, std::string_view)
{
    std::lock_guard guard(FImpl->Lock);
    // The first registration of an IID wins; a repeat changes neither namespace nor options.
    if (FImpl->Find(intf.IID))
        return;
    IntfEntry entry;
    entry.Intf = &intf;
    entry.Namespace = ns;
    if (!ns.empty())
        entry.Options |= ioHasNamespace;
    FImpl->ByIID.emplace(intf.IID, std::move(entry));
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TIntfMetaData& intf, std::string_view action)
{
    std::lock_guard guard(FImpl->Lock);
    if (IntfEntry* entry = FImpl->Find(intf.IID)) {
        entry->SOAPAction = action;
        entry->Options |= ioHasDefaultSOAPAction;
    }
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TIntfMetaData& intf, TIntfInvokeOptions options)
{
    std::lock_guard guard(FImpl->Lock);
    // Options accumulate: a later call can add flags but not remove any.
    if (IntfEntry* entry = FImpl->Find(intf.IID))
        entry->Options |= options;
}

void TInvokableClassRegistry::RegisterExternalMethName(const TIntfMetaData& intf, std::string_view methName,
                                                       std::string_view extName)
{
    std::lock_guard guard(FImpl->Lock);
    IntfEntry* entry = FImpl->Find(intf.IID);
    // A later name for the same operation would never be found: lookups take the first.
    if (!entry || FindMethExtName(*entry, methName))
        return;
    entry->MethExtNames.emplace_back(std::string(methName), std::string(extName));
}

const TIntfMetaData* TInvokableClassRegistry::GetInterface(std::string_view iid) const
{
    std::lock_guard guard(FImpl->Lock);
    const IntfEntry* entry = FImpl->Find(iid);
    return entry ? entry->Intf : nullptr;
}

std::string TInvokableClassRegistry::GetNamespaceByGUID(std::string_view iid) const
{
    std::lock_guard guard(FImpl->Lock);
    const IntfEntry* entry = FImpl->Find(iid);
    return entry ? entry->Namespace : std::string();
}

TIntfInvokeOptions TInvokableClassRegistry::GetIntfInvokeOptions(std::string_view iid) const
{
    std::lock_guard guard(FImpl->Lock);
    const IntfEntry* entry = FImpl->Find(iid);
    return entry ? entry->Options : 0;
}

std::string TInvokableClassRegistry::GetMethExternalName(const TIntfMetaData& intf, std::string_view methName) const
{
    std::lock_guard guard(FImpl->Lock);
    const IntfEntry* entry = FImpl->Find(intf.IID);
    const std::string* extName = entry ? FindMethExtName(*entry, methName) : nullptr;
    return extName ? *extName : std::string(methName);
}

std::string TInvokableClassRegistry::GetActionURIOfInfo(const TIntfMetaData& intf, std::string_view methName) const
{
    std::lock_guard guard(FImpl->Lock);
    const IntfEntry* entry = FImpl->Find(intf.IID);
    std::string operation;
    // The name is looked up here because GetMethExternalName would lock the same non-recursive
    // mutex again. An empty method name leaves the operation empty.
    if (!methName.empty()) {
        const std::string* extName = entry ? FindMethExtName(*entry, methName) : nullptr;
        operation = extName ? *extName : std::string(methName);
    }
    // With the action urn:x#%operationName% and the operation Add this gives urn:x#Add; an empty
    // operation keeps the token, and only its first occurrence is replaced.
    if (entry && (entry->Options & ioHasDefaultSOAPAction)) {
        std::string action = entry->SOAPAction;
        if (!operation.empty())
            if (const auto at = action.find(OperationNameToken); at != std::string::npos)
                action.replace(at, OperationNameToken.size(), operation);
        return action;
    }
    // Without a default action, namespace urn:x and operation Add give urn:x#Add; an unregistered
    // interface gives #Add.
    return (entry ? entry->Namespace : std::string()) + "#" + operation;
}

TInvokableClassRegistry& InvRegistry()
{
    // Built on first use, so registrations running during static initialization find it ready.
    static TInvokableClassRegistry registry;
    return registry;
}

} // namespace soap
