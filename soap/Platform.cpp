#include "soap/Platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

void AdviseHugePages(void* start, std::size_t size) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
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

TMappedFile::TMappedFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FError = std::strerror(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        FError = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        FError = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    } else if (info.st_size > 0) {
        void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            FError = std::strerror(errno);
        } else {
            FData = data;
            FSize = static_cast<std::size_t>(info.st_size);
        }
    }
    ::close(fd);
}

TMappedFile::~TMappedFile()
{
    if (FData)
        ::munmap(FData, FSize);
}

} // namespace soap::platform
