// SOAP faults in a response: recognising the Fault element and turning it
// into the exception that ends the call.
#pragma once

#include "soap/xml/SOAPNode.h"

namespace soap {

// Whether `element` is a fault: its local name is exactly "Fault", whatever
// its prefix and namespace.
bool IsFault(const TSOAPNode& element) noexcept;

// Raises the ERemotableException that the Fault element `fault` describes.
// Its children faultcode, faultstring, faultactor and detail are found by
// local name without regard to case (the last one counts when a name occurs
// twice; other children are ignored). Message: the text of faultstring;
// when that is empty or missing, the XML text of detail; without detail, the
// XML text of the Fault. FaultCode and FaultActor: the texts of faultcode
// and faultactor as written; FaultDetail: the XML text of detail; "" when the
// element is missing. Raises EXMLDocError "Element "%s" does not contain a
// single text node" (with the element's name as written) instead when
// faultcode, faultstring or faultactor holds more than one node or a node
// that is no text or CDATA section.
[[noreturn]] void RaiseFault(const TSOAPNode& fault);

} // namespace soap
