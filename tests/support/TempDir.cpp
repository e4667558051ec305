/*
 * Ties a uniquely named directory to an object's lifetime.
 */
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace support {

TempDir::TempDir()
{
    // mkdtemp overwrites the X characters in place, so pattern needs a writable buffer and
    // afterwards holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "torvexa-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    FPath = pattern;
}

TempDir::~TempDir()
{
    // This overload reports errors through the code instead of throwing from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

} // namespace support
