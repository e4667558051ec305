// The fixed texts of the type registries. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char TypeNotRegistered[] = "Remotable Type %s not registered";

} // namespace soap::texts
