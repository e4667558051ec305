// The lenient comparisons of texts that the SOAP reader makes: names
// without regard to letter case, and flag values such as mustUnderstand
// and xsi:nil.
#pragma once

#include <string_view>

namespace soap {

// Whether `a` and `b` are equal when ASCII letters are compared without
// regard to case; other characters must match exactly.
inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Whether a flag attribute's value says yes: exactly "1", or "true" in any
// letter case ("TRUE", "True"); no blanks are allowed around it.
inline bool IsTrueText(std::string_view value) noexcept
{
    return value == "1" || SameTextIgnoringCase(value, "true");
}

} // namespace soap
