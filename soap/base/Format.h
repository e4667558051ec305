// printf-style filling of the fixed message texts with %s (std::string) and
// %d (integer) only; other characters are copied. Unknown or missing
// arguments leave the directive as written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace soap {

using FormatArg = std::variant<std::string_view, std::int64_t>;

// Fills %s and %d of `pattern` in order from `args`; "%%" gives "%".
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);

} // namespace soap
