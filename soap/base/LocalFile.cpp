#include "soap/base/LocalFile.h"

#include "soap/base/BaseTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"

#include "soap/base/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <system_error>
#include <vector>

namespace soap {

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr char NoFIFOReader[] = "no process reads the FIFO";

// A stream buffer writing to a file it owns.
class TFileBuffer final : public std::streambuf {
public:
    explicit TFileBuffer(platform::TFile file) : FFile(std::move(file)) { setp(FBuffer, FBuffer + sizeof FBuffer); }
    ~TFileBuffer() override { Flush(); }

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

public:
    // The system's error of the first write refused; 0 for none.
    int Error() const noexcept { return FError; }

private:
    int Flush()
    {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        setp(FBuffer, FBuffer + sizeof FBuffer);
        if (FFile.WriteAll(FBuffer, size))
            return 0;
        if (FError == 0)
            FError = FFile.Error();
        return -1;
    }

    platform::TFile FFile;
    int FError = 0;
    char FBuffer[8192];
};

class TOutputFileStream final : public TOutputFile {
public:
    explicit TOutputFileStream(platform::TFile file) : FBuffer(std::move(file)) { rdbuf(&FBuffer); }
    ~TOutputFileStream() override { flush(); }

    int Finish() override
    {
        flush();
        return FBuffer.Error() != 0 ? FBuffer.Error() : good() ? 0 : EIO;
    }

private:
    TFileBuffer FBuffer;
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

const char* NonRegularKind(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    case file_type::regular:
        return nullptr;
    case file_type::fifo:
        return "a FIFO";
    case file_type::character:
        return "a character device";
    case file_type::block:
        return "a block device";
    case file_type::socket:
        return "a socket";
    case file_type::directory:
        return "a directory";
    default:
        return "no regular file";
    }
}

const char* NonRegularKind(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return error ? nullptr : NonRegularKind(status.type());
}

TLocalFileRead TryReadLocalFile(const std::filesystem::path& path, std::size_t limit,
                                std::chrono::steady_clock::duration maxTime)
{
    const auto deadline = std::chrono::steady_clock::now() + maxTime;
    TLocalFileRead read;
    // Judged before opening, as opening a device may act on it; judged again
    // on what was opened, which may have been put in its place since.
    if ((read.NotRegular = NonRegularKind(path)))
        return read;
    platform::TFile in = platform::OpenForReading(path);
    if (!in.IsOpen()) {
        read.Error = in.Error();
        return read;
    }
    const platform::TFileStatus status = in.Status();
    if (status.Error != 0) {
        read.Error = status.Error;
        return read;
    }
    if ((read.NotRegular = NonRegularKind(status.Type)))
        return read;
    // The size is only a hint: a file may grow while it is read. One byte
    // past the limit proves it too large. The content is read into blocks
    // joined at the end, so that memory never grows past the limit by the
    // doubling of one string.
    const std::size_t blockSize =
        status.Size > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(status.Size, limit)) + 1 : BlockSize;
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
        const std::ptrdiff_t got = in.Read(block.data() + old, free);
        if (got < 0) {
            read.Error = in.Error();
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

std::unique_ptr<TOutputFile> OpenOutputFile(const std::filesystem::path& path)
{
    platform::TFile file = platform::OpenForWriting(path);
    if (!file.IsOpen()) {
        std::error_code ignored;
        if (file.Error() == ENXIO && std::filesystem::status(path, ignored).type() == std::filesystem::file_type::fifo)
            throw Exception(NoFIFOReader);
        throw Exception(std::strerror(file.Error()));
    }
    return std::make_unique<TOutputFileStream>(std::move(file));
}

std::string LocalFileRefusal(const TLocalFileRead& read, const std::filesystem::path& file, std::size_t limit,
                             std::string_view what)
{
    if (read.Error != 0)
        return file.string() + ": cannot read the file: " + std::error_code(read.Error, std::generic_category()).message();
    if (read.NotRegular)
        return file.string() + ": the file is " + read.NotRegular + ", not a regular file; only a regular file is read as a " +
               std::string(what);
    if (read.TooLarge)
        return file.string() + ": the file is larger than the limit of " + SizeText(limit) + " (" +
               std::to_string(limit) + " bytes) for " + std::string(what) + "s";
    return {};
}

} // namespace soap
