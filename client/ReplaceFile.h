// Replacing a file's whole content so that readers see the old file or the
// new one, never a half-written one.
#pragma once

#include <filesystem>
#include <string_view>

namespace client {

// How a replacement ended.
enum class TReplaceOutcome {
    Replaced,
    // A step failed: a missing directory, a directory under the name, a
    // link loop, a file this process may not write to, a full disk, ...
    Failed,
    // The file's owner or group could not be given to the new file.
    OwnerNotKept,
    // The file has more than one name (hard links): the others would keep
    // the old content.
    SharedByLinks,
};

// Writes `bytes` to a new temporary file beside `path` (beside the final
// target when `path` is a symbolic link, also a dangling one), flushes it to
// disk and renames it over the target. An existing target must be a regular
// file this process may write to, of one name; its permission bits, owner
// and group are kept. A new file gets 0666 less the umask. Whoever renames
// the other's file over last wins; nothing is half-written. Unless Replaced,
// the target is untouched and the temporary file removed.
TReplaceOutcome ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

// The file a chain of symbolic links starting at `path` ends in (the path
// itself when it is no link); the target need not exist. Returns an empty
// path when the chain is a loop or longer than 40 links.
std::filesystem::path FinalLinkTarget(const std::filesystem::path& path);

} // namespace client
