// The calls this program needs from the operating system beyond standard
// C++, in one place: a port to another system rewrites Platform.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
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

// 64 bits from the system's source of unpredictable numbers, for hash seeds
// and unguessable names. Should that source fail, bits mixed from the clock
// and an address, which still differ from one process to the next.
std::uint64_t RandomBits() noexcept;

// The size of the huge pages that AdviseHugePages and AllocateBlock work with.
inline constexpr std::size_t HugePageSize = std::size_t{1} << 21;

// Advises the system to back the whole huge pages inside [start, start +
// size) with huge pages; advice only: nothing happens where that is not
// available or fails.
void AdviseHugePages(void* start, std::size_t size) noexcept;

// `size` bytes from operator new, uninitialized, for memory filled front to
// back: from HugePageSize up, aligned to it and advised for huge pages
// (AdviseHugePages), so that all of it can be backed by them. Throws
// std::bad_alloc. Released with FreeBlock and the same size.
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size) noexcept;

// `instant` broken down in UTC, and in the process time zone; all fields
// zero when the system cannot convert it.
std::tm UtcCalendar(std::time_t instant) noexcept;
std::tm LocalCalendar(std::time_t instant) noexcept;

// Reads one line from standard input with the terminal's echo turned off
// (restored afterwards); the line without its end. Returns false at end of
// input. When standard input is no terminal the line is read as it comes.
bool ReadLineWithoutEcho(std::string& line);

// Whether standard input is a terminal.
bool StandardInputIsTerminal() noexcept;

// Shuts the connected socket `socket` down in both directions without
// closing it, so that a thread waiting on it wakes; nothing when that fails.
void ShutdownSocket(std::intptr_t socket) noexcept;
// Closes the socket `socket`; 0 on success, -1 when the system refuses.
int CloseSocket(std::intptr_t socket) noexcept;
// The bytes received so far on the TCP connection of socket `fd`, counted by
// the system as they arrive (before any decryption or reading by the
// program); 0 when the system cannot tell (not a TCP socket, no such count).
std::uint64_t SocketBytesReceived(int fd) noexcept;

} // namespace soap::platform
