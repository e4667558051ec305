#include "soap/base/MaskedURL.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace soap {

namespace {

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool IsScheme(std::string_view s)
{
    return !s.empty() && std::isalpha(static_cast<unsigned char>(s.front())) &&
           std::all_of(s.begin(), s.end(), IsSchemeChar);
}

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The raw password of a URL that libcurl parses (any scheme); nullopt when
// it does not parse, "" when it has none.
std::optional<std::string> ParsedPassword(std::string_view url)
{
    const std::string text(url);
    if (text.find('\0') != std::string::npos || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* password = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PASSWORD, &password, 0) != CURLUE_OK || !password)
        return std::string();
    std::string value(password);
    curl_free(password);
    return value;
}

} // namespace

TURLSpan URLPasswordSpan(std::string_view url)
{
    if (url.empty())
        return {};
    const std::size_t lead = std::min(url.find_first_not_of(" \t\r\n"), url.size());
    const auto sep = url.find("://", lead);
    const bool authority = sep != std::string_view::npos && IsScheme(url.substr(lead, sep - lead));
    const std::size_t start = authority ? sep + 3 : lead;
    // The user name: up to the first ':' that comes before any delimiter.
    const auto stop = url.find_first_of(":/?#@", start);
    if (stop == std::string_view::npos || url[stop] != ':')
        return {};
    const std::size_t colon = stop;

    if (const auto password = ParsedPassword(url)) {
        if (password->empty())
            return {};
        if (url.compare(colon + 1, password->size(), *password) == 0 &&
            colon + 1 + password->size() < url.size() && url[colon + 1 + password->size()] == '@')
            return {colon + 1, password->size()};
    }

    // Read by characters: the password ends at the last '@', which masks at
    // least what any reading of the text would take for the password.
    const auto at = url.rfind('@');
    if (at == std::string_view::npos || at <= colon + 1)
        return {};
    if (!authority) {
        // "scheme:opaque@x" unless a port or a path follows the host.
        const auto hostEnd = url.find_first_of(":/", at + 1);
        if (hostEnd == std::string_view::npos || hostEnd == at + 1)
            return {};
    }
    return {colon + 1, at - colon - 1};
}

std::string MaskedURL(std::string_view url)
{
    const TURLSpan password = URLPasswordSpan(url);
    if (password.Length == 0)
        return std::string(url);
    std::string out(url.substr(0, password.Offset));
    out += "***";
    out += url.substr(password.Offset + password.Length);
    return out;
}

TURLUserInfo URLUserInfo(std::string_view url)
{
    const std::string text(url);
    std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || text.find('\0') != std::string::npos ||
        curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
        return {};
    TURLUserInfo info;
    for (auto [part, field] : {std::pair{CURLUPART_USER, &info.User}, std::pair{CURLUPART_PASSWORD, &info.Password}}) {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), part, &value, CURLU_URLDECODE) == CURLUE_OK && value) {
            *field = value;
            curl_free(value);
        }
    }
    return info;
}

std::string MaskedURLsIn(std::string_view text)
{
    std::string out;
    std::size_t done = 0;
    for (auto sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 3)) {
        std::size_t begin = sep;
        while (begin > done && IsSchemeChar(text[begin - 1]))
            --begin;
        if (begin == sep)
            continue;
        const auto end = std::min(text.find_first_of(" \t\r\n'\"<>", sep), text.size());
        out.append(text.substr(done, begin - done));
        out += MaskedURL(text.substr(begin, end - begin));
        done = end;
        sep = end > 3 ? end - 3 : 0;
    }
    out.append(text.substr(done));
    return out;
}

} // namespace soap
