#include "tools/cli/TerminalText.h"

#include "soap/base/PrintableText.h"
#include "soap/base/Utf8Sequence.h"

#include <stdexcept>

namespace tools {

namespace {

// Pending text is converted once it reaches this size, at a line's end (a
// terminal shows each line as it comes), or at a flush.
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
    const std::string codeset = soap::platform::LocaleCharset();
    return IsUtf8OrAscii(codeset) ? std::string() : codeset;
}

std::string TerminalInputToUtf8(std::string_view text, const std::string& charset)
{
    try {
        soap::platform::TCharsetConversion conversion("UTF-8", charset);
        std::string converted;
        return conversion.Convert(text, converted) ? converted : std::string(text);
    } catch (const std::runtime_error&) {
        return std::string(text);
    }
}

TTerminalText::TTerminalText(std::streambuf& target, const std::string& charset)
    : FTarget(target), FConverter(charset, "UTF-8")
{
}

TTerminalText::~TTerminalText()
{
    const std::lock_guard lock(FLock);
    Convert(true);
    FTarget.pubsync();
}

TTerminalText::int_type TTerminalText::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return Put({&one, 1}) ? c : traits_type::eof();
}

std::streamsize TTerminalText::xsputn(const char* s, std::streamsize n)
{
    return Put({s, static_cast<std::size_t>(n)}) ? n : 0;
}

bool TTerminalText::Put(std::string_view text)
{
    const std::lock_guard lock(FLock);
    FPending += text;
    if (FPending.size() >= ConvertAt || text.find('\n') != std::string_view::npos)
        Convert(false);
    return !FFailed;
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
    for (std::size_t i = 0; i < end;) {
        const unsigned char lead = static_cast<unsigned char>(pending[i]);
        if (lead < 0x80) {
            FConverted += static_cast<char>(lead);
            ++i;
            continue;
        }
        const soap::TUtf8Sequence sequence = soap::ReadUtf8Sequence(pending.substr(0, end), i);
        if (sequence.Length == 0) {
            soap::AppendByteEscape(FConverted, lead);
            ++i;
            continue;
        }
        if (!FConverter.Convert(pending.substr(i, sequence.Length), FConverted))
            soap::AppendCharacterEscape(FConverted, sequence.CodePoint);
        i += sequence.Length;
    }
    FPending.erase(0, end);
    if (!FConverted.empty() &&
        FTarget.sputn(FConverted.data(), static_cast<std::streamsize>(FConverted.size())) !=
            static_cast<std::streamsize>(FConverted.size()))
        FFailed = true;
}

} // namespace tools
