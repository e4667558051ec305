// Writing SOAP 1.1 fault documents, as a service answers with them (the
// counterpart of SOAPFault.h, which reads them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace soap {

// Fault codes of SOAP 1.1 (section 4.4.1), with the envelope prefix.
inline constexpr char ClientFaultCode[] = "SOAP-ENV:Client";
inline constexpr char ServerFaultCode[] = "SOAP-ENV:Server";
inline constexpr char MustUnderstandFaultCode[] = "SOAP-ENV:MustUnderstand";

// The UTF-8 document of a SOAP 1.1 Envelope whose Body holds one Fault with
// faultcode `faultCode` and faultstring `faultString` (escaped; an empty
// text gives an empty faultstring element), a faultactor `faultActor`
// (escaped) when not empty, and a detail element holding `detailMarkup`
// as given (XML content, not escaped) when there is one: `<detail/>` for
// empty markup, none for std::nullopt.
std::string SOAPFaultDocument(std::string_view faultCode, std::string_view faultString,
                              std::string_view faultActor = {},
                              std::optional<std::string_view> detailMarkup = std::nullopt);

} // namespace soap
