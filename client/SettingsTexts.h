// The fixed texts of the settings file. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace client::texts {

// Worded like the text of the same name in soap::texts, so a change here must be made there too if
// they are to stay alike. Each text in this group takes one %s.
inline constexpr char UnableToWriteTo[] = "Unable to write to %s";
inline constexpr char LineBreakInSetting[] =
    "Unable to write to %s: a line break (CR or LF) cannot be part of a section name, key or value";
inline constexpr char NulInSetting[] =
    "Unable to write to %s: a NUL character cannot be part of a section name, key or value";

inline constexpr char NotTextSettings[] =
    "Unable to write to %s: the file is not a text file (it holds a NUL character, or is UTF-16 without a byte-order "
    "mark) and is left as it is";
// The limit is spelled out in the text (1024 * 1024 = 1048576), not filled in, so it must be
// edited whenever the limit changes.
inline constexpr char SettingsTooLarge[] =
    "Unable to write to %s: the file would be larger than the limit of 1 MiB (1048576 bytes) for settings files";
inline constexpr char SettingsOwnerNotKept[] =
    "Unable to write to %s: the file's owner and group cannot be kept (a save replaces the file)";
inline constexpr char SettingsSharedByLinks[] =
    "Unable to write to %s: the file has other names (hard links), which a save would leave with the old content";

} // namespace client::texts
