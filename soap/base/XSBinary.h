// The lexical forms of binary data in XML Schema: xsd:base64Binary (also
// SOAP-ENC:base64, and the base64 of HTTP's Basic credentials) and
// xsd:hexBinary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace soap {

// `bytes` as base64 text (RFC 4648 alphabet, "=" padding, no line breaks);
// "" for no bytes.
std::string EncodeBase64(std::string_view bytes);

// The bytes that the base64 text `text` (RFC 2045 alphabet, "=" padding)
// stands for. XML white space (blank, tab, CR, LF) is allowed anywhere, so
// MIME-style lines of 76 characters read; "" for a text of white space only.
// nullopt for any other character, a length (white space left out) that is
// no multiple of four, padding before the end, or bits left over in the
// last group that are not zero (so that no two texts give the same bytes).
std::optional<std::string> DecodeBase64(std::string_view text);

// The bytes that the hexadecimal text `text` stands for: pairs of digits,
// letters in either case, XML white space allowed around it but not inside
// it; "" for a text of white space only. nullopt for any other text.
std::optional<std::string> DecodeHex(std::string_view text);

} // namespace soap
