// The source text that libxml2's parser reads, as UTF-8: the whole text for
// the checks made before parsing, and the line that a parse error is
// reported with (its first 40 characters).
//
// This is the one place that reads the parser's input buffers, which
// libxml2 exposes in its context but does not document as stable.
#pragma once

#include <libxml/parser.h>

#include <string>
#include <string_view>

namespace soap {

// The first characters of a source line reported with a parse error.
inline constexpr std::size_t ParseErrorLineCharacters = 40;

// The first characters of line `line` (from 1) of the document `raw` that
// `ctxt` is parsing, taken from the parser's buffers while they hold the
// start of the line, else from `raw` converted anew. Bytes that are no
// UTF-8 become U+FFFD; "" when the parser has no input.
std::string ParseErrorLine(xmlParserCtxtPtr ctxt, std::string_view raw, int line);

// The same line taken from `raw` alone (converted from the parser's
// encoding, if any), for an error raised while the parser's buffers are
// being regrown and must not be read.
std::string RawParseErrorLine(xmlParserCtxtPtr ctxt, std::string_view raw, int line);

// The text of the document `raw` that `ctxt` is parsing, once the parser has
// settled its encoding (after the XML declaration): `raw` itself when the
// parser reads it without conversion, else `raw` converted to UTF-8 into
// `converted` up to the first byte that cannot be converted.
std::string_view SourceText(xmlParserCtxtPtr ctxt, std::string_view raw, std::string& converted);

// The first characters of line `line` (from 1) of the UTF-8 `text`, a
// leading byte-order mark skipped; "" past the last line.
std::string LineOfText(std::string_view text, int line);

} // namespace soap
