// The calls this program needs from the operating system beyond standard
// C++, in one place: a port to another system rewrites Platform.cpp only.
// The test SystemHeaders (cmake/SystemHeaders.cmake) holds every other file
// of the program to standard C++ and its libraries' headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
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
// (restored afterwards, and before a signal ends or stops the process
// meanwhile: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP and the like); the
// line without its end. Returns false at end of input. When standard input
// is no terminal the line is read as it comes.
bool ReadLineWithoutEcho(std::string& line);

// The character set that the environment's locale (LC_ALL, LC_CTYPE, LANG)
// names for text, as iconv names it ("ISO-8859-9", "UTF-8",
// "ANSI_X3.4-1968"); "" when that locale cannot be set. Looked up for a
// moment only: the program's own locale stays as it was.
std::string LocaleCharset();

// Converts text between two character sets (iconv).
class TCharsetConversion {
public:
    // Throws std::runtime_error when the system knows no such conversion.
    TCharsetConversion(const std::string& to, const std::string& from);
    ~TCharsetConversion();
    TCharsetConversion(const TCharsetConversion&) = delete;
    TCharsetConversion& operator=(const TCharsetConversion&) = delete;

    // `in` converted and appended to `out`; false, with `out` as it was,
    // when a character of `in` has no form in the target set or `in` is no
    // text of the source set.
    bool Convert(std::string_view in, std::string& out);

private:
    void* FHandle;
};

// Whether standard input is a terminal.
bool StandardInputIsTerminal() noexcept;
// Whether standard output is a terminal.
bool StandardOutputIsTerminal() noexcept;
// Whether standard error is a terminal.
bool StandardErrorIsTerminal() noexcept;

// The processor time this process has used so far (user and system, all
// threads), in seconds; 0 when the system cannot tell.
double ProcessCpuSeconds() noexcept;

// Shuts the connected socket `socket` down in both directions without
// closing it, so that a thread waiting on it wakes; nothing when that fails.
void ShutdownSocket(std::intptr_t socket) noexcept;
// Closes the socket `socket`; 0 on success, -1 when the system refuses.
int CloseSocket(std::intptr_t socket) noexcept;
// The bytes received so far on the TCP connection of socket `fd`, counted by
// the system as they arrive (before any decryption or reading by the
// program); 0 when the system cannot tell (not a TCP socket, no such count).
std::uint64_t SocketBytesReceived(int fd) noexcept;

// Sockets watched for readiness all at once (epoll), level-triggered: a
// socket stays watched, for what it was last given, until Forget or until it
// is closed. For a loop over many connections that would otherwise ask the
// system about each of them in turn.
class TSocketWatch {
public:
    // What a socket is watched for, and what Wait found: bits.
    static constexpr unsigned Readable = 1, Writable = 2, Failed = 4;
    struct TEvent {
        int Socket = -1;
        unsigned What = 0;
    };

    // Raises std::system_error when the system gives no watch.
    TSocketWatch();
    ~TSocketWatch();
    TSocketWatch(const TSocketWatch&) = delete;
    TSocketWatch& operator=(const TSocketWatch&) = delete;

    // Watches `socket` for `what` (Readable, Writable or both) from now on,
    // in place of what it was watched for; `known`: whether it is watched
    // already. False when the system refuses.
    bool Watch(int socket, unsigned what, bool known) noexcept;
    // Stops watching `socket`.
    void Forget(int socket) noexcept;
    // Waits at most `timeoutMs` (0: not at all) for watched sockets to become
    // ready and puts them into `events`; returns how many (0 at the time
    // limit or when a signal came).
    std::size_t Wait(std::span<TEvent> events, int timeoutMs) noexcept;

private:
    int FHandle = -1;
};

// What the system says of a file that is open.
struct TFileStatus {
    int Error = 0; // the system's errno when it could not tell; 0 otherwise
    std::filesystem::file_type Type = std::filesystem::file_type::none;
    std::uint64_t Size = 0; // in bytes, for a regular file
};

// A file of the system, open or not, closed when destroyed. Error numbers
// are the system's errno values (std::strerror reads them).
class TFile;
TFile OpenForReading(const std::filesystem::path& path) noexcept;
TFile OpenForWriting(const std::filesystem::path& path) noexcept;
TFile OpenForAppending(const std::filesystem::path& path) noexcept;
TFile CreateNewFile(const std::filesystem::path& path) noexcept;

class TFile {
public:
    // No file.
    TFile() noexcept = default;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    // Closes the file, if one is open, ignoring the outcome (see Close).
    ~TFile();

    // Whether a file is open.
    bool IsOpen() const noexcept { return FHandle >= 0; }
    // Why the open or the last failed call failed; 0 when nothing failed.
    int Error() const noexcept { return FError; }

