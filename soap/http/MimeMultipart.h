// The first part of a MIME multipart body (multipart/related responses carry
// the SOAP envelope in their first part, attachments after it).
#pragma once

#include <string_view>

namespace soap {

// The body of the first part of `body`, split at `boundary` ("--" + boundary
// delimiter lines, part headers ending in an empty line). A body without a
// first delimiter or without the end of the part headers gives `body` whole.
// Raises ESOAPHTTPException "Multipart response truncated…" when the first
// part is not followed by a delimiter, or no close delimiter ("--" boundary
// "--") ends the body's parts: the answer was cut short.
std::string_view FirstMultipartBody(std::string_view body, std::string_view boundary);

} // namespace soap
