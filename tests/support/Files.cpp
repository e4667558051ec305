/*
 * Reads and writes whole files in binary mode, so that line ends and NUL bytes pass unchanged; the
 * two readers differ only in what they do when the file cannot be opened.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace support {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileOr(const std::filesystem::path& path, std::string_view missing)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string(missing);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the check has to come after it.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace support