    // The type and size of the open file; Error set when the system cannot tell.
    TFileStatus Status() const noexcept;
    // Reads at most `size` bytes into `data`: the count read, 0 at the end,
    // -1 on failure (Error set). An interrupted read is tried again.
    std::ptrdiff_t Read(void* data, std::size_t size) noexcept;
    // Writes all `size` bytes of `data`, waiting for a slow reader; false on
    // failure (Error set). Nothing to do for size 0.
    bool WriteAll(const void* data, std::size_t size) noexcept;
    // Writes all of `data` (WriteAll); when not all of it can be written (a
    // full disk), a regular file is cut back to its size before, so that it
    // ends as it did. False on failure (Error set).
    bool AppendWholeOrNothing(std::string_view data) noexcept;
    // Has the system put what was written on disk; false on failure (Error set).
    bool Sync() noexcept;
    // Gives the file to `user` and `group`; false when the system refuses
    // (Error set), as it does to anyone but root for another user.
    bool SetOwner(std::uint32_t user, std::uint32_t group) noexcept;
    // Closes the file; false when the system reports a failure (a write that
    // did not reach the disk). Nothing to do, and true, without a file.
    bool Close() noexcept;

private:
    friend TFile OpenForReading(const std::filesystem::path& path) noexcept;
    friend TFile OpenForWriting(const std::filesystem::path& path) noexcept;
    friend TFile OpenForAppending(const std::filesystem::path& path) noexcept;
    friend TFile CreateNewFile(const std::filesystem::path& path) noexcept;
    // An open file, or none (handle -1) and the reason.
    TFile(std::intptr_t handle, int error) noexcept : FHandle(handle), FError(error) {}

    std::intptr_t FHandle = -1;
    int FError = 0;
};

// Who owns the file at `path` (links followed), how many names (hard
// links) it has, and whether this process may write to it.
struct TFileOwnership {
    int Error = 0; // the system's errno when it could not tell; 0 otherwise
    std::uint32_t User = 0;
    std::uint32_t Group = 0;
    std::uint64_t Links = 0;
    bool Writable = false;
};
TFileOwnership OwnershipOf(const std::filesystem::path& path) noexcept;

// `path` opened for reading, links followed. Never waits: a FIFO without
// writer opens at once and reads as empty. No file (Error set) on failure.
TFile OpenForReading(const std::filesystem::path& path) noexcept;

// `path` opened for writing: created with mode 0666 less the umask, a
// regular file emptied first. A FIFO that no process reads is refused at
// once (Error ENXIO) instead of waiting for a reader; writes then wait for
// a slow reader as any program's output does. No file (Error set) on failure.
TFile OpenForWriting(const std::filesystem::path& path) noexcept;

// `path` opened for writing at its end, created with mode 0666 less the
// umask when missing. No file (Error set) on failure.
TFile OpenForAppending(const std::filesystem::path& path) noexcept;

// A new file `path` opened for writing, created with mode 0666 less the
// umask; no file with Error EEXIST when anything is there under that name
// (a dangling link included), or another Error on other failures.
TFile CreateNewFile(const std::filesystem::path& path) noexcept;

// Has the system put the entries of folder `folder` ("" for the current
// one) on disk, so that a rename in it survives a crash; nothing when that
// fails.
void SyncFolder(const std::filesystem::path& folder) noexcept;

// Whether the system refuses this process the creation of files in
// `folder`: no write permission, a read-only file system. False when it
// allows it, and when `folder` is missing or cannot be looked at.
bool FolderRefusesWrites(const std::filesystem::path& folder) noexcept;

// Makes the folder `folder` (not those above it) open to its owner only
// (mode 0700). True when made, and when something is already there under
// that name; false otherwise.
bool MakePrivateFolder(const std::filesystem::path& folder) noexcept;

// Lets this process hold `files` open files (sockets included) at once, as
// far as the system's hard limit allows; a larger allowance is kept.
// Returns how many it may hold now (SIZE_MAX: no limit, or none known).
std::size_t RaiseOpenFileLimit(std::size_t files) noexcept;

// Opens each of standard input, output and error that the program was
// started without, as /dev/null for reading. A file the program opens later
// would take its number otherwise, and what is printed would go into that
// file (a trace, a journal); this way, writing to a closed output fails
// (EBADF) as it would have. Called first thing by the programs.
void HoldClosedStandardStreams() noexcept;

// The file of the running program, links resolved; empty when the system
// cannot tell.
std::filesystem::path ExecutablePath();

// Lets a write to a pipe whose reader has gone fail (EPIPE) instead of
// ending the process: for a server, whose log may be read by a program
// that stops reading early (`| grep -m1`), and which serves on regardless.
void IgnoreBrokenPipes() noexcept;

// While it lives, the stop requests a terminal or a service manager sends
// (SIGINT, SIGTERM, and SIGHUP when the terminal goes) are held back from the thread that made it and from every
// thread that thread starts afterwards, for Wait to take; destruction lets
// them through again, a request that arrived in between included.
class TStopRequests {
public:
    TStopRequests();
    ~TStopRequests();
    TStopRequests(const TStopRequests&) = delete;
    TStopRequests& operator=(const TStopRequests&) = delete;

    // Waits until a stop request arrives, and takes it.
    void Wait();
    // Takes a stop request that arrived, without waiting: true when there
    // was one, false otherwise.
    bool TakePending();

private:
    struct TSaved;
    std::unique_ptr<TSaved> FSaved;
};

} // namespace soap::platform
