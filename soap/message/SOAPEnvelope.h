// The envelope of a parsed SOAP message: the checks of its document element
// and of its Header and Body, and the header entries that must be understood.
#pragma once

#include "soap/base/Namespaces.h"
#include "soap/xml/SOAPDocument.h"

namespace soap {

// The parts of an envelope that were found; all nodes belong to the document.
struct TSOAPEnvelope {
    const TSOAPNode* Envelope = nullptr;
    // The Header element, or nullptr when there is none.
    const TSOAPNode* Header = nullptr;
    // The Body element, or nullptr when there is none.
    const TSOAPNode* Body = nullptr;
    // The first element child of the Body (the operation or response element,
    // or a Fault); nullptr when the Body has none or there is no Body.
    const TSOAPNode* BodyElement = nullptr;
};

// Whether the header entry `entry` (an element child of a Header) must be
// understood: it has an attribute named exactly "mustUnderstand" without
// prefix whose value is "1" or "true" in any letter case, or the attribute
// mustUnderstand in the namespace of its document element (the Envelope)
// with the value "1" for the SOAP 1.1 envelope namespace, "1" or "true" for
// the SOAP 1.2 one (XML blanks around allowed, as for any xsd:boolean);
// the latter form counts only when the document element is in one of the
// two envelope namespaces. False for any other entry.
bool IsMandatoryHeaderEntry(const TSOAPNode& entry) noexcept;

// Checks the envelope of `document` and handles its header entries, taking
// the children of the Envelope in document order and skipping all but
// elements named Header and Body (local names, exact; their namespaces are
// not examined). SOAP 1.1 and SOAP 1.2 envelopes are read alike. Raises
// ESOAPDomConvertError "Invalid SOAP Response" without document element,
// "DocumentElement %s:%s expected, %s:%s found" when it is not an Envelope
// of either envelope namespace, "Invalid SOAP request" for an Envelope
// without any child node, "Invalid SOAP response" for a second Header or
// Body; ERemotableException "Soap header %s with attribute 'mustUnderstand'
// set to true was not handled" (FaultCode "MustUnderstand") for the first
// header entry that must be understood (IsMandatoryHeaderEntry), with its
// local name. A Header after the Body is accepted.
TSOAPEnvelope ReadEnvelope(const TSOAPDocument& document);

} // namespace soap
