#include "soap/base/LocalFile.h"

#include "soap/base/BaseTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

namespace soap {

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr char NoFIFOReader[] = "no process reads the FIFO";

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// A stream buffer writing to a file descriptor it owns.
class TDescriptorBuffer final : public std::streambuf {
public:
    explicit TDescriptorBuffer(int fd) : FFd(fd) { setp(FBuffer, FBuffer + sizeof FBuffer); }
    ~TDescriptorBuffer() override
    {
        Flush();
        ::close(FFd);
    }

protected:
    int_type overflow(int_type c) override
    {
        if (Flush() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Flush(); }

private:
    int Flush()
    {
        const char* data = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        setp(FBuffer, FBuffer + sizeof FBuffer);
        while (left > 0) {
            const ssize_t n = ::write(FFd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return 0;
    }

    int FFd;
    char FBuffer[8192];
};

class TOutputFileStream final : public std::ostream {
public:
    explicit TOutputFileStream(int fd) : std::ostream(nullptr), FBuffer(fd) { rdbuf(&FBuffer); }
    ~TOutputFileStream() override { flush(); }

private:
    TDescriptorBuffer FBuffer;
};

} // namespace

std::string SizeText(std::size_t bytes)
{
    if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes != 0 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

const char* NonRegularKind(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return nullptr;
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFDIR:
        return "a directory";
    default:
        return "no regular file";
    }
}

TLocalFileRead TryReadLocalFile(const std::filesystem::path& path, std::size_t limit,
                                std::chrono::steady_clock::duration maxTime)
{
    const auto deadline = std::chrono::steady_clock::now() + maxTime;
    TLocalFileRead read;
    // Judged before opening, as opening a device may act on it; judged again
    // on what was opened, which may have been put in its place since.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (read.NotRegular = NonRegularKind(status.st_mode)))
        return read;
    const TFileDescriptor in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.Get() < 0) {
        read.Error = errno;
        return read;
    }
    if (::fstat(in.Get(), &status) != 0) {
        read.Error = errno;
        return read;
    }
    if ((read.NotRegular = NonRegularKind(status.st_mode)))
        return read;
    // The size is only a hint: a file may grow while it is read. One byte
    // past the limit proves it too large. The content is read into blocks
    // joined at the end, so that memory never grows past the limit by the
    // doubling of one string.
    const std::size_t blockSize =
        status.st_size > 0 ? std::min(static_cast<std::size_t>(status.st_size), limit) + 1 : BlockSize;
    std::vector<std::string> blocks;
    std::size_t total = 0;
    while (total <= limit) {
        if (maxTime.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
            read.TimedOut = true;
            return read;
        }
        if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
            blocks.emplace_back();
            blocks.back().reserve(std::min(blockSize, limit + 1 - total));
        }
        std::string& block = blocks.back();
        const std::size_t free = std::min(block.capacity() - block.size(), BlockSize);
        const std::size_t old = block.size();
        block.resize(old + free);
        const ssize_t got = ::read(in.Get(), block.data() + old, free);
        if (got < 0 && errno == EINTR) {
            block.resize(old);
            continue;
        }
        if (got < 0) {
            read.Error = errno;
            return read;
        }
        block.resize(old + static_cast<std::size_t>(got));
        total += static_cast<std::size_t>(got);
        if (got == 0)
            break;
    }
    if (total > limit) {
        read.TooLarge = true;
        return read;
    }
    if (blocks.size() == 1) {
        read.Content = std::move(blocks.front());
        return read;
    }
    read.Content.reserve(total);
    for (std::string& block : blocks) {
        read.Content += block;
        std::string().swap(block);
    }
    return read;
}

std::string ReadLocalFile(const std::filesystem::path& path, std::size_t limit, std::chrono::seconds maxTime)
{
    TLocalFileRead read = TryReadLocalFile(path, limit, maxTime);
    if (read.Error != 0)
        throw Exception(Format(texts::CannotOpenFile, {path.string(), std::strerror(read.Error)}));
    if (read.NotRegular)
        throw Exception(Format(texts::NotARegularFile, {path.string(), read.NotRegular}));
    if (read.TooLarge)
        throw Exception(Format(texts::LocalFileTooLarge, {path.string(), SizeText(limit), std::to_string(limit)}));
    if (read.TimedOut)
        throw Exception(Format(texts::CallTimeLimit, {std::int64_t{maxTime.count()}}));
    return std::move(read.Content);
}

std::unique_ptr<std::ostream> OpenOutputFile(const std::filesystem::path& path)
{
    // Without O_NONBLOCK, opening a FIFO for writing waits for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
            throw Exception(NoFIFOReader);
        throw Exception(std::strerror(error));
    }
    // Writes wait for a slow reader as any program's output does.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<TOutputFileStream>(fd);
}

} // namespace soap
