// Escaping of texts and attribute values for the documents the converter
// writes (UTF-8, XML 1.0).
//
// Characters that XML 1.0 does not allow (the control characters other than
// TAB, LF and CR; U+FFFE and U+FFFF) are each written as U+FFFD, the
// replacement character, and so is every byte that does not belong to
// well-formed UTF-8 (encoded surrogates included): the document stays
// well-formed and the rest of the text reaches the reader unchanged.
#pragma once

#include <string>
#include <string_view>

namespace soap {

// Appends `text` as element content: "&" "<" ">" as entity references, CR as
// "&#13;" (so that it survives the reader's line-end normalisation), other
// characters as they are or replaced as above. Empty text appends nothing.
void AppendEscapedText(std::string& out, std::string_view text);

// Appends `value` as the content of a double-quoted attribute value: "&" "<"
// and '"' as entity references, TAB, LF and CR as character references (so
// that attribute-value normalisation keeps them), other characters as they
// are or replaced as above. Empty value appends nothing.
void AppendEscapedAttribute(std::string& out, std::string_view value);

} // namespace soap
