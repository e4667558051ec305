// SOAP faults in a response: recognising the Fault element and turning it
// into the exception that ends the call.
#pragma once

#include <cstdint>
#include <string_view>

namespace soap {

class TRecordings;

// Whether an element with this local name is a fault: exactly "Fault",
// whatever its prefix and namespace.
bool IsFault(std::string_view localName) noexcept;

// Raises the ERemotableException that the Fault element recorded at `at` in
// `bytes` (a recording of `recordings`) describes. Its children faultcode,
// faultstring, faultactor and detail are found by local name without regard
// to case (the last one counts when a name occurs twice; other children are
// ignored). Message: the text of faultstring; when that is empty or missing,
// the XML text of detail; without detail, the XML text of the Fault.
// FaultCode and FaultActor: the texts of faultcode and faultactor as
// written; FaultDetail: the XML text of detail; "" when the element is
// missing. Raises EXMLDocError "Element "%s" does not contain a single text
// node" (with the element's name as written) instead when faultcode,
// faultstring or faultactor (in this order) holds more than one node or a
// node that is no text or CDATA section.
[[noreturn]] void RaiseFault(const TRecordings& recordings, std::string_view bytes, std::uint32_t at);

} // namespace soap
