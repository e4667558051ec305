// TRequestEncoder: the converter's encoder; a call of an invokable interface
// becomes its SOAP 1.1 RPC/encoded request document (see RpcMessageWriter.h
// for the form).
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/Invokable.h"

#include <span>
#include <string>

namespace soap {

// One call to encode.
struct TEncodeCall {
    const TIntfMetaData* Intf;
    // The operation's position in the interface's method table.
    int MethodIndex;
    // The arguments in parameter order, one per parameter (out-only ones included, not written).
    std::span<const TArgValue> Args;
    // Namespace of the operation element; empty: the interface's registered
    // namespace (InvRegistry().GetNamespaceByGUID).
    std::string OperationNamespace;
    TSOAPConvertOptions Options = DefaultConvertOptions;
};

class TRequestEncoder {
public:
    // The complete UTF-8 request document of `call`: operation element named
    // with the operation's external name, one element per parameter that is
    // not out-only, named after the parameter. Keeps nothing between calls:
    // prefixes and identifiers start again at NS1 and 1 for every document.
    // Raises ESOAPDomConvertError "Remotable Type %s not registered" for an
    // unregistered type; throws std::invalid_argument for an unknown method
    // position, an argument count or value that does not fit the parameters,
    // and options other than RPC/encoded SOAP 1.1 (see WriteRpcMessage).
    std::string Encode(const TEncodeCall& call);
    // The same, written into `document` in place of its content (its
    // capacity reused; see WriteRpcMessage).
    void Encode(const TEncodeCall& call, std::string& document);
};

} // namespace soap
