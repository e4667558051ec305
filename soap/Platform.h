// The calls this program needs from the operating system beyond standard
// C++, in one place: a port to another system rewrites Platform.cpp only.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace soap::platform {

// The offset of the process time zone from UTC at `instant`, in seconds east
// of UTC (summer time included); 0 when the local time cannot be worked out.
long LocalUtcOffsetSeconds(std::time_t instant) noexcept;

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store. Nothing for size 0.
void SecureZero(void* data, std::size_t size) noexcept;

// Advises the system to back the whole 2 MiB pages inside [start, start +
// size) with huge pages; advice only: nothing happens where that is not
// available or fails.
void AdviseHugePages(void* start, std::size_t size) noexcept;

// A file's bytes mapped read-only into memory (empty files map to an empty view).
class TMappedFile {
public:
    // Maps the regular file `path`. On failure the object is empty and
    // Error() tells why (the system's text, e.g. "No such file or directory").
    explicit TMappedFile(const std::string& path);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // Whether the file was mapped.
    bool IsOpen() const noexcept { return FError.empty(); }
    // Why the file could not be mapped; empty when it was.
    const std::string& Error() const noexcept { return FError; }
    // The file's bytes; empty when it is empty or could not be mapped.
    std::string_view Bytes() const noexcept { return {static_cast<const char*>(FData), FSize}; }

private:
    void* FData = nullptr;
    std::size_t FSize = 0;
    std::string FError;
};

} // namespace soap::platform
