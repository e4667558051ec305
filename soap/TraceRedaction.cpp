/*
 * Masks secrets in trace text: Redacted works on free text with a given list of secrets,
 * RedactedHead on header lines by name. Both return a new string and leave the input as it was.
 */
#include "soap/TraceRedaction.h"

#include "soap/MaskedURL.h"
#include "soap/TextCompare.h"

namespace soap {

std::string Redacted(std::string_view text, const std::vector<std::string_view>& secrets)
{
    std::string out = MaskedURLsIn(text);
    for (const std::string_view secret : secrets) {
        if (secret.empty())
            continue;
        // The search resumes after the three asterisks just written, so a secret that itself
        // consists of asterisks cannot match them forever.
        for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

std::string RedactedHead(std::string_view head)
{
    std::string out;
    while (!head.empty()) {
        const auto end = head.find('\n');
        // The line keeps its break, so each pass consumes at least one character.
        const std::string_view line = head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        const auto colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
        if (SameTextIgnoringCase(name, "Authorization") || SameTextIgnoringCase(name, "Proxy-Authorization")) {
            out.append(name);
            out += ": ***";
            out += line.ends_with("\r\n") ? "\r\n" : line.ends_with('\n') ? "\n" : "";
        } else {
            out.append(line);
        }
    }
    return out;
}

} // namespace soap
