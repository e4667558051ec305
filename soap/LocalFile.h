// Reading a local input file (a WSDL document, a job) with a cap on its size,
// so that a device such as /dev/zero or an oversized file ends with an error
// instead of filling memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace soap {

// The largest local input file read: 256 MiB.
inline constexpr std::size_t LocalFileLimit = std::size_t{256} << 20;

// What reading a local file gave: its content, or why there is none.
struct TLocalFileRead {
    std::string Content; // the whole file; empty on failure
    int Error = 0;       // the system's errno when the file could not be opened or read
    bool TooLarge = false; // the file holds more than the limit
    bool Ok() const { return Error == 0 && !TooLarge; }
};

// Reads `path` without raising: see TLocalFileRead. Reading stops as soon as
// the file holds more than `limit` bytes (Content is then emptied).
TLocalFileRead TryReadLocalFile(const std::filesystem::path& path, std::size_t limit = LocalFileLimit);

// The whole content of `path`. Reading stops as soon as the file holds more
// than `limit` bytes. Throws Exception with CannotOpenFile (the system's
// reason) when the file cannot be opened or read, and with LocalFileTooLarge
// (naming the limit) when it is larger than `limit`. An empty file gives "".
std::string ReadLocalFile(const std::filesystem::path& path, std::size_t limit = LocalFileLimit);

// The limit as people read it: "256 MiB", "1 KiB", "1000 bytes".
std::string SizeText(std::size_t bytes);

} // namespace soap
