// Secrets taken out of trace text before it reaches a trace sink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace soap {

// `text` with every URL's password masked (MaskedURLsIn) and every
// occurrence of each non-empty secret replaced by "***".
std::string Redacted(std::string_view text, const std::vector<std::string_view>& secrets);

// Header lines with the values of Authorization and Proxy-Authorization
// (names case-blind) replaced by "***"; other lines and line ends unchanged.
std::string RedactedHead(std::string_view head);

} // namespace soap
