#include "client/IniFile.h"

#include "client/ReplaceFile.h"
#include "client/SettingsTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/LocalFile.h"
#include "soap/base/TextCompare.h"
#include "soap/base/Utf8Sequence.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace client {

namespace {

constexpr std::size_t MaxValueUnits = 2047;
constexpr char32_t Replacement = 0xFFFD;
// One setting needs a few lines; anything this large is some other file.
constexpr std::size_t MaxFileSize = std::size_t{1} << 20;
constexpr char NotTextProblem[] = "not a text file";
constexpr char NotRegularProblem[] = "not a regular file";
constexpr char TooLargeProblem[] = "larger than 1 MiB";

enum class Encoding { Utf8, Utf16LE, Utf16BE };

constexpr std::string_view Utf16LEBom("\xFF\xFE", 2);
constexpr std::string_view Utf16BEBom("\xFE\xFF", 2);
constexpr std::string_view Utf8Bom("\xEF\xBB\xBF", 3);

// The file as raw lines, each with the line end it had, so that the lines a
// write does not touch go back to disk byte for byte.
struct IniText {
    Encoding encoding = Encoding::Utf8;
    std::string bom;
    std::vector<std::string> lines;
};

struct FileBytes {
    std::string bytes;
    bool missing = false;
    std::string problem; // why an existing file could not be read; empty when read
};

// Reads a regular file of at most MaxFileSize bytes. A pipe, a device or a
// socket is refused without reading from it (it might never end).
FileBytes ReadWholeFile(const std::string& fileName)
{
    FileBytes file;
    soap::TLocalFileRead read = soap::TryReadLocalFile(fileName, MaxFileSize);
    if (read.Error != 0) {
        file.missing = read.Error == ENOENT;
        if (!file.missing)
            file.problem = std::strerror(read.Error);
    } else if (read.NotRegular) {
        // As the system says it when a folder is opened as a file.
        const bool folder = read.NotRegular == std::string_view(soap::NonRegularKind(std::filesystem::file_type::directory));
        file.problem = folder ? std::strerror(EISDIR) : NotRegularProblem;
    } else if (read.TooLarge) {
        file.problem = TooLargeProblem;
    } else {
        file.bytes = std::move(read.Content);
    }
    return file;
}

std::size_t UnitSize(Encoding encoding) { return encoding == Encoding::Utf8 ? 1 : 2; }

char16_t UnitAt(Encoding encoding, std::string_view bytes, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(encoding == Encoding::Utf16LE ? b0 | (b1 << 8) : (b0 << 8) | b1);
}

IniText Split(std::string_view bytes)
{
    IniText text;
    if (bytes.starts_with(Utf16LEBom)) {
        text.encoding = Encoding::Utf16LE;
        text.bom = Utf16LEBom;
    } else if (bytes.starts_with(Utf16BEBom)) {
        text.encoding = Encoding::Utf16BE;
        text.bom = Utf16BEBom;
    } else if (bytes.starts_with(Utf8Bom)) {
        text.bom = Utf8Bom;
    }
    const std::size_t unit = UnitSize(text.encoding);
    std::size_t start = text.bom.size();
    for (std::size_t i = start; i + unit <= bytes.size(); i += unit) {
        const bool lineFeed = unit == 1 ? bytes[i] == '\n' : UnitAt(text.encoding, bytes, i) == u'\n';
        if (lineFeed) {
            text.lines.emplace_back(bytes.substr(start, i + unit - start));
            start = i + unit;
        }
    }
    if (start < bytes.size())
        text.lines.emplace_back(bytes.substr(start));
    return text;
}

// A text file holds no NUL character: a file that does is some other kind of file.
bool IsText(const IniText& text)
{
    const std::size_t unit = UnitSize(text.encoding);
    for (const std::string& line : text.lines)
        for (std::size_t i = 0; i + unit <= line.size(); i += unit)
            if (unit == 1 ? line[i] == '\0' : UnitAt(text.encoding, line, i) == 0)
                return false;
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character of the UTF-8 sequence at `i` and its length; a byte that
// starts no well-formed sequence is U+FFFD of length 1.
std::pair<char32_t, std::size_t> NextUtf8(std::string_view s, std::size_t i)
{
    const soap::TUtf8Sequence sequence = soap::ReadUtf8Sequence(s, i);
    if (sequence.Length == 0)
        return {Replacement, 1};
    return {sequence.CodePoint, sequence.Length};
}

// One line of the file as UTF-8 without its line end; bytes that are not
// well-formed become U+FFFD.
std::string Decode(Encoding encoding, std::string_view raw)
{
    std::string line;
    line.reserve(raw.size());
    if (encoding == Encoding::Utf8) {
        for (std::size_t i = 0; i < raw.size();) {
            const auto [c, length] = NextUtf8(raw, i);
            if (c == Replacement && length == 1)
                AppendUtf8(line, Replacement);
            else
                line.append(raw.substr(i, length));
            i += length;
        }
    } else {
        std::size_t i = 0;
        for (; i + 2 <= raw.size(); i += 2) {
            const char16_t unit = UnitAt(encoding, raw, i);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 4 <= raw.size()) {
                const char16_t low = UnitAt(encoding, raw, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(line, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            AppendUtf8(line, unit >= 0xD800 && unit <= 0xDFFF ? Replacement : char32_t(unit));
        }
        if (i < raw.size())
            AppendUtf8(line, Replacement);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void AppendUnit(std::string& out, Encoding encoding, char16_t unit)
{
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    if (encoding == Encoding::Utf16LE)
        out += {low, high};
    else
        out += {high, low};
}

// `line` and a CR LF in the file's encoding.
std::string Encode(Encoding encoding, std::string_view line)
{
    if (encoding == Encoding::Utf8)
        return std::string(line) + "\r\n";
    std::string out;
    out.reserve(2 * line.size() + 4);
    for (std::size_t i = 0; i < line.size();) {
        const auto [c, length] = NextUtf8(line, i);
        i += length;
        if (c >= 0x10000) {
            AppendUnit(out, encoding, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            AppendUnit(out, encoding, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            AppendUnit(out, encoding, static_cast<char16_t>(c));
        }
    }
    AppendUnit(out, encoding, u'\r');
    AppendUnit(out, encoding, u'\n');
    return out;
}

bool Terminated(const IniText& text, std::string_view raw)
{
    if (text.encoding == Encoding::Utf8)
        return raw.ends_with('\n');
    return raw.size() >= 2 && raw.size() % 2 == 0 && UnitAt(text.encoding, raw, raw.size() - 2) == u'\n';
}

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The bracketed name of a section line; nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view trimmed = Trimmed(line);
    const auto close = trimmed.find(']');
    if (!trimmed.starts_with('[') || close == std::string_view::npos)
        return std::nullopt;
    return Trimmed(trimmed.substr(1, close - 1));
}

struct KeyLine {
    std::string name;
    std::string value;
};

bool ParseKey(std::string_view line, KeyLine& key)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    key.name = Trimmed(line.substr(0, equals));
    key.value = Trimmed(line.substr(equals + 1));
    return !key.name.empty();
}

// Where `ident` of `section` is, and where a new key of that section goes.
struct Place {
    std::ptrdiff_t section = -1;
    std::ptrdiff_t key = -1;
    std::ptrdiff_t insertAt = -1;
    KeyLine found;
};

Place Find(const IniText& text, std::string_view section, std::string_view ident)
{
    Place place;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        const std::string line = Decode(text.encoding, text.lines[i]);
        if (const auto name = SectionName(line)) {
            if (place.section >= 0)
                break;
            if (soap::SameTextIgnoringCase(*name, section)) {
                place.section = at;
                place.insertAt = at + 1;
            }
            continue;
        }
        if (place.section < 0)
            continue;
        // A new key goes behind the section's last line with content, ahead
        // of the blank lines that part it from the next section.
        if (!Trimmed(line).empty())
            place.insertAt = at + 1;
        KeyLine key;
        if (ParseKey(line, key) && soap::SameTextIgnoringCase(key.name, ident)) {
            place.key = at;
            place.found = std::move(key);
            break;
        }
    }
    return place;
}

std::string WithoutQuotes(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// `value` cut to its first `units` UTF-16 units, never inside a character.
std::string CutToUnits(const std::string& value, std::size_t units)
{
    std::size_t i = 0;
    std::size_t used = 0;
    while (i < value.size()) {
        const auto [c, length] = NextUtf8(value, i);
        used += c >= 0x10000 ? 2 : 1;
        if (used > units)
            break;
        i += length;
    }
    return value.substr(0, i);
}

[[noreturn]] void RaiseWriteError(const std::string& fileName)
{
    throw soap::Exception(soap::Format(client::texts::UnableToWriteTo, {fileName}));
}

// A line break in a name or value would end its line early and let the
// rest stand as lines of their own.
bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A NUL would make the file no text: read as missing, and written no more.
bool HoldsNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

TIniRead TIniFile::Read(const std::string& section, const std::string& ident, const std::string& defaultValue) const
{
    const FileBytes file = ReadWholeFile(FFileName);
    if (file.missing)
        return {defaultValue, {}};
    if (!file.problem.empty())
        return {defaultValue, file.problem};
    const IniText text = Split(file.bytes);
    if (!IsText(text))
        return {defaultValue, NotTextProblem};
    const Place place = Find(text, section, ident);
    if (place.key < 0)
        return {defaultValue, {}};
    return {CutToUnits(WithoutQuotes(place.found.value), MaxValueUnits), {}};
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const
{
    return Read(section, ident, defaultValue).Value;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value)
{
    if (HoldsLineBreak(section) || HoldsLineBreak(ident) || HoldsLineBreak(value))
        throw soap::Exception(soap::Format(client::texts::LineBreakInSetting, {FFileName}));
    if (HoldsNul(section) || HoldsNul(ident) || HoldsNul(value))
        throw soap::Exception(soap::Format(client::texts::NulInSetting, {FFileName}));
    const FileBytes file = ReadWholeFile(FFileName);
    if (!file.problem.empty())
        RaiseWriteError(FFileName);
    IniText text = Split(file.bytes);
    // Such a file reads as unreadable: a save into it would be confirmed and
    // never read back.
    if (!IsText(text))
        throw soap::Exception(soap::Format(client::texts::NotTextSettings, {FFileName}));

    const Place place = Find(text, section, ident);
    if (place.key >= 0) {
        text.lines[place.key] = Encode(text.encoding, place.found.name + '=' + value);
    } else {
        auto at = place.section >= 0 ? place.insertAt : static_cast<std::ptrdiff_t>(text.lines.size());
        if (at > 0 && !Terminated(text, text.lines[at - 1])) {
            std::string& last = text.lines[at - 1];
            // A UTF-16 file may end in half a unit, which reads as U+FFFD:
            // written as that unit, so that the lines after it stay whole
            // units and the line reads as before.
            if (UnitSize(text.encoding) == 2 && last.size() % 2 != 0) {
                last.pop_back();
                AppendUnit(last, text.encoding, static_cast<char16_t>(Replacement));
            }
            last += Encode(text.encoding, {});
        }
        if (place.section < 0)
            text.lines.insert(text.lines.begin() + at++, Encode(text.encoding, '[' + section + ']'));
        text.lines.insert(text.lines.begin() + at, Encode(text.encoding, ident + '=' + value));
    }

    std::string bytes = text.bom;
    for (const std::string& line : text.lines)
        bytes += line;
    if (bytes.size() > MaxFileSize)
        throw soap::Exception(soap::Format(client::texts::SettingsTooLarge, {FFileName}));
    switch (ReplaceFile(FFileName, bytes)) {
    case TReplaceOutcome::Replaced:
        return;
    case TReplaceOutcome::Failed:
        RaiseWriteError(FFileName);
    case TReplaceOutcome::OwnerNotKept:
        throw soap::Exception(soap::Format(client::texts::SettingsOwnerNotKept, {FFileName}));
    case TReplaceOutcome::SharedByLinks:
        throw soap::Exception(soap::Format(client::texts::SettingsSharedByLinks, {FFileName}));
    }
}

bool TIniFile::Exists() const
{
    std::error_code error;
    return std::filesystem::status(FFileName, error).type() != std::filesystem::file_type::not_found;
}

void TIniFile::UpdateFile() {}

} // namespace client
