// The invocation registry: the process-wide table of invokable interfaces
// with their namespace, SOAP action template, invoke options and external
// names. Created on first use; every operation holds its own lock.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/Invokable.h"

#include <memory>
#include <string>
#include <string_view>

namespace soap {

class TInvokableClassRegistry {
public:
    TInvokableClassRegistry();
    ~TInvokableClassRegistry();
    TInvokableClassRegistry(const TInvokableClassRegistry&) = delete;
    TInvokableClassRegistry& operator=(const TInvokableClassRegistry&) = delete;

    // Adds an entry with empty invoke options (ioHasNamespace when `ns` is not
    // empty). An interface that already has an entry stays unchanged.
    // `wsdlEncoding`, `doc` and `extName` are accepted as registrations give
    // them and not kept: no call reads them.
    void RegisterInterface(const TIntfMetaData& intf, std::string_view ns, std::string_view wsdlEncoding,
                           std::string_view doc, std::string_view extName);
    // Stores the SOAP action template and adds ioHasDefaultSOAPAction; no
    // entry: does nothing.
    void RegisterDefaultSOAPAction(const TIntfMetaData& intf, std::string_view action);
    // Adds `options` to the entry's invoke options; no entry: does nothing.
    void RegisterInvokeOptions(const TIntfMetaData& intf, TIntfInvokeOptions options);
    // Registers an external name for an operation; no entry: does nothing.
    void RegisterExternalMethName(const TIntfMetaData& intf, std::string_view methName, std::string_view extName);

    // The registered interface with this identifier (exact), or nullptr.
    const TIntfMetaData* GetInterface(std::string_view iid) const;
    // The interface's namespace; "" without entry.
    std::string GetNamespaceByGUID(std::string_view iid) const;
    // The interface's invoke options; 0 without entry.
    TIntfInvokeOptions GetIntfInvokeOptions(std::string_view iid) const;
    // The operation's registered external name (operation matched without
    // regard to case), else `methName` itself.
    std::string GetMethExternalName(const TIntfMetaData& intf, std::string_view methName) const;
    // The SOAP action of a call of `methName` (empty: the unreplaced template).
    std::string GetActionURIOfInfo(const TIntfMetaData& intf, std::string_view methName) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The process-wide invocation registry.
TInvokableClassRegistry& InvRegistry();

} // namespace soap
