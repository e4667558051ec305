// TSOAPDocument: an XML document parsed into a tree of TSOAPNode, with the
// table of its reference targets (the elements that carry an "id"). WSDL
// documents are read from it (soap/wsdl); SOAP messages are not: they are
// read straight from the parser's events (soap/message/MessageReader.h).
//
// Parsing is libxml2's: XML 1.0 with namespaces, the encoding taken from the
// byte-order mark or the XML declaration (UTF-8 without either; UTF-16,
// ISO-8859-x, windows-125x and the other encodings of the system's iconv),
// no network access, no DTD. A document with a document type declaration is
// rejected as a whole, so no entity can be declared, loaded or expanded.
// Element nesting is limited by the parser to 256 levels; an element may
// carry at most 256 attributes and at most 256 namespace declarations may be
// in scope (soap/xml/StartTagLimits.h), so that parsing stays linear in the size.
#pragma once

#include "soap/xml/SOAPNode.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace soap {

class TSOAPDocument {
public:
    // Parses `bytes` from their first byte and enters every element that has
    // an attribute named exactly "id", without prefix, in the reference table.
    // Raises EDOMParseError when the parser rejects the bytes (also for empty
    // bytes, for a document type declaration and for a start tag beyond the
    // limits above, which is found before parsing), with the parser's reason,
    // the line and the first 40 characters of that line; then EListError
    // "Duplicates not allowed" when two elements carry the same id value.
    explicit TSOAPDocument(std::string_view bytes);
    ~TSOAPDocument();
    TSOAPDocument(const TSOAPDocument&) = delete;
    TSOAPDocument& operator=(const TSOAPDocument&) = delete;

    // The document element; nullptr only for a document without one.
    const TSOAPNode* DocumentElement() const noexcept;
    // The reference target that `href` names: the element whose id value is
    // the text after a leading "#", compared exactly. nullptr when `href`
    // does not start with "#" or no element has that id.
    const TSOAPNode* Target(std::string_view href) const noexcept;
    // The number of reference targets: the elements that carry an id.
    std::size_t TargetCount() const noexcept;
    // The place of the element whose id value is `id` (compared exactly)
    // among the reference targets, in document order: 0 to TargetCount() - 1;
    // nullopt when no element has that id.
    std::optional<std::size_t> TargetPlace(std::string_view id) const noexcept;
    // The number of bytes that were parsed.
    std::size_t SourceSize() const noexcept;

private:
    struct TStore;
    class TBuilder;
    std::unique_ptr<TStore> FStore;
};

} // namespace soap
