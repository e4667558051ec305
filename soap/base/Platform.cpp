#include "soap/base/Platform.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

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
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
}

void AdviseHugePages(void* start, std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = HugePageSize;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + size) & ~(huge - 1);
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

bool ReadLineWithoutEcho(std::string& line)
{
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return read;
}

bool StandardInputIsTerminal() noexcept
{
    return isatty(STDIN_FILENO) == 1;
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
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

} // namespace soap::platform
