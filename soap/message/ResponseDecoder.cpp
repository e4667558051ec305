/*
 * Tells ReadMessage, through a callback, which type to read and which names mark the return
 * element, then judges what came back. `result` is assigned in the last step, so an earlier return
 * or throw leaves it untouched.
 */
#include "soap/message/ResponseDecoder.h"

#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/TextCompare.h"
#include "soap/message/MessageReader.h"
#include "soap/message/MessageTexts.h"
#include "soap/message/SOAPFault.h"

#include <utility>

namespace soap {

namespace {

// Objects, scalar objects and arrays may be missing from a response; a
// simple value may not.
bool ResultMayBeMissing(const TTypeInfo& type)
{
    return type.Kind == TTypeKind::Class || type.Kind == TTypeKind::Scalar || type.Kind == TTypeKind::Array;
}

} // namespace

bool IsReturnName(std::string_view localName) noexcept
{
    return SameTextIgnoringCase(localName, "Result") || SameTextIgnoringCase(localName, "Return");
}

void TResponseDecoder::Decode(std::string_view bytes, const TIntfMetaData& intf, int methodIndex,
                              TResultValue& result, TSOAPConvertOptions options)
{
    // at() also catches negative positions: -1 converts to the largest size_t and throws
    // std::out_of_range.
    const TIntfMethEntry& method = intf.Methods.at(static_cast<std::size_t>(methodIndex));
    const TTypeInfo* type = method.ResultType;
    const auto choose = [type](std::string_view localName, std::string_view) {
        TPartChoice choice;
        choice.Fault = IsFault(localName);
        choice.Type = type;
        choice.IsPartName = IsReturnName;
        // The XML text serves the error message below, so it is requested just for types whose
        // absence raises that error.
        choice.WantXMLWhenMissing = type && !ResultMayBeMissing(*type);
        return choice;
    };
    TMessageRead read = ReadMessage(bytes, choose, options);
    // A null type, for a method without a result, ends here, after ReadMessage has run, so its
    // errors still reach the caller.
    if (!read.HasBodyElement || !type)
        return;
    if (!read.PartFound) {
        if (ResultMayBeMissing(*type))
            return;
        throw ESOAPDomConvertError(Format(texts::ReturnNotFound, {read.BodyElementXML}));
    }
    result = std::move(read.Value);
}

} // namespace soap
