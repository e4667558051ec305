// Limits on start tags, checked on the whole document before libxml2 reads
// it. libxml2 2.9 compares each attribute of an element with every other one
// (the duplicate check) and looks every prefix up through every namespace
// declaration in scope, so without these limits one element with a few
// hundred thousand attributes takes minutes of CPU. With them, parsing stays
// linear in the size of any document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

// The most attributes one element may carry, namespace declarations included.
inline constexpr std::size_t MaxAttributesPerElement = 256;
// The most namespace declarations that may be in scope at once (on an
// element and its ancestors together).
inline constexpr std::size_t MaxNamespaceDeclarationsInScope = 256;

// A start tag beyond one of the limits.
struct TStartTagBreach {
    std::string Reason; // the limit and its value, as a parser's reason
    int Line;           // the line of the start tag, from 1
};

// Whether an element of the XML text `text` (UTF-8 or another encoding that
// writes markup in ASCII) carries more attributes than allowed, checked
// before the parser reads it; if one does, the first start tag that goes
// beyond either limit, else nullopt. Comments, CDATA sections, processing
// instructions and quoted attribute values are skipped as the parser skips
// them; reading stops at a document type declaration, which the parser
// refuses, and at markup the parser would reject before reaching what
// follows. The declarations in scope are otherwise counted as the parser
// reports them, element by element: it looks them up linearly only within
// the limit on attributes.
std::optional<TStartTagBreach> FindStartTagBreach(std::string_view text);

} // namespace soap
