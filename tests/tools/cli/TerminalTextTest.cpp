// Text for a terminal of another character set than UTF-8.
// CTest label: unit
#include "tools/cli/TerminalText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace {

// What an ISO-8859-9 (Latin-5, Turkish) terminal is given for `writes`.
std::string Latin5(std::initializer_list<std::string> writes)
{
    std::stringbuf target;
    {
        tools::TTerminalText text(target, "ISO-8859-9");
        std::ostream out(&text);
        for (const std::string& w : writes)
            out << w << std::flush;
    }
    return target.str();
}

TEST(TerminalText, WritesTheTerminalsCharacterSetAndEscapesWhatItLacks)
{
    struct Case {
        std::initializer_list<std::string> Writes;
        std::string Shown;
    };
    const Case cases[] = {
        // Turkish letters as Latin-5 bytes; none of them a C1 control.
        {{"İŞLEM Sonuç: 00- Başarılı"}, "\xDD\xDELEM Sonu\xE7: 00- Ba\xFE" "ar\xFDl\xFD"},
        {{"ğ Ğ ş ı ö ü Ç"}, "\xF0 \xD0 \xFE \xFD \xF6 \xFC \xC7"},
        // ě (C4 9B: a CSI byte on such a terminal) is no Latin-5 letter.
        {{"fatura ě"}, "fatura \\u011b"},
        {{"\xF0\x9F\x92\xA9"}, "\\U0001f4a9"},
        // A byte that is no UTF-8, a sequence cut short at the end.
        {{"a\xFF" "b", "\xC3"}, "a\\xffb\\xc3"},
        // A letter cut between two writes is written whole.
        {{"\xC3", "\xA7", "ok"}, "\xE7ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        EXPECT_EQ(Latin5(c.Writes), c.Shown);
    }
}

TEST(TerminalText, AFailedWriteFailsTheStreamLinesGoOnAsTheyEndAndInputBecomesUTF8)
{
    struct TRefusing : std::streambuf {
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } refusing;
    tools::TTerminalText text(refusing, "ISO-8859-9");
    std::ostream out(&text);
    out << "şifre" << std::flush;
    EXPECT_FALSE(out);

    // A line goes on as it ends, unflushed.
    std::stringbuf terminal;
    tools::TTerminalText lines(terminal, "ISO-8859-9");
    std::ostream(&lines) << "çağrılıyor.\n" << "ve";
    EXPECT_EQ(terminal.str(), "\xE7" "a\xF0r\xFDl\xFDyor.\n");

    EXPECT_EQ(tools::TerminalInputToUtf8("\xFE" "ifre99", "ISO-8859-9"), "şifre99");
    EXPECT_THROW(tools::TTerminalText(refusing, "NO-SUCH-CHARSET"), std::runtime_error);
}

} // namespace
