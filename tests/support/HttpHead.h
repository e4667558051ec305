// Reading the head of an HTTP request or response in tests: its header lines
// and their values, names compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

using HeaderLine = std::pair<std::string_view, std::string_view>;

// The header lines of `head` (the first line, a request or status line, is
// skipped; the blank line or the end of the text ends them), as name and
// value with the blanks around the value removed; lines without a colon are
// left out. Views into `head`.
std::vector<HeaderLine> HeaderLines(std::string_view head);

// The value of the first header `name` of `head`, name matched without
// regard to case; nothing when there is none.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name);

} // namespace support
