// Reading one UTF-8 sequence: the single place that decides what is
// well-formed UTF-8 for the escaping, excerpting and printing of texts and
// for reading the settings file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace soap {

// A UTF-8 sequence: its length in bytes and the code point it encodes.
struct TUtf8Sequence {
    std::size_t Length; // 0: no well-formed sequence starts here
    char32_t CodePoint;
};

// The sequence that starts at byte `i` of `s` (i < s.size()). Length 0 for a
// byte that starts no well-formed sequence: a stray continuation byte, a
// sequence cut short, an overlong form, an encoded surrogate or a code point
// above U+10FFFF. ASCII bytes are sequences of length 1.
inline TUtf8Sequence ReadUtf8Sequence(std::string_view s, std::size_t i) noexcept
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return {1, lead};
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!cont(1))
            return {0, 0};
        return {2, static_cast<char32_t>((lead & 0x1Fu) << 6 | (b(1) & 0x3Fu))};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2))
            return {0, 0};
        const char32_t cp = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return {0, 0};
        return {3, cp};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return {0, 0};
        const char32_t cp = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return {0, 0};
        return {4, cp};
    }
    return {0, 0};
}

} // namespace soap
