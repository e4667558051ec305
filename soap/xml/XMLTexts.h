// The fixed texts of XML reading: parse errors, the parser's reasons and
// the limits on start tags and ids. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char DOMParseError[] = "%s%s%s: %d%s%s";
inline constexpr char DuplicatesNotAllowed[] = "Duplicates not allowed";

// The parser's reason for a document type declaration, for empty bytes and
// for a document too large for it; start-tag limits.
inline constexpr char DTDProhibited[] = "DTD is prohibited";
inline constexpr char DocumentIsEmpty[] = "Document is empty";
inline constexpr char DocumentTooLarge[] = "Document is too large";
inline constexpr char TooManyAttributes[] = "Element with more than %d attributes (namespace declarations included)";
inline constexpr char TooManyNamespaceDeclarations[] = "More than %d namespace declarations in scope";

} // namespace soap::texts
