#include "soap/MaskedURL.h"

#include <algorithm>
#include <cctype>

namespace soap {

namespace {

bool IsScheme(std::string_view s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front())))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

std::string MaskedURL(std::string_view url)
{
    // Text that does not parse as a URL is shown too (the invalid-URL
    // message), so the user information is found by text alone: the
    // authority starts after "scheme://" (or at the start) and its user
    // information ends at the last '@', which masks at least what any URL
    // parser would take for the password.
    std::size_t start = 0;
    if (const auto sep = url.find("://"); sep != std::string_view::npos && IsScheme(url.substr(0, sep)))
        start = sep + 3;
    const auto end = std::min(url.find_first_of("/?#", start), url.size());
    const auto authority = url.substr(start, end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at)
        return std::string(url);
    std::string out(url.substr(0, start + colon + 1));
    out += "***";
    out += url.substr(start + at);
    return out;
}

} // namespace soap
