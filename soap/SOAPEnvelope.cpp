/*
 * Checks that a parsed document is a SOAP 1.1 or 1.2 envelope and returns pointers to its parts.
 * The pointers lead into the document's own nodes, so the document must outlive the result. A
 * wrong shape raises ESOAPDomConvertError, while a header entry that must be understood raises
 * ERemotableException.
 */
#include "soap/SOAPEnvelope.h"

#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/Format.h"
#include "soap/TextCompare.h"

namespace soap {

namespace {

// No header class is registered, so no entry is turned into an object; only
// an entry that insists on being understood ends the call.
void HandleHeaderEntries(const TSOAPNode& header)
{
    for (const TSOAPNode* entry = header.FirstElementChild(); entry; entry = entry->NextElementSibling()) {
        const auto mustUnderstand = entry->UnprefixedAttribute("mustUnderstand");
        if (mustUnderstand && IsTrueText(*mustUnderstand))
            throw ERemotableException(Format(texts::MustUnderstandNotHandled, {entry->LocalName()}),
                                      texts::MustUnderstandFaultCode);
    }
}

} // namespace

TSOAPEnvelope ReadEnvelope(const TSOAPDocument& document)
{
    const TSOAPNode* root = document.DocumentElement();
    if (!root)
        throw ESOAPDomConvertError(texts::InvalidSOAPResponseNoDoc);
    if (root->LocalName() != "Envelope" ||
        (root->Namespace() != SOAP11EnvelopeNamespace && root->Namespace() != SOAP12EnvelopeNamespace))
        throw ESOAPDomConvertError(Format(texts::DocumentElementExpected,
                                          {SOAP11EnvelopeNamespace, "Envelope", root->Namespace(), root->LocalName()}));
    // Any child node passes here, even one that is no element; Body may then still be null in the
    // result.
    if (!root->FirstChild())
        throw ESOAPDomConvertError(texts::InvalidSOAPRequest);

    TSOAPEnvelope envelope;
    envelope.Envelope = root;
    for (const TSOAPNode* child = root->FirstElementChild(); child; child = child->NextElementSibling()) {
        // Children are matched by local name alone, and those with other names are skipped.
        if (child->LocalName() == "Header") {
            if (envelope.Header)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Header = child;
            // Entries are checked during the walk, so a refused one ends the call before a later
            // Body is seen.
            HandleHeaderEntries(*child);
        } else if (child->LocalName() == "Body") {
            if (envelope.Body)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Body = child;
            // Null when Body has no element child.
            envelope.BodyElement = child->FirstElementChild();
        }
    }
    return envelope;
}

} // namespace soap
