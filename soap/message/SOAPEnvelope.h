// The rules of a SOAP envelope that the message reader (MessageReader.h)
// applies to the elements it meets: the document element, and the header
// entries that must be understood.
#pragma once

#include <optional>
#include <string_view>

namespace soap {

// Whether a document element with this local name and namespace is a SOAP
// Envelope: "Envelope" (exact) in the SOAP 1.1 or SOAP 1.2 envelope namespace.
bool IsEnvelope(std::string_view localName, std::string_view ns) noexcept;

// Whether a header entry must be understood, given the value of its
// attribute named exactly "mustUnderstand" without prefix (`unprefixed`),
// the value of its attribute mustUnderstand in the namespace of the
// document element (`inEnvelopeNamespace`) and that namespace: the
// unprefixed one is "1" or "true" in any letter case; or the namespace is
// the SOAP 1.1 envelope namespace and the value "1", or the SOAP 1.2 one and
// "1" or "true" (XML blanks around allowed, as for any xsd:boolean). False
// for missing attributes and any other namespace.
bool IsMandatoryHeaderEntry(std::optional<std::string_view> unprefixed,
                            std::optional<std::string_view> inEnvelopeNamespace,
                            std::string_view envelopeNamespace) noexcept;

} // namespace soap
