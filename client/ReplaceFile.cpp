/*
 * Replaces a file by renaming a finished copy over it. ReplaceFile first resolves symbolic links,
 * then refuses targets the rename would harm, and only then fills a temporary file in the target's
 * folder. The target stays untouched until the rename, so an earlier failure needs only the
 * temporary file removed.
 */
#include "client/ReplaceFile.h"

#include "soap/base/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace client {

namespace {

constexpr int MaxLinks = 40;

// Creates a new file beside `target` under an unused name; mode 0666 less
// the umask, as any new file gets. No file when none could be made.
soap::platform::TFile CreateTemporary(const std::filesystem::path& target, std::filesystem::path& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        const auto random = static_cast<unsigned>(soap::platform::RandomBits());
        // The counter keeps names apart within the process even if the random part repeats. Random
        // 0x1a2b with counter 5 turns "a.ini" into ".a.ini.00001a2b0005".
        std::snprintf(suffix, sizeof suffix, ".%08x%04x", random, counter++ & 0xFFFF);
        // The same folder keeps both names on one filesystem, which rename needs.
        name = target.parent_path() / ("." + target.filename().string() + suffix);
        soap::platform::TFile file = soap::platform::CreateNewFile(name);
        // Only a name already taken is worth another attempt; any other error goes back as a file
        // that is not open.
        if (file.IsOpen() || file.Error() != EEXIST)
            return file;
    }
    return {};
}

} // namespace

std::filesystem::path FinalLinkTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    // Forty links use hops 0 to 39, and hop 40 still checks where the last one led; a 41st link
    // ends the loop.
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            return current;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            return {};
        // A relative link counts from the link's own folder: /etc/a pointing to b/c gives
        // /etc/b/c.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return {};
}

TReplaceOutcome ReplaceFile(const std::filesystem::path& path, std::string_view bytes)
{
    namespace fs = std::filesystem;
    const fs::path target = FinalLinkTarget(path);
    if (target.empty())
        return TReplaceOutcome::Failed;
    std::error_code missing;
    const fs::file_status existing = fs::status(target, missing);
    const bool exists = !missing;
    soap::platform::TFileOwnership ownership;
    if (exists) {
        if (existing.type() != fs::file_type::regular)
            return TReplaceOutcome::Failed;
        // A file its user made read-only stays so, as a write in place would
        // fail on it; the rename alone would not ask.
        ownership = soap::platform::OwnershipOf(target);
        if (ownership.Error != 0 || !ownership.Writable)
            return TReplaceOutcome::Failed;
        if (ownership.Links > 1)
            return TReplaceOutcome::SharedByLinks;
    }

    fs::path temporary;
    soap::platform::TFile file = CreateTemporary(target, temporary);
    if (!file.IsOpen())
        return TReplaceOutcome::Failed;
    TReplaceOutcome outcome = TReplaceOutcome::Replaced;
    std::error_code error;
    if (exists) {
        // Set before any byte is written, so the content of a private file never sits under the
        // wider default mode.
        fs::permissions(temporary, existing.permissions() & fs::perms::mask, error);
        const soap::platform::TFileOwnership made = soap::platform::OwnershipOf(temporary);
        // The owner is changed only when it differs or cannot be read, as an ordinary user may not
        // be allowed to change it.
        if (!error && (made.Error != 0 || made.User != ownership.User || made.Group != ownership.Group) &&
            !file.SetOwner(ownership.User, ownership.Group))
            outcome = TReplaceOutcome::OwnerNotKept;
    }
    // Synced before the rename, so that a crash cannot leave the target's name on unwritten data.
    bool ok = !error && outcome == TReplaceOutcome::Replaced && file.WriteAll(bytes.data(), bytes.size()) && file.Sync();
    // Close comes first in the condition so that it runs after a failure too.
    ok = file.Close() && ok;
    if (ok)
        fs::rename(temporary, target, error);
    if (!ok || error) {
        fs::remove(temporary, error);
        return outcome == TReplaceOutcome::Replaced ? TReplaceOutcome::Failed : outcome;
    }
    // The rename is an entry in the folder, which needs its own flush to last.
    soap::platform::SyncFolder(target.parent_path());
    return TReplaceOutcome::Replaced;
}

} // namespace client
