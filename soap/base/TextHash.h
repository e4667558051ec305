// TextHash: a hash for unordered containers keyed by std::string that also
// finds entries by std::string_view or const char* without building a string
// (use with std::equal_to<>).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace soap {

struct TextHash {
    using is_transparent = void;
    // The hash of the text's characters; "" hashes like any other text.
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

} // namespace soap
