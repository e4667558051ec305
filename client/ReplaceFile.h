// Replacing a file's whole content so that readers see the old file or the
// new one, never a half-written one.
#pragma once

#include <filesystem>
#include <string_view>

namespace client {

// Writes `bytes` to a new temporary file beside `path` (beside the final
// target when `path` is a symbolic link, also a dangling one), flushes it to
// disk and renames it over the target; an existing target's permission bits
// are kept, a new file gets 0666 less the umask. Whoever renames the other's
// file over last wins; nothing is half-written. Returns false when any step
// fails (missing directory, a directory under the name, a link loop, a full
// disk, ...); the target is then untouched and the temporary file removed.
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

// The file a chain of symbolic links starting at `path` ends in (the path
// itself when it is no link); the target need not exist. Returns an empty
// path when the chain is a loop or longer than 40 links.
std::filesystem::path FinalLinkTarget(const std::filesystem::path& path);

} // namespace client
