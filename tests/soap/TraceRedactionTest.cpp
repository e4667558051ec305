// Secrets taken out of trace text: credential headers, URL passwords and
// known secrets.
#include "soap/TraceRedaction.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceRedaction, ReplacesCredentialHeaderValues)
{
    struct Case {
        const char* head;
        const char* redacted;
    };
    const Case cases[] = {
        {"POST / HTTP/1.1\r\nAuthorization: Basic YWxpY2U6d29uZGVy\r\nHost: x\r\n\r\n",
         "POST / HTTP/1.1\r\nAuthorization: ***\r\nHost: x\r\n\r\n"},
        {"proxy-authorization: Digest username=\"bob\"\r\n", "proxy-authorization: ***\r\n"},
        {"X-Authorization-Hint: kept\r\n", "X-Authorization-Hint: kept\r\n"},
        {"Authorization: NTLM TlRMTVNT", "Authorization: ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(soap::RedactedHead(c.head), c.redacted);
    }
}

TEST(TraceRedaction, MasksURLPasswordsAndKnownSecrets)
{
    EXPECT_EQ(soap::Redacted("proxy 'http://u:p4ss@proxy:3128' said S3cr3t twice: S3cr3t", {"S3cr3t", ""}),
              "proxy 'http://u:***@proxy:3128' said *** twice: ***");
}

} // namespace
