/*
 * Turns one challenge value into a libcurl mask in a single pass, cutting it at commas outside
 * quotes and matching the first word of each item against a small table.
 */
#include "soap/http/AuthChallenge.h"

#include "soap/base/TextCompare.h"

#include <curl/curl.h>

#include <algorithm>

namespace soap {

// Every comma-separated item whose first word carries no '=' names a scheme;
// the other items are parameters of the scheme before them.
unsigned long CurlAuthSchemes(std::string_view value)
{
    struct Known {
        std::string_view Name;
        unsigned long Mask;
    };
    static constexpr Known known[] = {{"Basic", CURLAUTH_BASIC},
                                      {"Digest", CURLAUTH_DIGEST},
                                      {"NTLM", CURLAUTH_NTLM},
                                      {"Negotiate", CURLAUTH_NEGOTIATE}};
    unsigned long mask = 0;
    bool quoted = false;
    std::size_t start = 0;
    // Runs one step past the end, so that the last item, which no comma closes, is judged too.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '"')
            quoted = !quoted;
        if (i < value.size() && (quoted || value[i] != ','))
            continue;
        const std::string_view item = TrimBlanks(value.substr(start, i - start));
        start = i + 1;
        const std::string_view word = item.substr(0, std::min(item.find(' '), item.size()));
        // In 'Digest realm="a,b", nonce="z"' the items' first words are 'Digest' and 'nonce="z"';
        // the second is skipped as a parameter.
        if (word.empty() || word.find('=') != std::string_view::npos)
            continue;
        for (const Known& k : known)
            if (SameTextIgnoringCase(word, k.Name))
                mask |= k.Mask;
    }
    return mask;
}


} // namespace soap
