#include "soap/base/XmlEscape.h"

#include "soap/base/Utf8Sequence.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace soap {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

enum ByteClass : std::uint8_t { Plain, Escape, NonAscii };

// One table per context so that the common case, a run of plain ASCII, is a
// single lookup per byte and one append per run.
constexpr std::array<std::uint8_t, 256> MakeTable(bool attribute)
{
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = Escape;
    if (!attribute) {
        t['\t'] = Plain;
        t['\n'] = Plain;
    }
    t['&'] = Escape;
    t['<'] = Escape;
    t[attribute ? '"' : '>'] = Escape;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = NonAscii;
    return t;
}

constexpr auto TextTable = MakeTable(false);
constexpr auto AttributeTable = MakeTable(true);

std::string_view EscapeOf(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return Replacement; // a control character XML 1.0 does not allow
    }
}

void AppendEscaped(std::string& out, std::string_view text, const std::array<std::uint8_t, 256>& table)
{
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t cls = table[static_cast<unsigned char>(text[i])];
        if (cls == Plain) {
            ++i;
            continue;
        }
        std::size_t length = 1;
        if (cls == NonAscii) {
            // U+FFFE and U+FFFF are well-formed but not allowed in XML.
            const TUtf8Sequence seq = ReadUtf8Sequence(text, i);
            if (seq.Length && seq.CodePoint != 0xFFFE && seq.CodePoint != 0xFFFF) {
                i += seq.Length;
                continue;
            }
            if (seq.Length)
                length = seq.Length;
        }
        out.append(text.data() + run, i - run);
        out.append(cls == Escape ? EscapeOf(text[i]) : Replacement);
        i += length;
        run = i;
    }
    out.append(text.data() + run, text.size() - run);
}

} // namespace

void AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped(out, text, TextTable); }

void AppendEscapedAttribute(std::string& out, std::string_view value) { AppendEscaped(out, value, AttributeTable); }

} // namespace soap
