#include "soap/LocalFile.h"

#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/Format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace soap {

std::string SizeText(std::size_t bytes)
{
    if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes != 0 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

TLocalFileRead TryReadLocalFile(const std::filesystem::path& path, std::size_t limit)
{
    TLocalFileRead read;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) {
        read.Error = errno;
        return read;
    }
    // The size is only a hint: devices and pipes have none, and a file may
    // grow while it is read. One byte past the limit proves it too large.
    // A regular file is read into a string of its size; anything else into
    // blocks joined at the end, so that memory never grows past the limit
    // by the doubling of one string.
    struct stat status {};
    const bool sized = fstat(fileno(in.get()), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    const std::size_t blockSize = sized ? std::min(static_cast<std::size_t>(status.st_size), limit) + 1 : std::size_t{1} << 20;
    std::vector<std::string> blocks;
    std::size_t total = 0;
    while (total <= limit) {
        if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
            blocks.emplace_back();
            blocks.back().reserve(std::min(blockSize, limit + 1 - total));
        }
        std::string& block = blocks.back();
        const std::size_t free = block.capacity() - block.size();
        const std::size_t old = block.size();
        block.resize(block.capacity());
        const std::size_t got = std::fread(block.data() + old, 1, free, in.get());
        block.resize(old + got);
        total += got;
        if (got < free) {
            if (std::ferror(in.get())) {
                read.Error = errno;
                return read;
            }
            break;
        }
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

std::string ReadLocalFile(const std::filesystem::path& path, std::size_t limit)
{
    TLocalFileRead read = TryReadLocalFile(path, limit);
    if (read.Error != 0)
        throw Exception(Format(texts::CannotOpenFile, {path.string(), std::strerror(read.Error)}));
    if (read.TooLarge)
        throw Exception(Format(texts::LocalFileTooLarge, {path.string(), SizeText(limit), std::to_string(limit)}));
    return std::move(read.Content);
}

} // namespace soap
