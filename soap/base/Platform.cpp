#include "soap/base/Platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <linux/tcp.h>
#include <locale.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace soap::platform {

long LocalUtcOffsetSeconds(std::time_t instant) noexcept
{
    std::tm resolved{};
    if (!localtime_r(&instant, &resolved))
        return 0;
    return resolved.tm_gmtoff;
}

void SecureZero(void* data, std::size_t size) noexcept
{
    if (size != 0)
        explicit_bzero(data, size);
}

std::uint64_t RandomBits() noexcept
{
    std::uint64_t bits = 0;
    if (getentropy(&bits, sizeof bits) == 0)
        return bits;
    // The multiplier is odd, so the product loses no bits of the clock value; a stack address is
    // mixed in.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
}

void AdviseHugePages(void* start, std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = HugePageSize;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    // Rounds the start up and the end down to whole huge pages: 0x500000 bytes at 0x300000 give
    // 0x400000 to 0x800000, two pages.
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + size) & ~(huge - 1);
    // A range holding no whole huge page can give last below first, and the unsigned difference
    // would wrap to a huge length.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

void* AllocateBlock(std::size_t size)
{
    if (size < HugePageSize)
        return ::operator new(size);
    void* block = ::operator new(size, std::align_val_t{HugePageSize});
    AdviseHugePages(block, size);
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    // Must mirror the test in AllocateBlock: memory from the aligned operator new has to go back
    // through the aligned operator delete.
    if (size < HugePageSize)
        ::operator delete(block);
    else
        ::operator delete(block, std::align_val_t{HugePageSize});
}

std::tm UtcCalendar(std::time_t instant) noexcept
{
    std::tm fields{};
    if (!gmtime_r(&instant, &fields))
        fields = std::tm{};
    return fields;
}

std::tm LocalCalendar(std::time_t instant) noexcept
{
    std::tm fields{};
    if (!localtime_r(&instant, &fields))
        fields = std::tm{};
    return fields;
}

namespace {

// The prompt's terminal: its settings before the echo went off and while it
// is off, and what the signals that end or stop a process did before.
termios PromptSaved{};
termios PromptSilent{};
constexpr int PromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction PromptPrevious[std::size(PromptSignals)];

void OnPromptSignal(int signal);

void CatchDuringPrompt(int signal) noexcept
{
    struct sigaction caught{};
    caught.sa_handler = &OnPromptSignal;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    sigaction(signal, &caught, nullptr);
}

// A signal while the echo is off: the echo back on, then what the signal
// did before (end the process, stop it, a handler of the program's); back
// from a stop, the echo off again for the rest of the line.
void OnPromptSignal(int signal)
{
    const int error = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &PromptSaved);
    for (std::size_t i = 0; i < std::size(PromptSignals); ++i) {
        if (PromptSignals[i] == signal)
            sigaction(signal, &PromptPrevious[i], nullptr);
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    CatchDuringPrompt(signal);
    tcsetattr(STDIN_FILENO, TCSANOW, &PromptSilent);
    errno = error;
}

} // namespace

bool ReadLineWithoutEcho(std::string& line)
{
    const bool quiet = tcgetattr(STDIN_FILENO, &PromptSaved) == 0;
    if (quiet) {
        PromptSilent = PromptSaved;
        PromptSilent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // A signal that ends or stops the process must not leave the
        // terminal without its echo: the shell's next lines would not show,
        // or the rest of the password would, after a stop and `fg`. Those
        // the process ignores stay ignored.
        for (std::size_t i = 0; i < std::size(PromptSignals); ++i) {
            sigaction(PromptSignals[i], nullptr, &PromptPrevious[i]);
            if (PromptPrevious[i].sa_handler != SIG_IGN)
                CatchDuringPrompt(PromptSignals[i]);
        }
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &PromptSilent);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &PromptSaved);
        for (std::size_t i = 0; i < std::size(PromptSignals); ++i)
            sigaction(PromptSignals[i], &PromptPrevious[i], nullptr);
    }
    return read;
}

std::string LocaleCharset()
{
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string kept = current ? current : "C";
    if (!setlocale(LC_CTYPE, ""))
        return {};
    std::string codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, kept.c_str());
    return codeset;
}

TCharsetConversion::TCharsetConversion(const std::string& to, const std::string& from)
    : FHandle(iconv_open(to.c_str(), from.c_str()))
{
    if (FHandle == reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)))
        throw std::runtime_error("no conversion from " + from + " to " + to);
}

TCharsetConversion::~TCharsetConversion() { iconv_close(static_cast<iconv_t>(FHandle)); }

