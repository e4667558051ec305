// The fixed texts of the settings file. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace client::texts {

inline constexpr char UnableToWriteTo[] = "Unable to write to %s";
inline constexpr char LineBreakInSetting[] =
    "Unable to write to %s: a line break (CR or LF) cannot be part of a section name, key or value";
inline constexpr char NulInSetting[] =
    "Unable to write to %s: a NUL character cannot be part of a section name, key or value";

} // namespace client::texts
