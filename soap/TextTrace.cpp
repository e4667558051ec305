/*
 * Writes HTTP trace events to a stream as marked, escaped lines. Heads and notes are written at
 * once, whereas a body may arrive in several Record calls, so its kind, size and open line are
 * kept between them. CloseBody ends that state, and runs before a head or note, on a change of
 * body direction, at the end of a request and on destruction.
 */
#include "soap/TextTrace.h"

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

void AppendEscaped(std::string& out, char c)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned value keeps bytes from 0x80 up, such as UTF-8 sequences, out of the control
    // range.
    if (byte >= 0x20 && byte != 0x7f) {
        out += c;
        return;
    }
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        // Two hex digits, high half first: byte 0x1b becomes \x1b.
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 0xf];
    }
}

} // namespace

std::string EscapedControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        AppendEscaped(out, c);
    return out;
}

TTextTrace::TTextTrace(std::ostream& out, std::uint64_t maxBodyBytes) : FOut(out), FMaxBodyBytes(maxBodyBytes) {}

TTextTrace::~TTextTrace() { CloseBody(); }

void TTextTrace::CloseBody()
{
    if (!FInBody)
        return;
    // A body that did not end in a line break still needs one, or the next entry would join its
    // line.
    if (FLineOpen)
        FOut << '\n';
    if (FBodySeen > FMaxBodyBytes)
        FOut << MarkOf(FBodyKind) << " [body cut: " << FMaxBodyBytes << " of " << FBodySeen << " bytes shown]\n";
    FInBody = FLineOpen = false;
    FBodySeen = 0;
    FOut.flush();
}

// Head lines and notes come whole; their line breaks end trace lines and
// every other control character is escaped.
void TTextTrace::WriteLines(char mark, std::string_view text, bool escapeBreaks)
{
    std::string line;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!escapeBreaks && piece.ends_with('\r'))
            piece.remove_suffix(1);
        // Empty lines, such as the one that ends a head, leave no trace line.
        if (piece.empty())
            continue;
        line.assign(1, mark);
        line += ' ';
        line += EscapedControls(piece);
        line += '\n';
        FOut << line;
    }
}

void TTextTrace::Record(THTTPTraceKind kind, std::string_view data)
{
    if (!IsBody(kind)) {
        CloseBody();
        WriteLines(MarkOf(kind), data, false);
        FOut.flush();
        return;
    }
    if (FInBody && FBodyKind != kind)
        CloseBody();
    FInBody = true;
    FBodyKind = kind;
    // The room left under the limit. With a limit of 10 and 8 bytes seen, a piece of 5 shows 2 and
    // raises the count to 13, so CloseBody reports 10 of 13.
    const std::uint64_t shown = FBodySeen < FMaxBodyBytes ? FMaxBodyBytes - FBodySeen : 0;
    FBodySeen += data.size();
    data = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(shown, data.size())));
    std::string text;
    for (const char c : data) {
        // The mark waits for a line's first byte, so a line split over two calls gets one mark and
        // a final line break starts no empty line.
        if (!FLineOpen) {
            text += MarkOf(kind);
            text += ' ';
            FLineOpen = true;
        }
        if (c == '\n') {
            text += '\n';
            FLineOpen = false;
        } else {
            AppendEscaped(text, c);
        }
    }
    FOut << text;
}

void TTextTrace::EndOfRequest()
{
    CloseBody();
    FOut.flush();
}

} // namespace soap
