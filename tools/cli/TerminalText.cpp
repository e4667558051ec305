#include "tools/cli/TerminalText.h"

#include "soap/base/PrintableText.h"
#include "soap/base/Utf8Sequence.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <stdexcept>

namespace tools {

namespace {

// Pending text is converted once it reaches this size, or at a flush.
constexpr std::size_t ConvertAt = 4096;

bool IsUtf8OrAscii(std::string_view codeset)
{
    std::string folded;
    for (const char c : codeset) {
        if (c != '-' && c != '_')
            folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return folded == "UTF8" || folded == "ANSIX3.41968" || folded == "ASCII" || folded == "USASCII";
}

} // namespace

std::string TerminalCharset()
{
    // Looked up in the environment's locale for a moment only: the program
    // runs in the C locale, whatever the user's is.
    if (!setlocale(LC_CTYPE, ""))
        return {};
    const std::string codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, "C");
    return IsUtf8OrAscii(codeset) ? std::string() : codeset;
}

std::string TerminalInputToUtf8(std::string_view text, const std::string& charset)
{
    const iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string in(text);
    std::string out(in.size() * 4 + 4, '\0');
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool converted = iconv(converter, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!converted || fromLeft != 0)
        return std::string(text);
    out.resize(out.size() - toLeft);
    return out;
}

TTerminalText::TTerminalText(std::streambuf& target, const std::string& charset)
    : FTarget(target), FConverter(iconv_open(charset.c_str(), "UTF-8"))
{
    if (FConverter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no conversion from UTF-8 to " + charset);
}

TTerminalText::~TTerminalText()
{
    const std::lock_guard lock(FLock);
    Convert(true);
    FTarget.pubsync();
    iconv_close(FConverter);
}

TTerminalText::int_type TTerminalText::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const std::lock_guard lock(FLock);
    FPending += traits_type::to_char_type(c);
    if (FPending.size() >= ConvertAt)
        Convert(false);
    return FFailed ? traits_type::eof() : c;
}

std::streamsize TTerminalText::xsputn(const char* s, std::streamsize n)
{
    const std::lock_guard lock(FLock);
    FPending.append(s, static_cast<std::size_t>(n));
    if (FPending.size() >= ConvertAt)
        Convert(false);
    return FFailed ? 0 : n;
}

int TTerminalText::sync()
{
    const std::lock_guard lock(FLock);
    Convert(false);
    if (FTarget.pubsync() != 0)
        FFailed = true;
    return FFailed ? -1 : 0;
}

void TTerminalText::Convert(bool all)
{
    const std::string_view pending = FPending;
    std::size_t end = pending.size();
    if (!all)
        end -= soap::CutUtf8Tail(pending);
    FConverted.clear();
    char escape[16];
    for (std::size_t i = 0; i < end;) {
        const unsigned char lead = static_cast<unsigned char>(pending[i]);
        if (lead < 0x80) {
            FConverted += static_cast<char>(lead);
            ++i;
            continue;
        }
        const soap::TUtf8Sequence sequence = soap::ReadUtf8Sequence(pending.substr(0, end), i);
        if (sequence.Length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", lead);
            FConverted += escape;
            ++i;
            continue;
        }
        char in[4];
        pending.copy(in, sequence.Length, i);
        char* from = in;
        std::size_t fromLeft = sequence.Length;
        char out[8];
        char* to = out;
        std::size_t toLeft = sizeof out;
        if (iconv(FConverter, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && fromLeft == 0) {
            FConverted.append(out, sizeof out - toLeft);
        } else {
            iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
            if (sequence.CodePoint > 0xFFFF)
                std::snprintf(escape, sizeof escape, "\\U%08x", static_cast<unsigned>(sequence.CodePoint));
            else
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(sequence.CodePoint));
            FConverted += escape;
        }
        i += sequence.Length;
    }
    FPending.erase(0, end);
    if (!FConverted.empty() &&
        FTarget.sputn(FConverted.data(), static_cast<std::streamsize>(FConverted.size())) !=
            static_cast<std::streamsize>(FConverted.size()))
        FFailed = true;
}

} // namespace tools
