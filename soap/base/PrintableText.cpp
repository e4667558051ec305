#include "soap/base/PrintableText.h"

#include "soap/base/Utf8Sequence.h"

namespace soap {

namespace {

constexpr char Hex[] = "0123456789abcdef";
constexpr std::string_view ParseErrorLineBreak = "\r\n";

// The two spellings of the one escape table.
enum class TFlavour { Console, Json };

// Writes the highest digit first: 0x1b with 2 digits gives '1' at shift 4, then 'b' at shift 0.
// Four digits suffice for the code points escaped here, the largest being 0x2069.
void AppendHex(std::string& out, std::string_view prefix, char32_t value, int digits)
{
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += Hex[(value >> shift) & 0x0F];
}

// Code points above ASCII that a terminal or a text view acts on.
bool IsControlAboveAscii(char32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9F) ||     // C1 controls (CSI, NEL, ...)
           cp == 0x2028 || cp == 0x2029 ||   // line and paragraph separators
           (cp >= 0x202A && cp <= 0x202E) || // bidirectional embeddings and overrides
           (cp >= 0x2066 && cp <= 0x2069) || // bidirectional isolates
           cp == 0x200E || cp == 0x200F ||   // directional marks
           cp == 0x061C;                     // the Arabic letter mark, a directional mark too
}

void AppendEscaped(std::string& out, std::string_view text, TFlavour flavour)
{
    const bool json = flavour == TFlavour::Json;
    std::size_t run = 0;
    std::size_t i = 0;
    const auto flush = [&] { out.append(text, run, i - run); };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && !(json && (c == '"' || c == '\\'))) {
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
            // JSON cannot carry the byte: the console's escape as text.
            if (json)
                AppendHex(out, "\\\\x", c, 2);
            else
                AppendByteEscape(out, c);
            i += 1;
        } else if (seq.Length > 1) {
            AppendCharacterEscape(out, seq.CodePoint);
            i += seq.Length;
        } else {
            switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (json)
                    AppendHex(out, "\\u", c, 4);
                else
                    AppendByteEscape(out, c);
                break;
            }
            i += 1;
        }
        run = i;
    }
    flush();
}

} // namespace

void AppendByteEscape(std::string& out, unsigned char byte)
{
    AppendHex(out, "\\x", byte, 2);
}

void AppendCharacterEscape(std::string& out, char32_t codePoint)
{
    if (codePoint > 0xFFFF)
        AppendHex(out, "\\U", codePoint, 8);
    else
        AppendHex(out, "\\u", codePoint, 4);
}

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text, TFlavour::Console);
    return out;
}

namespace {

// The part of `message` printed, and what is said of the rest ("" when
// nothing is cut).
struct TShownMessage {
    std::string_view Text;
    std::string Cut;
};

TShownMessage Shown(std::string_view message)
{
    if (message.size() <= MaxPrintedMessageBytes)
        return {message, {}};
    std::string_view head = message.substr(0, MaxPrintedMessageBytes);
    head.remove_suffix(CutUtf8Tail(head));
    return {head, " ... [cut at the limit of " + std::to_string(MaxPrintedMessageBytes) + " bytes: the message is " +
                      std::to_string(message.size()) + " bytes]"};
}

} // namespace

std::string PrintableMessage(const Exception& error)
{
    const TShownMessage shown = Shown(error.Message());
    return PrintableText(shown.Text) + shown.Cut;
}

std::string ConsoleMessage(const Exception& error)
{
    const TShownMessage shown = Shown(error.Message());
    const std::string_view message = shown.Text;
    if (!dynamic_cast<const EDOMParseError*>(&error))
        return PrintableText(message) + shown.Cut;
    std::string out;
    out.reserve(message.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find(ParseErrorLineBreak, start);
        AppendEscaped(out, message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                      TFlavour::Console);
        if (end == std::string_view::npos)
            break;
        out += ParseErrorLineBreak;
        start = end + ParseErrorLineBreak.size();
    }
    return out + shown.Cut;
}

std::string JsonStringLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    AppendEscaped(out, text, TFlavour::Json);
    out += '"';
    return out;
}

std::size_t CutUtf8Tail(std::string_view text)
{
    // The last byte that is no continuation byte, among the last four.
    std::size_t lead = text.size();
    // Four bytes back are enough, since no UTF-8 sequence is longer.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back)
        if ((static_cast<unsigned char>(text[text.size() - back]) & 0xC0) != 0x80) {
            lead = text.size() - back;
            break;
        }
    // Either the text is empty or its last four bytes are all continuation bytes, which no further
    // byte could complete.
    if (lead == text.size())
        return 0;
    const auto first = static_cast<unsigned char>(text[lead]);
    const std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    const std::size_t have = text.size() - lead;
    if (have >= need)
        return 0;
    // Completed by the smallest continuation bytes the lead allows, would
    // the bytes be a well-formed sequence?
    std::string candidate(text.substr(lead));
    // After a lone E0 or F0 lead, a second byte of 80 would make an overlong form, so filling
    // starts at A0 or 90.
    while (candidate.size() < need)
        candidate += static_cast<char>(candidate.size() == 1 && first == 0xE0   ? 0xA0
                                       : candidate.size() == 1 && first == 0xF0 ? 0x90
                                                                                : 0x80);
    // For a text ending in E2 82, need is 3 and have is 2; E2 82 80 is well formed, so the result
    // is 2.
    return ReadUtf8Sequence(candidate, 0).Length == need ? have : 0;
}

} // namespace soap
