// Local files: an input file (a WSDL document, a job) is read only when it is
// a regular file, with a cap on its size and, where given, on the time the
// reading takes, so that a FIFO, a device such as /dev/zero or an oversized
// file ends with an error at once instead of blocking or filling memory; an
// output file (a trace) is opened without waiting for a FIFO's reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace soap {

// The largest local input file read: 256 MiB.
inline constexpr std::size_t LocalFileLimit = std::size_t{256} << 20;

// What reading a local file gave: its content, or why there is none.
struct TLocalFileRead {
    std::string Content;          // the whole file; empty on failure
    int Error = 0;                // the system's errno when the file could not be opened or read
    const char* NotRegular = nullptr; // what the file is instead of a regular file ("a FIFO", "a directory", ...)
    bool TooLarge = false;        // the file holds more than the limit
    bool TimedOut = false;        // the time limit passed before the file was read
    bool Ok() const { return Error == 0 && !NotRegular && !TooLarge && !TimedOut; }
};

// Reads `path` (a link is followed) without raising: see TLocalFileRead.
// Anything but a regular file is refused before a byte is read, and never
// waited for (a FIFO without writer included). Reading stops as soon as the
// file holds more than `limit` bytes, and when `maxTime` (0: no limit) has
// passed, checked between blocks of 1 MiB; Content is then emptied.
TLocalFileRead TryReadLocalFile(const std::filesystem::path& path, std::size_t limit = LocalFileLimit,
                                std::chrono::steady_clock::duration maxTime = {});

// The whole content of `path`, read as by TryReadLocalFile. Throws Exception
// with CannotOpenFile (the system's reason) when the file cannot be opened or
// read, NotARegularFile (naming what it is) for anything but a regular file,
// LocalFileTooLarge (naming the limit) when it is larger than `limit`, and
// CallTimeLimit (naming the limit) when `maxTime` passed. An empty file
// gives "".
std::string ReadLocalFile(const std::filesystem::path& path, std::size_t limit = LocalFileLimit,
                          std::chrono::seconds maxTime = std::chrono::seconds{0});

// What a file that is no regular file is, for messages: "a FIFO", "a
// character device", "a block device", "a socket", "a directory"; nullptr
// for a regular file.
const char* NonRegularKind(std::filesystem::file_type type);

// NonRegularKind of the file at `path`, links followed; nullptr also when
// nothing is there or it cannot be looked at (opening it then tells why).
const char* NonRegularKind(const std::filesystem::path& path);

// A file opened by OpenOutputFile: a stream that writes to it in blocks.
class TOutputFile : public std::ostream {
public:
    // Writes what it holds; 0 when all that was written reached the file,
    // else the system's error of the first write the file refused.
    virtual int Finish() = 0;

protected:
    TOutputFile() : std::ostream(nullptr) {}
};

// `path` opened for writing (created with mode 0666 less the umask, a
// regular file emptied first). A FIFO that no process reads is refused at
// once instead of waiting for a reader; a terminal, a device and a FIFO
// with a reader are written as they are. Throws Exception holding the reason
// alone when the file cannot be opened: "no process reads the FIFO" for a
// FIFO without reader, else the system's reason.
std::unique_ptr<TOutputFile> OpenOutputFile(const std::filesystem::path& path);

// Why `read` (of `file`, with `limit`) brought no content, for messages
// about a file of kind `what` ("job file"): "FILE: cannot read the file:
// REASON", "FILE: the file is a FIFO, not a regular file; only a regular
// file is read as a job file", "FILE: the file is larger than the limit of
// 256 MiB (268435456 bytes) for job files"; "" when it was read.
std::string LocalFileRefusal(const TLocalFileRead& read, const std::filesystem::path& file, std::size_t limit,
                             std::string_view what);

// The limit as people read it: "256 MiB", "1 KiB", "1000 bytes".
std::string SizeText(std::size_t bytes);

} // namespace soap
