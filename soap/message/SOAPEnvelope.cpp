#include "soap/message/SOAPEnvelope.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/TextCompare.h"

namespace soap {

namespace {

// No header class is registered, so no entry is turned into an object; only
// an entry that insists on being understood ends the call.
void HandleHeaderEntries(const TSOAPNode& header)
{
    for (const TSOAPNode* entry = header.FirstElementChild(); entry; entry = entry->NextElementSibling()) {
        if (IsMandatoryHeaderEntry(*entry))
            throw ERemotableException(Format(texts::MustUnderstandNotHandled, {entry->LocalName()}),
                                      texts::MustUnderstandFaultCode);
    }
}

} // namespace

bool IsMandatoryHeaderEntry(const TSOAPNode& entry) noexcept
{
    // The unprefixed attribute counts whatever the envelope's version.
    const auto unprefixed = entry.UnprefixedAttribute("mustUnderstand");
    if (unprefixed && IsTrueText(*unprefixed))
        return true;
    const TSOAPNode* envelope = &entry;
    while (envelope->Parent())
        envelope = envelope->Parent();
    const std::string_view ns = envelope->Namespace();
    if (ns != SOAP11EnvelopeNamespace && ns != SOAP12EnvelopeNamespace)
        return false;
    const auto value = entry.Attribute(ns, "mustUnderstand");
    if (!value)
        return false;
    // Both are of type xsd:boolean, whose blanks around do not count; SOAP
    // 1.1 allows only "0" and "1".
    const std::string_view flag = TrimBlanks(*value);
    return flag == "1" || (ns == SOAP12EnvelopeNamespace && flag == "true");
}

TSOAPEnvelope ReadEnvelope(const TSOAPDocument& document)
{
    const TSOAPNode* root = document.DocumentElement();
    if (!root)
        throw ESOAPDomConvertError(texts::InvalidSOAPResponseNoDoc);
    if (root->LocalName() != "Envelope" ||
        (root->Namespace() != SOAP11EnvelopeNamespace && root->Namespace() != SOAP12EnvelopeNamespace))
        throw ESOAPDomConvertError(Format(texts::DocumentElementExpected,
                                          {SOAP11EnvelopeNamespace, "Envelope", root->Namespace(), root->LocalName()}));
    if (!root->FirstChild())
        throw ESOAPDomConvertError(texts::InvalidSOAPRequest);

    TSOAPEnvelope envelope;
    envelope.Envelope = root;
    for (const TSOAPNode* child = root->FirstElementChild(); child; child = child->NextElementSibling()) {
        if (child->LocalName() == "Header") {
            if (envelope.Header)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Header = child;
            HandleHeaderEntries(*child);
        } else if (child->LocalName() == "Body") {
            if (envelope.Body)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Body = child;
            envelope.BodyElement = child->FirstElementChild();
        }
    }
    return envelope;
}

} // namespace soap
