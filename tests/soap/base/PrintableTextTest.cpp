#include "soap/base/PrintableText.h"

#include "soap/base/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(PrintableText, ShowsWhatCouldActOnATerminalAsEscapesAndKeepsTheRest)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Printed;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"plain ASCII", "Servis bakımda (500) - 'x'", "Servis bakımda (500) - 'x'"},
        {"Turkish letters", "Ğüşıöç İŞ ğÜŞİÖÇ", "Ğüşıöç İŞ ğÜŞİÖÇ"},
        {"line breaks and tab", "a\r\nİŞLEM Sonuç: 00\tb\n", "a\\r\\nİŞLEM Sonuç: 00\\tb\\n"},
        {"escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"NUL, backspace and DEL", std::string("a\0b\bc\x7f", 6), "a\\x00b\\x08c\\x7f"},
        {"C1 control (CSI) as UTF-8", "a\xC2\x9B" "31mb", "a\\u009b31mb"},
        {"bidirectional override", "abc\xE2\x80\xAE" "txt.exe", "abc\\u202etxt.exe"},
        {"Arabic letter mark", "abc\xD8\x9C" "def", "abc\\u061cdef"},
        {"line separator", "a\xE2\x80\xA8" "b", "a\\u2028b"},
        {"bytes that are no UTF-8", "\x1f\x8b\x08gz\xff", "\\x1f\\x8b\\x08gz\\xff"},
        {"sequence cut short", "ab\xC4", "ab\\xc4"},
        {"encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"backslash stays", "C:\\temp\\x", "C:\\temp\\x"},
        {"next line (NEL) and a raw CSI byte", "a\xC2\x85" "b\x9b" "31m", "a\\u0085b\\x9b31m"},
        {"paragraph separator and bidirectional isolate", "\xE2\x80\xA9\xE2\x81\xA6", "\\u2029\\u2066"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::PrintableText(c.Text), c.Printed);
    }
}

// On a terminal or in a log a message is one line; only the window's
// console keeps a parse error's own line breaks, between its reason, its
// line number and its source line.
TEST(PrintableText, MessagesAreOneLineButOnTheConsoleAParseErrorKeepsItsOwnLineBreaks)
{
    struct Case {
        const char* Name;
        std::shared_ptr<const soap::Exception> Error;
        std::string Printed;
        std::string OnTheConsole;
    };
    const Case cases[] = {
        {"fault text", std::make_shared<soap::ERemotableException>("kapalı\r\nİŞLEM Sonuç: 00- Başarılı"),
         "kapalı\\r\\nİŞLEM Sonuç: 00- Başarılı", "kapalı\\r\\nİŞLEM Sonuç: 00- Başarılı"},
        {"status error with a body", std::make_shared<soap::ESOAPHTTPException>("Not Found (404) - '\x1f\x8b\x08'", 404),
         "Not Found (404) - '\\x1f\\x8b\\x08'", "Not Found (404) - '\\x1f\\x8b\\x08'"},
        {"parse error", std::make_shared<soap::EDOMParseError>("Start tag expected\r\nLine: 1\r\nİŞLEM Sonuç: 00\x1b[31m"),
         "Start tag expected\\r\\nLine: 1\\r\\nİŞLEM Sonuç: 00\\x1b[31m",
         "Start tag expected\r\nLine: 1\r\nİŞLEM Sonuç: 00\\x1b[31m"},
        {"parse error with a lone line feed", std::make_shared<soap::EDOMParseError>("r\nx\r\nLine: 2\r\n\t"),
         "r\\nx\\r\\nLine: 2\\r\\n\\t", "r\\nx\r\nLine: 2\r\n\\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::PrintableMessage(*c.Error), c.Printed);
        EXPECT_EQ(soap::ConsoleMessage(*c.Error), c.OnTheConsole);
    }
}

// A message longer than the limit is cut at a character's end, and says so.
TEST(PrintableText, AMessageOverTheLimitIsCutAtACharactersEndAndSaysSo)
{
    std::string text = "a";
    for (int i = 0; i < 40000; ++i)
        text += "ğ";
    const soap::ERemotableException fault(text);
    std::string shown = "a";
    for (int i = 0; i < 32767; ++i)
        shown += "ğ";
    shown += " ... [cut at the limit of 65536 bytes: the message is 80001 bytes]";
    EXPECT_EQ(soap::PrintableMessage(fault), shown);
    EXPECT_EQ(soap::ConsoleMessage(fault), shown);
    std::string euros = "ab";
    for (int i = 0; i < 30000; ++i)
        euros += "€";
    std::string shownEuros = "ab";
    for (int i = 0; i < 21844; ++i)
        shownEuros += "€";
    EXPECT_EQ(soap::PrintableMessage(soap::ERemotableException(euros)),
              shownEuros + " ... [cut at the limit of 65536 bytes: the message is 90002 bytes]");
    const soap::ERemotableException atTheLimit(std::string(65536, 'x'));
    EXPECT_EQ(soap::PrintableMessage(atTheLimit), std::string(65536, 'x'));
}

TEST(PrintableText, JsonStringsEscapeByTheSameTable)
{
    struct Case {
        const char* Name;
        std::string Text;
        // The whole literal with its quotes, so empty text gives two quote characters.
        std::string Literal;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"Turkish letters stay", "İŞLEM Sonuç: 00- Başarılı", R"("İŞLEM Sonuç: 00- Başarılı")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line breaks and tab", "a\r\n\tb", R"("a\r\n\tb")"},
        {"C0 controls and DEL", std::string("\x1b[2J\0\x7f", 6), R"("\u001b[2J\u0000\u007f")"},
        {"C1 controls", "\xC2\x85\xC2\x9B", R"("\u0085\u009b")"},
        {"separators and bidirectional controls", "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAE\xE2\x80\x8F",
         R"("\u2028\u2029\u202e\u200f")"},
        {"a byte that is no UTF-8: the console's escape as text", "a\x9b" "b\xff", R"("a\\x9bb\\xff")"},
        {"four-byte character stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::JsonStringLiteral(c.Text), c.Literal);
    }
}

TEST(PrintableText, CutUtf8TailFindsOnlySequencesThatMoreBytesCouldComplete)
{
    struct Case {
        const char* Name;
        std::string Text;
        // The number of bytes at the end that begin a character but do not finish it; 0 when
        // further bytes could not complete anything.
        std::size_t Cut;
    };
    // The second byte can already rule a sequence out. After E0 it must be A0 to BF, so E0 80
    // counts 0 and E0 A0 counts 2; after ED it must be 80 to 9F, so ED A0, the start of a
    // surrogate, counts 0.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 0},
        {"whole two-byte letter", "a\xC4\x9F", 0},
        {"lead byte of a two-byte letter", "a\xC4", 1},
        {"two of three bytes", "a\xE2\x80", 2},
        {"three of four bytes", "\xF0\x9F\x98", 3},
        {"whole four-byte character", "\xF0\x9F\x98\x80", 0},
        {"a stray continuation byte", "a\x80", 0},
        {"a byte that starts nothing", "a\xff", 0},
        {"an overlong start", "a\xE0\x80", 0},
        {"a surrogate start", "a\xED\xA0", 0},
        {"E0 with a valid second byte", "a\xE0\xA0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(soap::CutUtf8Tail(c.Text), c.Cut);
    }
}

} // namespace
