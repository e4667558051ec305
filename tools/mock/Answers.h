// The answers the mock gives, made in one place for the service, its
// scenarios and its replay.
#pragma once

#include "soap/remotable/Remotable.h"
#include "tools/mock/HTTPServer.h"

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The media type of every SOAP answer.
inline constexpr char XMLContentType[] = "text/xml; charset=utf-8";

// A SOAP fault with `status`, faultcode `code` and faultstring `text`, a
// faultactor `actor` when not empty and a detail element holding `detail`
// (`<detail/>` when empty; none for std::nullopt). SOAP 1.1 (4.4) asks a
// fault about the Body to carry one, so that a client tells it from a fault
// about a header entry, which carries none. Its log note is "fault: " and
// the text.
THTTPResponse FaultAnswer(int status, std::string_view code, const std::string& text, std::string_view actor = {},
                          std::optional<std::string_view> detail = std::string_view());
// `operation`'s answer (operation + "Response") with one part "return"
// holding `code` (ServiceTest's), its log note "ServiceTest code CODE".
THTTPResponse CodeAnswer(const std::string& operation, const std::string& code);
// `operation`'s answer with one part "return" holding `result` (an object
// of the operation's result class), written as multi-reference objects; the
// log note is left to the caller.
THTTPResponse ResultAnswer(const std::string& operation, const soap::TRemotable& result);
// `status` with `body` (text/plain) or, for an empty body, a short HTML page
// naming the status; its log note "status N".
THTTPResponse StatusAnswer(int status, const std::string& body = {});

} // namespace tools
