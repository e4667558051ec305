// Reading and writing whole files in tests, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// The bytes of the file at `path`; throws std::runtime_error naming the path
// when it cannot be opened.
std::string ReadFile(const std::filesystem::path& path);

// The bytes of the file at `path`, or `missing` when it cannot be opened.
std::string ReadFileOr(const std::filesystem::path& path, std::string_view missing);

// Replaces the file at `path` with `bytes` (creating it); throws
// std::runtime_error naming the path when it cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace support
