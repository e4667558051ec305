#include "soap/LocalFile.h"

#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/Format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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
    // The size is not asked first: devices and pipes have none, and a file
    // may grow while it is read. One byte past the limit proves it too large.
    char buffer[65536];
    while (read.Content.size() <= limit) {
        const std::size_t want = std::min(sizeof buffer, limit + 1 - read.Content.size());
        const std::size_t got = std::fread(buffer, 1, want, in.get());
        read.Content.append(buffer, got);
        if (got < want) {
            if (std::ferror(in.get())) {
                read.Error = errno;
                read.Content.clear();
            }
            return read;
        }
    }
    read.TooLarge = true;
    std::string().swap(read.Content);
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
