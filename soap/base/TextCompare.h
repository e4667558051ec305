// The lenient comparisons of texts: names and header values without regard
// to letter case, blanks around a value, and flag values such as
// mustUnderstand and xsi:nil.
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

// Whether `text` begins with `prefix`, ASCII letters compared without regard
// to case.
inline bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && SameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// `text` without the blanks, tabs, carriage returns and line feeds around it.
inline std::string_view TrimBlanks(std::string_view text) noexcept
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Whether a flag attribute's value says yes: exactly "1", or "true" in any
// letter case ("TRUE", "True"); no blanks are allowed around it.
inline bool IsTrueText(std::string_view value) noexcept
{
    return value == "1" || SameTextIgnoringCase(value, "true");
}

} // namespace soap