bool TCharsetConversion::Convert(std::string_view in, std::string& out)
{
    const auto converter = static_cast<iconv_t>(FHandle);
    std::string source(in);
    char* from = source.data();
    std::size_t fromLeft = source.size();
    const std::size_t kept = out.size();
    out.resize(kept + source.size() * 4 + 16);
    char* to = out.data() + kept;
    std::size_t toLeft = out.size() - kept;
    const bool converted = iconv(converter, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) &&
                           fromLeft == 0 && iconv(converter, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    // Back to the initial state for the next text.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    out.resize(converted ? out.size() - toLeft : kept);
    return converted;
}

bool StandardInputIsTerminal() noexcept
{
    return isatty(STDIN_FILENO) == 1;
}

bool StandardOutputIsTerminal() noexcept
{
    return isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() noexcept
{
    return isatty(STDERR_FILENO) == 1;
}

double ProcessCpuSeconds() noexcept
{
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

void ShutdownSocket(std::intptr_t socket) noexcept
{
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

int CloseSocket(std::intptr_t socket) noexcept
{
    return ::close(static_cast<int>(socket));
}

std::uint64_t SocketBytesReceived(int fd) noexcept
{
    tcp_info info {};
    socklen_t length = sizeof info;
    // getsockopt writes back how many bytes it filled; a kernel whose tcp_info ends before this
    // counter is treated as unable to tell.
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

TSocketWatch::TSocketWatch() : FHandle(::epoll_create1(EPOLL_CLOEXEC))
{
    if (FHandle < 0)
        throw std::system_error(errno, std::generic_category(), "epoll_create1");
}

TSocketWatch::~TSocketWatch()
{
    ::close(FHandle);
}

bool TSocketWatch::Watch(int socket, unsigned what, bool known) noexcept
{
    epoll_event event{};
    // epoll reports EPOLLERR and EPOLLHUP unasked, so Failed needs no bit here and can arrive
    // whatever `what` holds.
    event.events = ((what & Readable) ? EPOLLIN : 0u) | ((what & Writable) ? EPOLLOUT : 0u);
    event.data.fd = socket;
    if (::epoll_ctl(FHandle, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0)
        return true;
    // A socket closed since and its number given to a new one is no longer
    // known; one known after all takes the change.
    if (known && errno == ENOENT)
        return ::epoll_ctl(FHandle, EPOLL_CTL_ADD, socket, &event) == 0;
    if (!known && errno == EEXIST)
        return ::epoll_ctl(FHandle, EPOLL_CTL_MOD, socket, &event) == 0;
    return false;
}

void TSocketWatch::Forget(int socket) noexcept
{
    ::epoll_ctl(FHandle, EPOLL_CTL_DEL, socket, nullptr);
}

std::size_t TSocketWatch::Wait(std::span<TEvent> events, int timeoutMs) noexcept
{
    constexpr std::size_t Most = 64;
    epoll_event ready[Most];
    // At most 64 events are taken per call; being level-triggered, sockets left over are reported
    // by a later call. An empty `events` makes the maximum 0, which epoll_wait refuses, so the
    // result is 0 without waiting.
    const int count = ::epoll_wait(FHandle, ready, static_cast<int>(std::min(events.size(), Most)), timeoutMs);
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t got = ready[i].events;
        // The bits combine: EPOLLIN with EPOLLHUP becomes Readable | Failed, 5, so data may still
        // be waiting on a failed socket.
        events[static_cast<std::size_t>(i)] = {ready[i].data.fd, ((got & EPOLLIN) ? Readable : 0u) |
                                                                     ((got & EPOLLOUT) ? Writable : 0u) |
                                                                     ((got & (EPOLLERR | EPOLLHUP)) ? Failed : 0u)};
    }
    return static_cast<std::size_t>(count);
}

namespace {

std::filesystem::file_type TypeOf(mode_t mode)
{
    using std::filesystem::file_type;
    switch (mode & S_IFMT) {
    case S_IFREG:
        return file_type::regular;
    case S_IFDIR:
        return file_type::directory;
    case S_IFLNK:
        return file_type::symlink;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFCHR:
        return file_type::character;
    case S_IFBLK:
        return file_type::block;
    case S_IFSOCK:
        return file_type::socket;
    default:
        return file_type::unknown;
    }
}

int OpenDescriptor(const std::filesystem::path& path, int flags) noexcept
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts; the mode counts only
    // when `flags` has O_CREAT.
    return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}

} // namespace

TFile::TFile(TFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FError(std::exchange(other.FError, 0))
{
}

TFile& TFile::operator=(TFile&& other) noexcept
{
    // Without this test, assigning a file to itself would close it.
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, -1);
        FError = std::exchange(other.FError, 0);
    }
    return *this;
}

TFile::~TFile() { Close(); }

TFileStatus TFile::Status() const noexcept
{
    TFileStatus status;
    struct stat info {};
    if (::fstat(static_cast<int>(FHandle), &info) != 0) {
        status.Error = errno;
        return status;
    }
    status.Type = TypeOf(info.st_mode);
    status.Size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return status;
}

std::ptrdiff_t TFile::Read(void* data, std::size_t size) noexcept
{
    // Only EINTR is retried. A short count is returned as it is, so a caller wanting more has to
    // call again.
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(FHandle), data, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            FError = errno;
            return -1;
        }
    }
}

bool TFile::WriteAll(const void* data, std::size_t size) noexcept
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take part of the data: if 4096 of 10000 bytes go out, the next round offers
        // the remaining 5904.
        const ssize_t n = ::write(static_cast<int>(FHandle), bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands for it; retrying instead could loop
            // forever.
            FError = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TFile::AppendWholeOrNothing(std::string_view data) noexcept
{
    const TFileStatus before = Status();
    if (WriteAll(data.data(), data.size()))
        return true;
    const int error = FError;
    if (before.Error == 0 && before.Type == std::filesystem::file_type::regular)
        (void)::ftruncate(static_cast<int>(FHandle), static_cast<off_t>(before.Size));
    FError = error;
    return false;
}

bool TFile::SetOwner(std::uint32_t user, std::uint32_t group) noexcept
{
    if (::fchown(static_cast<int>(FHandle), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0)
        return true;
    FError = errno;
    return false;
}

TFileOwnership OwnershipOf(const std::filesystem::path& path) noexcept
{
    TFileOwnership ownership;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ownership.Error = errno;
        return ownership;
    }
    ownership.User = static_cast<std::uint32_t>(info.st_uid);
    ownership.Group = static_cast<std::uint32_t>(info.st_gid);
    ownership.Links = static_cast<std::uint64_t>(info.st_nlink);
    ownership.Writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return ownership;
}

bool TFile::Sync() noexcept
{
    if (::fsync(static_cast<int>(FHandle)) == 0)
        return true;
    FError = errno;
    return false;
}

bool TFile::Close() noexcept
{
    if (FHandle < 0)
        return true;
    // The handle is given up before the result is known. Linux releases the descriptor even when
    // close reports an error, so a second close could hit a file opened since under the same
    // number.
    const int result = ::close(static_cast<int>(std::exchange(FHandle, -1)));
    if (result != 0)
        FError = errno;
    return result == 0;
}

TFile OpenForReading(const std::filesystem::path& path) noexcept
{
    // The flag stays set after opening, so Read on a FIFO that has a writer but no data yet fails
    // with EAGAIN.
    const int fd = OpenDescriptor(path, O_RDONLY | O_NONBLOCK);
    return fd >= 0 ? TFile(fd, 0) : TFile(-1, errno);
}

TFile OpenForWriting(const std::filesystem::path& path) noexcept
{
    // Without O_NONBLOCK, opening a FIFO for writing waits for a reader.
    const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return TFile(-1, errno);
    // Cleared once the open has succeeded; otherwise a full pipe would give WriteAll EAGAIN, which
    // it reports as a failure.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return TFile(fd, 0);
}

TFile OpenForAppending(const std::filesystem::path& path) noexcept
{
    const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT | O_APPEND);
    return fd >= 0 ? TFile(fd, 0) : TFile(-1, errno);
}

TFile CreateNewFile(const std::filesystem::path& path) noexcept
{
    // O_EXCL makes the check and the creation one step, so of two processes racing for a name just
    // one gets the file.
    const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT | O_EXCL);
    return fd >= 0 ? TFile(fd, 0) : TFile(-1, errno);
}

