// Secrets taken out of trace text before it reaches a trace sink.
#pragma once

#include "soap/http/HTTPTrace.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

// Secrets shorter than this are masked only where they stand on their own.
inline constexpr std::size_t ShortSecretBytes = 4;

// `text` with every URL's password masked (MaskedURLsIn) and every
// occurrence of each non-empty secret replaced by "***" (longer secrets
// first, so that one holding another is masked whole). A secret shorter
// than ShortSecretBytes is masked only where no letter or digit (nor a byte
// of a non-ASCII letter) stands right before or after it: a password "b"
// leaves "binding" as it is.
std::string Redacted(std::string_view text, const std::vector<std::string_view>& secrets);

// Whether a header of this name carries credentials (Authorization,
// Proxy-Authorization); names case-blind.
bool IsCredentialHeader(std::string_view name);
// Whether a header of this name carries cookies (Cookie, Set-Cookie); names
// case-blind.
bool IsCookieHeader(std::string_view name);

// Header lines with the values of Authorization and Proxy-Authorization
// replaced by "***", and the value of every cookie in Cookie and Set-Cookie
// ("Cookie: a=***; b=***", "Set-Cookie: SID=***; Path=/"; names case-blind);
// other lines, cookie names and attributes and line ends unchanged.
std::string RedactedHead(std::string_view head);

// Appends the forms in which the password of `user` may come back in a
// trace or an output: the password itself, "user:password" in base64 as
// Basic authentication sends it (with and without its padding), and the
// password as percent-encoded in a URL (hex digits in either case), as
// escaped in XML, as printed on the console (PrintableText) and
// inside a JSON string (each where it differs). Nothing for an empty
// password.
void AddSecretForms(std::vector<std::string>& secrets, std::string_view user, std::string_view password);
// AddSecretForms of the user and password written in `url`, if any.
void AddURLSecretForms(std::vector<std::string>& secrets, std::string_view url);

// A trace sink between the transport and `target` that takes the secrets
// out of every piece: notes and heads as by RedactedHead and Redacted, body
// bytes as by Redacted's secrets, also where a secret is split between two
// pieces of a body (the last bytes of a piece that could start one are held
// until the next piece, another kind of piece or the end of the request).
class TRedactedTrace final : public THTTPTrace {
public:
    // Passes on to `target` (not owned; must outlive this sink), taking out
    // `secrets` (empty ones ignored).
    TRedactedTrace(THTTPTrace& target, std::vector<std::string> secrets);
    // Overwrites the secrets before their memory is freed.
    ~TRedactedTrace() override;
    TRedactedTrace(const TRedactedTrace&) = delete;
    TRedactedTrace& operator=(const TRedactedTrace&) = delete;

    void Record(THTTPTraceKind kind, std::string_view data) override;
    void EndOfRequest() override;

private:
    void PassBody(bool whole);

    THTTPTrace& FTarget;
    std::vector<std::string> FSecrets; // longest first
    std::size_t FLongest = 0;
    // The body being passed on: its kind and the bytes held back.
    THTTPTraceKind FBodyKind = THTTPTraceKind::Note;
    std::string FHeld;
};

} // namespace soap
