// Text for a terminal whose locale names a character set other than UTF-8
// (tr_TR.ISO-8859-9 and the like). torvexa writes UTF-8; on such a terminal
// the bytes of a Turkish letter would show as two wrong characters, and
// bytes 0x80 to 0x9F inside a letter's UTF-8 (ğ, ş, or a server's ě, whose
// second byte is 0x9B) would act on the terminal as the C1 controls, CSI
// among them. What goes to such a terminal is written in its character set,
// a character it lacks as an escape ("\u011b"), as PrintableText writes
// what a terminal must not be given.
#pragma once

#include "soap/base/Platform.h"

#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace tools {

// The character set that the environment's locale (LC_ALL, LC_CTYPE, LANG)
// gives the terminal, as iconv names it ("ISO-8859-9"); "" for UTF-8, and
// for the C and POSIX locales, whose terminals are taken to read UTF-8 as
// most do. The program itself stays in its own locale (C).
std::string TerminalCharset();

// `text` typed at a terminal of `charset` (a password at the prompt) as
// UTF-8, as the window sends it; unchanged when it cannot be converted.
std::string TerminalInputToUtf8(std::string_view text, const std::string& charset);

// A stream buffer that writes the UTF-8 text given to it to `target` in
// `charset`: a character the set lacks, and a byte that is no UTF-8, with
// the console's escapes ("\u011b", "\xff"; soap::AppendCharacterEscape).
// Each line goes on as it ends, as to a terminal; a character cut between
// two writes is written whole once its end comes.
// Threads may write to it at once: each write stays whole.
class TTerminalText final : public std::streambuf {
public:
    // Throws std::runtime_error when the system knows no such character set.
    TTerminalText(std::streambuf& target, const std::string& charset);
    ~TTerminalText() override;
    TTerminalText(const TTerminalText&) = delete;
    TTerminalText& operator=(const TTerminalText&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // -1 once the target has refused what was written.
    int sync() override;

private:
    // Appends `text` to what is pending, converted at a line's end or once
    // enough is pending; false once the target has refused what was written.
    bool Put(std::string_view text);
    // Writes what is pending to the target; a character still cut short is
    // kept, unless `all`.
    void Convert(bool all);

    std::mutex FLock;
    std::streambuf& FTarget;
    soap::platform::TCharsetConversion FConverter;
    std::string FPending;
    std::string FConverted;
    bool FFailed = false;
};

} // namespace tools
