/*
 * Checks the decoders for the two binary text forms of XML Schema, Base64 and hexadecimal. Both
 * tests use the same row type and compare the whole optional result, so a refusal and an empty
 * result are told apart. The decoders differ in white space: Base64 may have it anywhere,
 * hexadecimal only at the ends.
 */
#include "soap/base/XSBinary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* Name;
    std::string Text;
    // An empty string is a valid result of empty or blank input and differs from nullopt.
    std::optional<std::string> Bytes; // nullopt: refused
};

TEST(XSBinary, Base64GivesItsBytesWhereverWhiteSpaceIsAndRefusesAnythingElse)
{
    // Bits left over after the last byte must be zero. "MA==" holds 001100 000000, which is the
    // byte 00110000 ("0") and four zero bits. "MB==" ends in 0001 and is refused, though it would
    // yield the same byte. Blanks do not count towards the length, which must be a multiple of
    // four with its padding.
    const Case cases[] = {
        {"SOAP::Lite's request id", "UlEtMjAyNi0wMDAxIEHEnyY8Pg==", "RQ-2026-0001 Ağ&<>"},
        {"no padding needed", "MDAx", "001"},
        {"one padding character", "MDA=", "00"},
        {"two padding characters", "MA==", "0"},
        {"empty", "", ""},
        {"white space only", " \r\n\t", ""},
        {"MIME lines of 76 characters",
         "RmF0dXJhIHNhdMSxcsSxOiBnZcOnZXJzaXogZGXEn2VyOyBGYXR1cmEgc2F0xLFyxLE6IGdlw6dl\r\n"
         "cnNpeiBkZcSfZXI=\r\n",
         "Fatura satırı: geçersiz değer; Fatura satırı: geçersiz değer"},
        {"blanks between every character", " M D A x ", "001"},
        {"blanks inside the padding", "MA= =", "0"},
        {"all bytes", "AP8Afw==", std::string("\x00\xff\x00\x7f", 4)},
        {"a character outside the alphabet", "MD*x", std::nullopt},
        {"the URL-safe alphabet", "-_8=", std::nullopt},
        {"a length no multiple of four", "MDAxM", std::nullopt},
        {"padding left out", "MA", std::nullopt},
        {"padding in the middle", "MA==MDAx", std::nullopt},
        {"three padding characters", "M===", std::nullopt},
        {"padding alone", "====", std::nullopt},
        {"a fifth character after padding", "MDA=x", std::nullopt},
        {"bits over that are not zero, one byte", "MB==", std::nullopt},
        {"bits over that are not zero, two bytes", "MDB=", std::nullopt},
        {"a non-breaking space", "MDAx\xC2\xA0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::DecodeBase64(c.Text), c.Bytes);
    }
}

TEST(XSBinary, HexGivesItsBytesWithBlanksOnlyAroundIt)
{
    // Two digits make a byte in either case: 30 30 C4 9E is "00" followed by the two UTF-8 bytes
    // of "Ğ".
    const Case cases[] = {
        {"upper case", "3030C49E", "00Ğ"},
        {"lower case", "3030c49e", "00Ğ"},
        {"blanks around", "\r\n 3030 \t", "00"},
        {"empty", "", ""},
        {"all bytes", "00FF", std::string("\x00\xff", 2)},
        {"an odd number of digits", "303", std::nullopt},
        {"a blank inside", "30 30", std::nullopt},
        {"no hexadecimal digit", "3G", std::nullopt},
        {"a 0x prefix", "0x30", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::DecodeHex(c.Text), c.Bytes);
    }
}

} // namespace