void SyncFolder(const std::filesystem::path& folder) noexcept
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool FolderRefusesWrites(const std::filesystem::path& folder) noexcept
{
    if (::access(folder.c_str(), W_OK) == 0)
        return false;
    // errno still comes from access; ENOENT and other reasons not listed count as no refusal.
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

bool MakePrivateFolder(const std::filesystem::path& folder) noexcept
{
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::size_t RaiseOpenFileLimit(std::size_t files) noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return SIZE_MAX;
    const auto allowed = [](rlim_t n) { return n == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(n); };
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(files));
    if (limit.rlim_cur == RLIM_INFINITY || wanted <= limit.rlim_cur)
        return allowed(limit.rlim_cur);
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = wanted;
    return allowed(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? wanted : before);
}

void IgnoreBrokenPipes() noexcept
{
    signal(SIGPIPE, SIG_IGN);
}

void HoldClosedStandardStreams() noexcept
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Lower numbers are open: the lowest free one is this one.
        const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (held != -1 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

struct TStopRequests::TSaved {
    sigset_t Stop;
    sigset_t Previous;
};

TStopRequests::TStopRequests() : FSaved(std::make_unique<TSaved>())
{
    sigemptyset(&FSaved->Stop);
    sigaddset(&FSaved->Stop, SIGINT);
    sigaddset(&FSaved->Stop, SIGTERM);
    sigaddset(&FSaved->Stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &FSaved->Stop, &FSaved->Previous);
}

// Acts on the calling thread alone, so destruction belongs in the thread that constructed the
// object. Signals blocked beforehand stay blocked.
TStopRequests::~TStopRequests() { pthread_sigmask(SIG_SETMASK, &FSaved->Previous, nullptr); }

void TStopRequests::Wait()
{
    int signal = 0;
    sigwait(&FSaved->Stop, &signal);
}

bool TStopRequests::TakePending()
{
    // A zero timeout makes sigtimedwait poll: it returns the signal's number, or -1 when none is
    // pending.
    const timespec none{};
    return sigtimedwait(&FSaved->Stop, nullptr, &none) > 0;
}

} // namespace soap::platform
