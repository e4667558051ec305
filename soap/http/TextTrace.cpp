#include "soap/http/TextTrace.h"

#include "soap/base/PrintableText.h"

#include <algorithm>
#include <ostream>

namespace soap {

namespace {

bool IsBody(THTTPTraceKind kind) { return kind == THTTPTraceKind::BodySent || kind == THTTPTraceKind::BodyReceived; }

char MarkOf(THTTPTraceKind kind)
{
    switch (kind) {
    case THTTPTraceKind::HeadSent:
    case THTTPTraceKind::BodySent:
        return '>';
    case THTTPTraceKind::HeadReceived:
    case THTTPTraceKind::BodyReceived:
        return '<';
    case THTTPTraceKind::Note:
        break;
    }
    return '*';
}

} // namespace

TTextTrace::TTextTrace(std::ostream& out, std::uint64_t maxBodyBytes) : FOut(out), FMaxBodyBytes(maxBodyBytes) {}

TTextTrace::~TTextTrace() { CloseBody(); }

void TTextTrace::CloseBody()
{
    if (!FInBody)
        return;
    const bool cut = FBodySeen > FBodyTaken;
    std::uint64_t shown = FBodyTaken;
    // With a limit of 4, the 5 bytes of "abcé" leave the first byte of "é" held: 4 taken less 1
    // held gives "3 of 5 bytes shown".
    if (cut) {
        // The bytes that would complete the held sequence lie past the cut.
        shown -= FHeld.size();
    } else if (!FHeld.empty()) {
        WriteBodyText(FHeld); // the body ended inside a sequence: escaped bytes
    }
    FHeld.clear();
    if (FLineOpen)
        FOut << '\n';
    if (cut)
        FOut << MarkOf(FBodyKind) << " [body cut: " << shown << " of " << FBodySeen << " bytes shown]\n";
    FInBody = FLineOpen = false;
    FBodySeen = FBodyTaken = 0;
    FOut.flush();
}

// Head lines come whole, their line breaks ending trace lines. A note is one
// trace line: it may carry what a server chose (a certificate's subject, in
// the HTTP library's notes), whose line breaks would let the rest pass for
// lines of their own; they show escaped.
void TTextTrace::WriteLines(THTTPTraceKind kind, std::string_view text)
{
    const char mark = MarkOf(kind);
    if (kind == THTTPTraceKind::Note) {
        while (text.ends_with('\n') || text.ends_with('\r'))
            text.remove_suffix(1);
        if (!text.empty())
            FOut << mark << ' ' << PrintableText(text) << '\n';
        return;
    }
    std::string line;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (piece.ends_with('\r'))
            piece.remove_suffix(1);
        if (piece.empty())
            continue;
        line.assign(1, mark);
        line += ' ';
        line += PrintableText(piece);
        line += '\n';
        FOut << line;
    }
}

// Body text that holds whole UTF-8 sequences (or bytes that are none).
void TTextTrace::WriteBodyText(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        // A line left open by the previous piece goes on without a new mark: "ab" and then "cd"
        // give "> abcd".
        if (!FLineOpen) {
            out += MarkOf(FBodyKind);
            out += ' ';
            FLineOpen = true;
        }
        const auto end = text.find('\n');
        out += PrintableText(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        out += '\n';
        FLineOpen = false;
        text.remove_prefix(end + 1);
    }
    FOut << out;
}

void TTextTrace::Record(THTTPTraceKind kind, std::string_view data)
{
    if (!IsBody(kind)) {
        CloseBody();
        WriteLines(kind, data);
        FOut.flush();
        return;
    }
    if (FInBody && FBodyKind != kind)
        CloseBody();
    FInBody = true;
    FBodyKind = kind;
    const std::uint64_t room = FMaxBodyBytes - FBodyTaken;
    const std::string_view taken = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size())));
    FBodySeen += data.size();
    FBodyTaken += taken.size();
    // A sequence split between two pieces is shown whole.
    std::string text = std::move(FHeld);
    text.append(taken);
    const std::size_t held = CutUtf8Tail(text);
    FHeld.assign(text, text.size() - held, held);
    text.resize(text.size() - held);
    WriteBodyText(text);
}

void TTextTrace::EndOfRequest()
{
    CloseBody();
    FOut.flush();
}

} // namespace soap
