// Secrets taken out of trace text: credential headers, URL passwords and
// known secrets.
#include "soap/http/TraceRedaction.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
        {"Set-Cookie: SID=s3ss10n; Path=/; HttpOnly\r\n", "Set-Cookie: SID=***; Path=/; HttpOnly\r\n"},
        {"set-cookie: token=\"a=b\"\n", "set-cookie: token=***\n"},
        {"Cookie: SID=s3ss10n; theme=dark\r\n", "Cookie: SID=***; theme=***\r\n"},
        {"X-Cookie-Hint: a=b\r\n", "X-Cookie-Hint: a=b\r\n"},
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
    // A secret of a few letters only where it stands on its own: else every
    // "x" of the output would go.
    EXPECT_EQ(soap::Redacted("ITorvexa/x: 'x' (x) xx ağx x", {"x"}), "ITorvexa/***: '***' (***) xx ağx ***");
    EXPECT_EQ(soap::Redacted("abcd zabcd abc", {"abcd", "abc"}), "*** z*** ***");
}

TEST(TraceRedaction, KnowsTheFormsInWhichAPasswordComesBack)
{
    struct Case {
        const char* user;
        const char* password;
        std::vector<std::string> forms;
    };
    const Case cases[] = {
        {"alice", "S3cr3tPW", {"S3cr3tPW", "YWxpY2U6UzNjcjN0UFc", "YWxpY2U6UzNjcjN0UFc="}},
        {"alice", "p&<w%", {"p&<w%", "YWxpY2U6cCY8dyU", "YWxpY2U6cCY8dyU=", "p%26%3cw%25", "p%26%3Cw%25", "p&amp;&lt;w%"}},
        {"alice", "tab\t\"q", {"tab\t\"q", "YWxpY2U6dGFiCSJx", "tab%09%22q", "tab\\t\"q", "tab\\t\\\"q"}},
        {"alice", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        std::vector<std::string> forms;
        soap::AddSecretForms(forms, c.user, c.password);
        EXPECT_EQ(forms, c.forms);
    }
}

// What a redacting trace passes on, piece by piece.
class Recorder final : public soap::THTTPTrace {
public:
    void Record(soap::THTTPTraceKind kind, std::string_view data) override { Pieces.emplace_back(kind, data); }
    void EndOfRequest() override { Pieces.emplace_back(soap::THTTPTraceKind::Note, "(end)"); }
    std::string Text() const
    {
        std::string text;
        for (const auto& piece : Pieces)
            text += piece.second;
        return text;
    }
    std::vector<std::pair<soap::THTTPTraceKind, std::string>> Pieces;
};

TEST(TraceRedaction, MasksSecretsInBodiesEvenWhenSplitBetweenPieces)
{
    using soap::THTTPTraceKind;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string passed;
    };
    const Case cases[] = {
        {"whole in one piece", {"<echo>alice:S3cr3tPW</echo>"}, "<echo>alice:***</echo>"},
        {"split between pieces", {"<echo>alice:S3c", "r3t", "PW</echo>"}, "<echo>alice:***</echo>"},
        {"base64 of user:password", {"Basic YWxpY2U6UzNj", "cjN0UFc="}, "Basic ***"},
        {"a start that never completes", {"S3cr3", "t"}, "S3cr3t"},
        {"ends right at the body's end", {"x", "S3cr3tPW"}, "x***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        std::vector<std::string> secrets;
        soap::AddSecretForms(secrets, "alice", "S3cr3tPW");
        {
            soap::TRedactedTrace trace(recorder, secrets);
            for (const std::string& piece : c.pieces)
                trace.Record(THTTPTraceKind::BodyReceived, piece);
            trace.EndOfRequest();
        }
        EXPECT_EQ(recorder.Text(), c.passed + "(end)");
        for (std::size_t i = 0; i + 1 < recorder.Pieces.size(); ++i)
            EXPECT_EQ(recorder.Pieces[i].first, THTTPTraceKind::BodyReceived);
    }
}

TEST(TraceRedaction, HeadsAndNotesLoseSecretsCookiesAndURLPasswords)
{
    Recorder recorder;
    std::vector<std::string> secrets;
    soap::AddSecretForms(secrets, "alice", "S3cr3tPW");
    soap::TRedactedTrace trace(recorder, secrets);
    trace.Record(soap::THTTPTraceKind::BodySent, "<q>S3cr3t");
    trace.Record(soap::THTTPTraceKind::HeadReceived, "X-Echo: Basic YWxpY2U6UzNjcjN0UFc=\r\n");
    trace.Record(soap::THTTPTraceKind::HeadReceived, "Set-Cookie: SID=s3ss10n; Path=/\r\n");
    trace.Record(soap::THTTPTraceKind::Note, "via http://bob:Pr0xy@proxy:3128 for alice:S3cr3tPW\n");
    ASSERT_EQ(recorder.Pieces.size(), 4u);
    EXPECT_EQ(recorder.Pieces[0].second, "<q>S3cr3t"); // held until the head showed it cannot continue
    EXPECT_EQ(recorder.Pieces[1].second, "X-Echo: Basic ***\r\n");
    EXPECT_EQ(recorder.Pieces[2].second, "Set-Cookie: SID=***; Path=/\r\n");
    EXPECT_EQ(recorder.Pieces[3].second, "via http://bob:***@proxy:3128 for alice:***\n");
}

} // namespace
