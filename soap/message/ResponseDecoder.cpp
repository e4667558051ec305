#include "soap/message/ResponseDecoder.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/xml/SOAPDocument.h"
#include "soap/message/SOAPEnvelope.h"
#include "soap/message/SOAPFault.h"
#include "soap/message/StreamingDecoder.h"
#include "soap/base/TextCompare.h"
#include "soap/message/ValueReader.h"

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

const TSOAPNode* FindReturnElement(const TSOAPNode& response) noexcept
{
    const TSOAPNode* first = response.FirstElementChild();
    if (first && !first->NextElementSibling())
        return first;
    for (const TSOAPNode* child = first; child; child = child->NextElementSibling())
        if (SameTextIgnoringCase(child->LocalName(), "Result") || SameTextIgnoringCase(child->LocalName(), "Return"))
            return child;
    return nullptr;
}

void TResponseDecoder::Decode(std::string_view bytes, const TIntfMetaData& intf, int methodIndex,
                              TResultValue& result, TSOAPConvertOptions options)
{
    const TIntfMethEntry& method = intf.Methods.at(static_cast<std::size_t>(methodIndex));
    // The shape services send is read straight from the parser's events;
    // every other shape, and every error, from the tree.
    if (method.ResultType && TStreamingDecoder::Decode(bytes, *method.ResultType, result, options))
        return;
    // Both per-response tables (reference targets in the document, objects
    // already read in the reader) go when these locals do, on every exit.
    const TSOAPDocument document(bytes);
    const TSOAPEnvelope envelope = ReadEnvelope(document);
    const TSOAPNode* response = envelope.BodyElement;
    if (!response)
        return;
    if (IsFault(*response))
        RaiseFault(*response);
    if (!method.ResultType)
        return;
    const TSOAPNode* returned = FindReturnElement(*response);
    if (!returned) {
        if (ResultMayBeMissing(*method.ResultType))
            return;
        throw ESOAPDomConvertError(Format(texts::ReturnNotFound, {response->XML()}));
    }
    TValueReader reader(document, options);
    TResultValue value = reader.ReadValue(*returned, *method.ResultType);
    result = std::move(value);
}

} // namespace soap
