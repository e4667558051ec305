/*
 * Reads and rewrites an INI file without interpreting more of it than needed. Split cuts the bytes
 * into raw lines, Find decodes them one by one to locate a section and key, and WriteString
 * encodes only the lines it adds or changes. Each call starts again from the disk, so changes made
 * by others between calls are seen, and the object holds nothing but the file name.
 */
#include "app/IniFile.h"

#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

namespace app {

namespace {

constexpr qsizetype MaxValueLength = 2047;

enum class Encoding { Utf8, Utf16LE };

// The file as raw lines, each with the line end it had, so that the lines a
// write does not touch go back to disk byte for byte.
struct IniText {
    Encoding encoding = Encoding::Utf8;
    QByteArray bom;
    QList<QByteArray> lines;
};

const QByteArray Utf16LEBom("\xFF\xFE", 2);
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

// Joining the mark and the lines gives the input back exactly. Without a mark the text is taken as
// UTF-8.
IniText Split(const QByteArray& bytes)
{
    IniText text;
    if (bytes.startsWith(Utf16LEBom)) {
        text.encoding = Encoding::Utf16LE;
        text.bom = Utf16LEBom;
    } else if (bytes.startsWith(Utf8Bom)) {
        text.bom = Utf8Bom;
    }
    const qsizetype unit = text.encoding == Encoding::Utf16LE ? 2 : 1;
    qsizetype start = text.bom.size();
    for (qsizetype i = start; i + unit <= bytes.size(); i += unit) {
        // In UTF-16 both bytes must match: U+010A is stored as 0A 01 and is no line feed. Stepping
        // by whole units keeps the test from straddling two characters.
        const bool lineFeed = bytes[i] == '\n' && (unit == 1 || bytes[i + 1] == '\0');
        if (lineFeed) {
            text.lines.append(bytes.mid(start, i + unit - start));
            start = i + unit;
        }
    }
    // A last line without a line end is kept as it is; WriteString completes it only when
    // something goes behind it.
    if (start < bytes.size())
        text.lines.append(bytes.mid(start));
    return text;
}

QString Decode(Encoding encoding, const QByteArray& raw)
{
    QStringDecoder decoder(encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf8);
    QString line = decoder.decode(raw);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

QByteArray Encode(Encoding encoding, const QString& line)
{
    QStringEncoder encoder(encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf8);
    return encoder.encode(line + QStringLiteral("\r\n"));
}

bool Terminated(const IniText& text, const QByteArray& raw)
{
    // The length is given because the zero byte would otherwise end the literal after "\n".
    return text.encoding == Encoding::Utf16LE ? raw.endsWith(QByteArray("\n\0", 2)) : raw.endsWith('\n');
}

// The bracketed name of a section line; a null string for any other line.
QString SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    const qsizetype close = trimmed.indexOf(u']');
    if (!trimmed.startsWith(u'[') || close < 0)
        return {};
    // Text behind the bracket is ignored: "[ Ayar ] x" names the section "Ayar".
    return trimmed.mid(1, close - 1).trimmed();
}

struct KeyLine {
    QString name;
    QString value;
};

bool ParseKey(const QString& line, KeyLine& key)
{
    const qsizetype equals = line.indexOf(u'=');
    // Refuses both a line without "=" and one that starts with it. Only the first "=" splits, so
    // "a=b=c" has the value "b=c".
    if (equals <= 0)
        return false;
    key.name = line.left(equals).trimmed();
    key.value = line.mid(equals + 1).trimmed();
    return !key.name.isEmpty();
}

// Where `ident` of `section` is, and where a new key of that section goes.
struct Place {
    // An index of -1 means not found. insertAt is valid only when the section is.
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype insertAt = -1;
    KeyLine found;
};

// Only the first section of that name is searched, and the first matching key in it wins. For the
// lines "[A]", "x=1", "", "[B]", a new key of A gets insertAt 2, behind "x=1" and ahead of the
// blank line.
Place Find(const IniText& text, const QString& section, const QString& ident)
{
    Place place;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QString line = Decode(text.encoding, text.lines[i]);
        const QString name = SectionName(line);
        if (!name.isNull()) {
            if (place.section >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) {
                place.section = i;
                place.insertAt = i + 1;
            }
            continue;
        }
        if (place.section < 0)
            continue;
        // A new key goes behind the section's last line with content, ahead
        // of the blank lines that part it from the next section.
        if (!line.trimmed().isEmpty())
            place.insertAt = i + 1;
        KeyLine key;
        if (ParseKey(line, key) && key.name.compare(ident, Qt::CaseInsensitive) == 0) {
            place.key = i;
            place.found = std::move(key);
            break;
        }
    }
    return place;
}

QString WithoutQuotes(const QString& value)
{
    // The size check keeps a lone quote from serving as both ends. One pair comes off, so ""x""
    // becomes "x" with its inner quotes.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

[[noreturn]] void RaiseWriteError(const QString& fileName)
{
    throw soap::Exception(soap::Format(soap::texts::UnableToWriteTo, {fileName.toStdString()}));
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const IniText text = Split(file.readAll());
    const Place place = Find(text, section, ident);
    if (place.key < 0)
        return defaultValue;
    // The quotes come off before the cut, so they do not count towards the limit.
    return WithoutQuotes(place.found.value).left(MaxValueLength);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    IniText text;
    QFile existing(FFileName);
    // A missing file is fine and starts as empty UTF-8 text. One that exists but cannot be read
    // has to raise, or the commit below would replace its contents with just the new key.
    if (QFileInfo::exists(FFileName)) {
        if (!existing.open(QIODevice::ReadOnly))
            RaiseWriteError(FFileName);
        text = Split(existing.readAll());
        existing.close();
    }

    const Place place = Find(text, section, ident);
    if (place.key >= 0) {
        // The key keeps the spelling it has in the file, while spaces around "=" go: writing
        // "adres" over "Adres = x" gives "Adres=y" with a CR LF end.
        text.lines[place.key] = Encode(text.encoding, place.found.name + u'=' + value);
    } else {
        qsizetype at = place.section >= 0 ? place.insertAt : text.lines.size();
        // Without this, a key added behind an unterminated "x=1" would run into the same line.
        if (at > 0 && !Terminated(text, text.lines[at - 1]))
            text.lines[at - 1] += Encode(text.encoding, QString());
        // The header goes to the end, and the increment puts the key right behind it: in an empty
        // file they land at 0 and 1.
        if (place.section < 0)
            text.lines.insert(at++, Encode(text.encoding, u'[' + section + u']'));
        text.lines.insert(at, Encode(text.encoding, ident + u'=' + value));
    }

    // A whole new file is written beside the old one (beside the target of a
    // link) and renamed over it, so a failure leaves the old file untouched.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        RaiseWriteError(FFileName);
    bool written = file.write(text.bom) == text.bom.size();
    for (const QByteArray& line : std::as_const(text.lines))
        written = written && file.write(line) == line.size();
    if (!written) {
        // After a cancel, commit discards the temporary file instead of renaming it over the
        // target.
        file.cancelWriting();
        file.commit();
        RaiseWriteError(FFileName);
    }
    if (!file.commit())
        RaiseWriteError(FFileName);
}

void TIniFile::UpdateFile() {}

} // namespace app
