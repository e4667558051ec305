#include "soap/XmlEscape.h"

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

// The UTF-8 sequence starting at `i`: its length when it is well-formed, and
// whether the character it encodes is allowed (U+FFFE and U+FFFF are not).
// Length 0: the byte at `i` starts no well-formed sequence.
struct Sequence {
    std::size_t Length;
    bool Allowed;
};

Sequence ReadSequence(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return {cont(1) ? 2u : 0u, true};
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2))
            return {0, false};
        const std::uint32_t cp = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return {0, false};
        return {3, cp != 0xFFFE && cp != 0xFFFF};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return {0, false};
        const std::uint32_t cp = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        return {cp >= 0x10000 && cp <= 0x10FFFF ? 4u : 0u, true};
    }
    return {0, false};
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
            const Sequence seq = ReadSequence(text, i);
            if (seq.Length && seq.Allowed) {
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
