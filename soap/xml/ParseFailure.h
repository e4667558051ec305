// TParseFailure: why a parse of a message or document fails, as
// EDOMParseError reports it: the parser's reason, the line and the first 40
// characters of that line. Only the first failure counts. Used from the
// callbacks of a libxml2 parse (TParserEvents): besides libxml2's own
// errors, a start tag beyond the limits (StartTagLimits.h, checked on the
// whole text once the encoding is known), a document type declaration
// (refused before its internal subset is read, so that no entity is ever
// declared, loaded or expanded) and more namespace declarations in scope
// than allowed.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

namespace soap {

class TParseFailure {
public:
    // For a parse of `raw` (which must outlive this object).
    explicit TParseFailure(std::string_view raw) : FRaw(raw) {}

    // Raises EDOMParseError "Document is empty" for empty bytes and
    // "Document is too large" for more than the parser takes; nothing else.
    static void CheckSize(std::string_view raw);

    // At the start of the document, once its encoding is settled: checks the
    // start tags and stops the parser at a breach.
    void CheckStartTags(xmlParserCtxtPtr ctxt);
    // A document type declaration: kept as the failure; the parser stopped.
    void DocumentType(xmlParserCtxtPtr ctxt);
    // An error the parser reports: errors (not warnings) are kept and stop it.
    void Error(xmlParserCtxtPtr ctxt, xmlErrorPtr error);
    // An error libxml2 raises without the context (a failed character
    // conversion, possibly while the parser regrows its buffers): kept, the
    // parser not stopped; its source line is taken from the raw bytes.
    void ContextFreeError(xmlParserCtxtPtr ctxt, xmlErrorPtr error);
    // More namespace declarations in scope than allowed: kept as the
    // failure; the parser stopped.
    void TooManyDeclarations(xmlParserCtxtPtr ctxt);
    // Whether a failure is kept.
    bool Failed() const noexcept { return FFailed; }
    // After the parse: raises EDOMParseError for the failure kept, or for
    // the parser's last error when it found the document not well-formed.
    void RaiseIfFailed(xmlParserCtxtPtr ctxt);

private:
    template <class Source>
    void Keep(std::string reason, int line, Source source);

    std::string_view FRaw;
    bool FFailed = false;
    std::string FReason;
    int FLine = 0;
    std::string FSource;
};

} // namespace soap
