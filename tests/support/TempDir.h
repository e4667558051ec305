// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace support {

class TempDir {
public:
    // Creates the directory; throws std::filesystem::filesystem_error when
    // it cannot be created.
    TempDir();
    // Removes the directory and its contents (errors are ignored).
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory.
    const std::filesystem::path& Path() const { return FPath; }
    // The path of `name` inside the directory (the file need not exist).
    std::filesystem::path File(std::string_view name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

} // namespace support
