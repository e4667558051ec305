#include "soap/PrintableText.h"

#include "soap/Utf8Sequence.h"

namespace soap {

namespace {

constexpr char Hex[] = "0123456789abcdef";
constexpr std::string_view ParseErrorLineBreak = "\r\n";

void AppendByteEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0x0F];
}

void AppendCodePointEscape(std::string& out, char32_t cp)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += Hex[(cp >> shift) & 0x0F];
}

// Code points above ASCII that a terminal or a text view acts on.
bool IsControlAboveAscii(char32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9F) ||     // C1 controls (CSI, NEL, ...)
           cp == 0x2028 || cp == 0x2029 ||   // line and paragraph separators
           (cp >= 0x202A && cp <= 0x202E) || // bidirectional embeddings and overrides
           (cp >= 0x2066 && cp <= 0x2069) || // bidirectional isolates
           cp == 0x200E || cp == 0x200F;     // directional marks
}

void AppendPrintable(std::string& out, std::string_view text)
{
    std::size_t run = 0;
    std::size_t i = 0;
    const auto flush = [&] { out.append(text, run, i - run); };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        const TUtf8Sequence seq = ReadUtf8Sequence(text, i);
        if (seq.Length > 1 && !IsControlAboveAscii(seq.CodePoint)) {
            i += seq.Length;
            continue;
        }
        flush();
        if (seq.Length == 0) {
            AppendByteEscape(out, c);
            i += 1;
        } else if (seq.Length > 1) {
            AppendCodePointEscape(out, seq.CodePoint);
            i += seq.Length;
        } else {
            switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: AppendByteEscape(out, c); break;
            }
            i += 1;
        }
        run = i;
    }
    flush();
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendPrintable(out, text);
    return out;
}

std::string PrintableMessage(const Exception& error)
{
    const std::string_view message = error.Message();
    if (!dynamic_cast<const EDOMParseError*>(&error))
        return PrintableText(message);
    std::string out;
    out.reserve(message.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find(ParseErrorLineBreak, start);
        AppendPrintable(out, message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        out += ParseErrorLineBreak;
        start = end + ParseErrorLineBreak.size();
    }
    return out;
}

} // namespace soap
