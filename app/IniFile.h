// The settings file: an INI file of sections and "key=value" lines, read and
// written with the rules of the Windows profile functions.
#pragma once

#include <QString>

namespace app {

// One INI file. Every write goes to disk at once; nothing is cached between calls.
class TIniFile {
public:
    // Binds to the file `fileName`; nothing is read or written yet.
    explicit TIniFile(QString fileName);
    // Releases the object; every write is already on disk.
    ~TIniFile();

    // The file name given at creation.
    const QString& FileName() const { return FFileName; }

    // The value of `ident` in `section` (both matched without regard to case),
    // without one pair of enclosing single or double quotes, cut to its first
    // 2047 characters; `defaultValue` when the file, the section or the key is
    // missing or the file cannot be read.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;

    // Sets `ident` in `section` to `value`: its line is replaced in place, a
    // missing key, section or file is added, and every other line keeps its
    // bytes; a file in UTF-16 LE with a byte-order mark stays so, otherwise the
    // text is UTF-8. The file is replaced as a whole or not at all. Raises
    // soap::Exception "Unable to write to <file name>" when it cannot be written.
    void WriteString(const QString& section, const QString& ident, const QString& value);

    // Writes pending changes to disk: there are none, every write is already there.
    void UpdateFile();

private:
    QString FFileName;
};

} // namespace app
