/*
 * Splits an HTTP head into name and value views in one pass; a lookup by name walks that list and
 * returns a copy of the value.
 */
#include "tests/support/HttpHead.h"

#include "soap/base/TextCompare.h"

namespace support {

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Both ends count, hence the + 1: for " a b\t" first is 1 and the last non-blank is at 3,
    // giving the 3 characters "a b".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::vector<HeaderLine> HeaderLines(std::string_view head)
{
    std::vector<HeaderLine> lines;
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos) {
        pos += 2;
        const auto end = head.find("\r\n", pos);
        // Without a further CRLF, end is npos: substr takes the rest, and pos = end then stops the
        // loop.
        const std::string_view line = head.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (line.empty())
            break;
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            lines.emplace_back(line.substr(0, colon), TrimBlanks(line.substr(colon + 1)));
        pos = end;
    }
    return lines;
}

std::optional<std::string> HeaderValue(std::string_view head, std::string_view name)
{
    for (const auto& [n, v] : HeaderLines(head))
        if (soap::SameTextIgnoringCase(n, name))
            return std::string(v);
    return std::nullopt;
}

} // namespace support
