// The settings file: an INI file of sections and "key=value" lines, read and
// written with the rules of the Windows profile functions. Names, values and
// file names are UTF-8.
#pragma once

#include <string>

namespace client {

// What one read of a key found.
struct TIniRead {
    // The value, or the fallback when the file, the section or the key is missing.
    std::string Value;
    // Why an existing file could not be read ("Permission denied", "Too many
    // levels of symbolic links", "not a text file", "not a regular file",
    // "larger than 1 MiB", ...); empty when it was read or does not exist.
    std::string Problem;
};

// One INI file. Every write goes to disk at once; nothing is cached between calls.
class TIniFile {
public:
    // Binds to the file `fileName`; nothing is read or written yet.
    explicit TIniFile(std::string fileName);
    // Releases the object; every write is already on disk.
    ~TIniFile();

    // The file name given at creation.
    const std::string& FileName() const { return FFileName; }

    // The value of `ident` in `section` (both matched without regard to the
    // case of ASCII letters), without one pair of enclosing single or double
    // quotes, cut to its first 2047 characters (UTF-16 units, a pair never
    // split); `defaultValue` when the file, the section or the key is missing
    // or the file cannot be read, is no regular file of at most 1 MiB or is
    // no text (holds a NUL character). Never waits on a pipe.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;

    // ReadString, also telling why an existing file could not be read.
    TIniRead Read(const std::string& section, const std::string& ident, const std::string& defaultValue) const;

    // Sets `ident` in `section` to `value`: its line is replaced in place, a
    // missing key, section or file is added, and every other line keeps its
    // bytes; a file in UTF-16 (LE or BE) with a byte-order mark stays so,
    // otherwise the text is UTF-8. The file is replaced as a whole or not at
    // all (see ReplaceFile). Raises soap::Exception "Unable to write to
    // <file name>" when an existing file cannot be read (as for ReadString)
    // or the new one cannot be written (a read-only file included), and
    // "Unable to write to <file name>: " and why, without touching the file,
    // when the file would read as missing afterwards or the save would change
    // more than the key: `section`, `ident` or `value` holds CR, LF or NUL;
    // the file is no text; the file would grow past 1 MiB; its owner and
    // group cannot be kept; it has other names (hard links). A value is
    // stored as given: ReadString gives it back trimmed, without enclosing
    // quotes and cut to 2047 characters, as the profile rules read it.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);

    // Whether anything is under the file name, a link followed to its
    // target: a dangling link is no file; a link loop, a folder or a device is.
    bool Exists() const;

    // Writes pending changes to disk: there are none, every write is already there.
    void UpdateFile();

private:
    std::string FFileName;
};

} // namespace client
