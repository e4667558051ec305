/*
 * Converts bytes to and from the two text forms of XML Schema binary data. Base64 decoding looks
 * each character up in a table built at compile time and collects digits until a group of four is
 * full; hex decoding trims the ends and reads pairs. Both decoders give nullopt instead of partial
 * output, and the functions share nothing but constant data.
 */
#include "soap/base/XSBinary.h"

#include "soap/base/TextCompare.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace soap {

namespace {

// The marks are negative so that they cannot be mistaken for a digit value, 0 to 63, in the same
// table.
constexpr std::int8_t NoDigit = -1;
constexpr std::int8_t Padding = -2;
constexpr std::int8_t Space = -3;

constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> Base64Digits = [] {
    std::array<std::int8_t, 256> digits{};
    digits.fill(NoDigit);
    for (std::size_t i = 0; i < Base64Alphabet.size(); ++i)
        digits[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<std::int8_t>(i);
    digits['='] = Padding;
    for (const char c : {' ', '\t', '\r', '\n'})
        digits[static_cast<unsigned char>(c)] = Space;
    return digits;
}();

int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string EncodeBase64(std::string_view bytes)
{
    std::string out;
    // Rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // Absent bytes count as zero, so the bits left over are the zeros DecodeBase64 insists on.
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes fill n + 1 digits: "M" (0x4D) makes the group 0x4D0000, digits 19 and 16, hence
        // "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? Base64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0; // the digits of the group being read
    int digits = 0;          // in `group`
    int padding = 0;         // "=" read; only white space and "=" may follow
    for (const char c : text) {
        const std::int8_t d = Base64Digits[static_cast<unsigned char>(c)];
        if (d == Space)
            continue;
        if (d == NoDigit)
            return std::nullopt;
        if (d == Padding) {
            // "xx==" or "xxx=" only: the group's padding ends the text.
            if (digits + padding < 2 || digits + padding == 4)
                return std::nullopt;
            ++padding;
            continue;
        }
        if (padding)
            return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(d);
        if (++digits == 4) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8 & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            digits = 0;
        }
    }
    if (digits == 0 && padding == 0)
        return bytes;
    // Refuses a group cut short, such as "TQ=" or "TWE".
    if (digits + padding != 4)
        return std::nullopt;
    // Two digits give one byte and four bits over, three give two bytes
    // and two bits over; the bits over must be zero.
    if (digits == 2) {
        // "TQ==" leaves 0x4D0 in the group, which gives 0x4D; "TR==" leaves 0x4D1 and is refused.
        if (group & 0xF)
            return std::nullopt;
        bytes += static_cast<char>(group >> 4);
    } else {
        if (group & 0x3)
            return std::nullopt;
        bytes += static_cast<char>(group >> 10);
        bytes += static_cast<char>(group >> 2 & 0xFF);
    }
    return bytes;
}

std::optional<std::string> DecodeHex(std::string_view text)
{
    // Trimmed before the length check, so blanks at the ends do not upset the pairing; a blank
    // inside fails in HexDigit.
    const std::string_view digits = TrimBlanks(text);
    if (digits.size() % 2)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

} // namespace soap
