// The fixed texts of the application-wide error box. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace app::texts {

inline constexpr char ApplicationErrorCaption[] = "Application Error";
inline constexpr char ExceptionInModule[] = "Exception %s in module %s at %p.\r\n%s%s\r\n";

} // namespace app::texts
