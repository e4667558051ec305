#include "soap/xml/ParseFailure.h"

#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/xml/ParserSource.h"
#include "soap/xml/StartTagLimits.h"
#include "soap/xml/XMLTexts.h"

#include <climits>
#include <cstdint>

namespace soap {

namespace {

std::string Reason(const char* message)
{
    std::string reason = message ? message : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return reason;
}

[[noreturn]] void RaiseParseError(std::string_view reason, int line, std::string_view source)
{
    throw EDOMParseError(Format(texts::DOMParseError, {reason, "\r\n", "Line", std::int64_t{line}, "\r\n", source}));
}

int CurrentLine(xmlParserCtxtPtr ctxt) { return ctxt->input ? ctxt->input->line : 0; }

} // namespace

void TParseFailure::CheckSize(std::string_view raw)
{
    if (raw.empty())
        RaiseParseError(texts::DocumentIsEmpty, 1, "");
    if (raw.size() > static_cast<std::size_t>(INT_MAX))
        RaiseParseError(texts::DocumentTooLarge, 0, "");
}

// The source line is read once the failure is kept: errors raised while it
// is read (a conversion failing again) are not kept.
template <class Source>
void TParseFailure::Keep(std::string reason, int line, Source source)
{
    if (FFailed)
        return;
    FFailed = true;
    FReason = std::move(reason);
    FLine = line;
    FSource = source();
}

void TParseFailure::CheckStartTags(xmlParserCtxtPtr ctxt)
{
    std::string converted;
    const std::string_view text = SourceText(ctxt, FRaw, converted);
    if (const auto breach = FindStartTagBreach(text)) {
        Keep(breach->Reason, breach->Line, [&] { return LineOfText(text, breach->Line); });
        xmlStopParser(ctxt);
    }
}

void TParseFailure::DocumentType(xmlParserCtxtPtr ctxt)
{
    const int line = CurrentLine(ctxt);
    Keep(texts::DTDProhibited, line, [&] { return ParseErrorLine(ctxt, FRaw, line); });
    xmlStopParser(ctxt);
}

// Only the first error is reported, and libxml2 would go on reading past it,
// into markup that the start tag limits were not checked against: a check
// stops at the first thing the parser rejects.
void TParseFailure::Error(xmlParserCtxtPtr ctxt, xmlErrorPtr error)
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    Keep(Reason(error->message), error->line, [&] { return ParseErrorLine(ctxt, FRaw, error->line); });
    xmlStopParser(ctxt);
}

void TParseFailure::ContextFreeError(xmlParserCtxtPtr ctxt, xmlErrorPtr error)
{
    if (!error || error->level < XML_ERR_ERROR || !ctxt || FFailed)
        return;
    const int line = error->line > 0 ? error->line : CurrentLine(ctxt);
    Keep(Reason(error->message), line, [&] { return RawParseErrorLine(ctxt, FRaw, line); });
}

void TParseFailure::TooManyDeclarations(xmlParserCtxtPtr ctxt)
{
    const int line = CurrentLine(ctxt);
    Keep(Format(texts::TooManyNamespaceDeclarations, {static_cast<std::int64_t>(MaxNamespaceDeclarationsInScope)}),
         line, [&] { return ParseErrorLine(ctxt, FRaw, line); });
    xmlStopParser(ctxt);
}

void TParseFailure::RaiseIfFailed(xmlParserCtxtPtr ctxt)
{
    if (!FFailed && !ctxt->wellFormed)
        Keep(Reason(ctxt->lastError.message), ctxt->lastError.line,
             [&] { return ParseErrorLine(ctxt, FRaw, ctxt->lastError.line); });
    if (FFailed)
        RaiseParseError(FReason, FLine, FSource);
}

} // namespace soap
