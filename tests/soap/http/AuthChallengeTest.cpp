// The schemes a challenge offers, read from WWW-Authenticate values.
#include "soap/http/AuthChallenge.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

TEST(AuthChallenge, NamesTheOfferedSchemes)
{
    struct Case {
        const char* challenge;
        // The CURLAUTH_ bits of all known schemes offered, joined by OR; 0 when there is none.
        unsigned long schemes;
    };
    // Commas separate parameters as well as schemes. In the fifth row Basic after a comma is a
    // scheme, while "b" inside the quoted realm "a, b" and the value in realm="Basic" are not.
    const Case cases[] = {
        {"Basic realm=\"torvexa\"", CURLAUTH_BASIC},
        {"basic", CURLAUTH_BASIC},
        {"Digest realm=\"a, b\", nonce=\"n\", qop=\"auth\"", CURLAUTH_DIGEST},
        {"Negotiate, NTLM", CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
        {"Digest realm=\"x\", nonce=\"y\", Basic realm=\"x\"", CURLAUTH_DIGEST | CURLAUTH_BASIC},
        {"Negotiate oYH1MIHy", CURLAUTH_NEGOTIATE},
        {"Bearer realm=\"api\"", 0},
        {"realm=\"Basic\"", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge);
        EXPECT_EQ(soap::CurlAuthSchemes(c.challenge), c.schemes);
    }
}

} // namespace
