/*
 * Pairs a method's parameter names and types with the caller's argument values and passes the
 * pairs to WriteRpcMessage, which produces the document.
 */
#include "soap/message/RequestEncoder.h"

#include "soap/remotable/InvRegistry.h"
#include "soap/message/RpcMessageWriter.h"

#include <stdexcept>
#include <vector>

namespace soap {

std::string TRequestEncoder::Encode(const TEncodeCall& call)
{
    std::string document;
    Encode(call, document);
    return document;
}

void TRequestEncoder::Encode(const TEncodeCall& call, std::string& document)
{
    const TIntfMethEntry* method = MethodAt(*call.Intf, call.MethodIndex);
    if (!method)
        throw std::invalid_argument("no method at position " + std::to_string(call.MethodIndex) + " of " +
                                    call.Intf->Name);
    // Must precede the loop, which indexes Args by parameter position. Out-only parameters count
    // too: one in and one out parameter need two arguments, though only one part is written.
    if (call.Args.size() != method->Params.size())
        throw std::invalid_argument("wrong number of arguments for " + method->Name);

    std::vector<TRpcPart> parts;
    parts.reserve(method->Params.size());
    for (std::size_t i = 0; i < method->Params.size(); ++i) {
        const TIntfParamEntry& param = method->Params[i];
        if (param.Mode != TParamMode::Out)
            parts.push_back(TRpcPart{param.Name, param.Type, call.Args[i]});
    }
    const std::string ns =
        call.OperationNamespace.empty() ? InvRegistry().GetNamespaceByGUID(call.Intf->IID) : call.OperationNamespace;
    // The method's own name serves here as the lookup key; the element carries the external name
    // found for it.
    WriteRpcMessage(document, ns, InvRegistry().GetMethExternalName(*call.Intf, method->Name), parts, call.Options);
}

} // namespace soap
