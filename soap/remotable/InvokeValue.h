// The values of one call as the converter sees them: argument values in
// parameter order and the result slot.
#pragma once

#include "soap/remotable/Remotable.h"
#include "soap/remotable/TypeInfo.h"

#include <memory>
#include <string>
#include <variant>

namespace soap {

// An argument: a text, an integer, a boolean, or an object (not owned; null
// for no object).
using TArgValue = std::variant<std::string, Integer, Boolean, const TRemotable*>;

// The result slot: nothing yet, a text, an integer, a boolean, or an object
// owned by the slot (null for no object). The proxy sets it to the initial
// value of the result type before the call.
using TResultValue = std::variant<std::monostate, std::string, Integer, Boolean, std::unique_ptr<TRemotable>>;

// The initial value of `type`: "" for texts, 0, false, or no object.
TResultValue InitialResult(const TTypeInfo* type);

} // namespace soap
