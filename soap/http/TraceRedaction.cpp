/*
 * Masks passwords, credential headers and cookie values in a trace before another trace receives
 * it. AddSecretForms collects the spellings a password can take, and TRedactedTrace searches for
 * them. Heads and notes are masked piece by piece, while body bytes wait in FHeld because a secret
 * may be split between two pieces. Held bytes go out before a piece of another kind is recorded,
 * so the target sees the exchange in its order. EndOfRequest must follow the last body piece, or
 * the held end stays back until another kind of piece comes.
 */
#include "soap/http/TraceRedaction.h"

#include "soap/base/MaskedURL.h"
#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "soap/base/TextCompare.h"
#include "soap/base/XSBinary.h"
#include "soap/base/XmlEscape.h"

#include <algorithm>

namespace soap {

namespace {

constexpr std::string_view Mask = "***";

bool IsAsciiLetterOrDigit(unsigned char b)
{
    // Compares ranges directly, so the answer does not depend on the locale as that of
    // std::isalnum does.
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

bool IsBody(THTTPTraceKind kind) { return kind == THTTPTraceKind::BodySent || kind == THTTPTraceKind::BodyReceived; }

// `text` percent-encoded as in a URL, its hex digits in capitals or, with
// `lowerCase`, in small letters (both are the same to a URL's reader).
std::string PercentEncoded(std::string_view text, bool lowerCase)
{
    const char* const Hex = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would index outside Hex below. Example: '/' is 0x2F
        // and becomes "%2F", or "%2f" in small letters.
        const auto b = static_cast<unsigned char>(c);
        if (IsAsciiLetterOrDigit(b) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 0x0F];
        }
    }
    return out;
}

// The secret among `secrets` (longest first) that starts at `at` of `text`
// and ends within it; its length, or 0.
std::size_t SecretAt(std::string_view text, std::size_t at, const std::vector<std::string>& secrets)
{
    // The first match is the longest one, so a secret that begins with a shorter secret is masked
    // whole.
    for (const std::string& secret : secrets)
        if (text[at] == secret.front() && text.compare(at, secret.size(), secret) == 0)
            return secret.size();
    return 0;
}

// "a=1; b=2" → "a=***; b=***"; with `attributesFollow` (Set-Cookie) only the
// first pair is a cookie, the rest are its attributes.
std::string MaskedCookies(std::string_view value, bool attributesFollow)
{
    std::string out;
    bool first = true;
    while (!value.empty()) {
        const auto end = std::min(value.find(';'), value.size());
        const std::string_view pair = value.substr(0, end);
        const auto equals = pair.find('=');
        // Cuts at the first '=', so a value that contains '=' itself is masked whole. For
        // Set-Cookie, "id=7; Path=/" becomes "id=***; Path=/".
        if ((first || !attributesFollow) && equals != std::string_view::npos) {
            out.append(pair.substr(0, equals + 1));
            out += Mask;
        } else {
            out.append(pair);
        }
        first = false;
        value.remove_prefix(end);
        if (!value.empty()) {
            out += ';';
            value.remove_prefix(1);
        }
    }
    return out;
}

} // namespace

std::string Redacted(std::string_view text, const std::vector<std::string_view>& secrets)
{
    std::vector<std::string_view> ordered;
    // An empty secret would match at every position, and the replacing loop below could run
    // without end.
    for (const std::string_view secret : secrets)
        if (!secret.empty())
            ordered.push_back(secret);
    // Longest first: replacing a short secret first would break up a longer one that contains it,
    // and the rest of that one would stay readable.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string out = MaskedURLsIn(text);
    // A letter or digit, or a byte of a letter beyond ASCII.
    const auto isWordByte = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return IsAsciiLetterOrDigit(b) || b >= 0x80;
    };
    for (const std::string_view secret : ordered) {
        // A secret of a few letters is found inside other words too ("b" in
        // "binding"): it is masked only where it stands on its own.
        const bool onItsOwn = secret.size() < ShortSecretBytes;
        for (auto at = out.find(secret); at != std::string::npos;) {
            const std::size_t end = at + secret.size();
            if (onItsOwn && ((at > 0 && isWordByte(out[at - 1])) || (end < out.size() && isWordByte(out[end])))) {
                // Moves on by one byte only, since the next occurrence may overlap the one just
                // skipped.
                at = out.find(secret, at + 1);
                continue;
            }
            out.replace(at, secret.size(), Mask);
            // Continues behind the mask, so a secret made of asterisks is not found again in its
            // own replacement.
            at = out.find(secret, at + Mask.size());
        }
    }
    return out;
}

// Header names are compared without regard to case, as HTTP defines them; HTTP/2 sends them in
// small letters.
bool IsCredentialHeader(std::string_view name)
{
    return SameTextIgnoringCase(name, "Authorization") || SameTextIgnoringCase(name, "Proxy-Authorization");
}

bool IsCookieHeader(std::string_view name)
{
    return SameTextIgnoringCase(name, "Cookie") || SameTextIgnoringCase(name, "Set-Cookie");
}

std::string RedactedHead(std::string_view head)
{
    std::string out;
    while (!head.empty()) {
        const auto end = head.find('\n');
        const std::string_view line = head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        const auto colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
        // The line break is kept apart so that a masked line still ends as the original did.
        const std::string_view ending = line.ends_with("\r\n") ? "\r\n" : line.ends_with('\n') ? "\n" : "";
        const bool setCookie = SameTextIgnoringCase(name, "Set-Cookie");
        if (IsCredentialHeader(name)) {
            out.append(name);
            out += ": ***";
            out += ending;
        } else if (IsCookieHeader(name)) {
            out.append(line.substr(0, colon + 1));
            // The length leaves out name, colon and line break: "Cookie: a=1; b=2" with CR LF has
            // 18 bytes, so 18 - 6 - 1 - 2 = 9 bytes go in, the leading space included.
            out += MaskedCookies(line.substr(colon + 1, line.size() - colon - 1 - ending.size()), setCookie);
            out += ending;
        } else {
            out.append(line);
        }
    }
    return out;
}

// Appends the password and each differing spelling of it to the list, without sorting; Redacted
// and TRedactedTrace do their own ordering. An empty password adds nothing.
void AddSecretForms(std::vector<std::string>& secrets, std::string_view user, std::string_view password)
{
    if (password.empty())
        return;
    secrets.emplace_back(password);
    std::string basic(user);
    basic += ':';
    basic += password;
    std::string base64 = EncodeBase64(basic);
    // The joined text holds the password in the clear and is wiped once it is encoded.
    platform::SecureZero(basic.data(), basic.size());
    // Also as written without its padding.
    if (base64.ends_with('=')) {
        // For "u:pw" the forms are "dTpwdw==" and "dTpwdw"; being longer, the padded one is tried
        // first, so no '=' is left behind the mask.
        std::string unpadded = base64.substr(0, base64.find('='));
        secrets.push_back(std::move(unpadded));
    }
    secrets.push_back(std::move(base64));
    std::string encoded = PercentEncoded(password, false);
    if (encoded != password) {
        std::string lower = PercentEncoded(password, true);
        // The two differ only when a hex digit is a letter: '@' gives "%40" both times, '/' gives
        // "%2F" and "%2f".
        if (lower != encoded)
            secrets.push_back(std::move(lower));
        secrets.push_back(std::move(encoded));
    }
    std::string escaped;
    AppendEscapedText(escaped, password);
    if (escaped != password)
        secrets.push_back(std::move(escaped));
    std::string printed = PrintableText(password);
    if (printed != password)
        secrets.push_back(std::move(printed));
    std::string literal = JsonStringLiteral(password);
    // Drops the quotes around the literal, because the password may be just a part of a longer
    // JSON string.
    literal = literal.substr(1, literal.size() - 2);
    // The list cannot be empty here, as the password itself was added above.
    if (literal != password && literal != secrets.back())
        secrets.push_back(std::move(literal));
}

void AddURLSecretForms(std::vector<std::string>& secrets, std::string_view url)
{
    const TURLUserInfo info = URLUserInfo(url);
    AddSecretForms(secrets, info.User, info.Password);
}

TRedactedTrace::TRedactedTrace(THTTPTrace& target, std::vector<std::string> secrets)
    : FTarget(target), FSecrets(std::move(secrets))
{
    // SecretAt reads the first character of each secret, so none may be empty.
    std::erase_if(FSecrets, [](const std::string& s) { return s.empty(); });
    std::stable_sort(FSecrets.begin(), FSecrets.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    FLongest = FSecrets.empty() ? 0 : FSecrets.front().size();
}

TRedactedTrace::~TRedactedTrace()
{
    // Wipes the whole capacity, not just the size: the buffer can still hold bytes beyond its
    // current end, as after the erase in PassBody.
    for (std::string& secret : FSecrets)
        platform::SecureZero(secret.data(), secret.capacity());
    platform::SecureZero(FHeld.data(), FHeld.capacity());
}

// Passes the held body bytes on with their secrets masked; unless `whole`,
// the last bytes that could start a secret stay held.
void TRedactedTrace::PassBody(bool whole)
{
    if (FHeld.empty())
        return;
    const std::string_view text = FHeld;
    // A secret that starts before this position ends within the held bytes. With 20 bytes held and
    // a longest secret of 8, it is 13: a secret starting at 12 ends with byte 19, while one
    // starting at 13 may need the next piece. FLongest is at least 1 here, since Record holds
    // nothing back without secrets.
    const std::size_t safe = whole ? text.size() : text.size() - std::min(text.size(), FLongest - 1);
    std::string out;
    std::size_t i = 0;
    std::size_t run = 0;
    while (i < safe) {
        if (const std::size_t length = SecretAt(text, i, FSecrets)) {
            out.append(text.substr(run, i - run));
            out += Mask;
            // This may step past the safe position, as a secret that starts before it can end
            // behind it.
            i += length;
            run = i;
        } else {
            ++i;
        }
    }
    out.append(text.substr(run, i - run));
    // Must come after the last append, because text is a view into FHeld. Erasing up to i also
    // drops a masked secret that reached beyond the safe position.
    FHeld.erase(0, i);
    if (!out.empty())
        FTarget.Record(FBodyKind, out);
}

void TRedactedTrace::Record(THTTPTraceKind kind, std::string_view data)
{
    // Has to run before FBodyKind changes, since PassBody hands the held bytes on under the old
    // kind.
    if (!IsBody(kind) || kind != FBodyKind)
        PassBody(true);
    if (!IsBody(kind)) {
        std::vector<std::string_view> secrets(FSecrets.begin(), FSecrets.end());
        const bool head = kind == THTTPTraceKind::HeadSent || kind == THTTPTraceKind::HeadReceived;
        // Header values are masked by name first, whatever they contain; Redacted then finds URL
        // passwords and listed secrets in the remaining text.
        FTarget.Record(kind, Redacted(head ? RedactedHead(data) : std::string(data), secrets));
        return;
    }
    FBodyKind = kind;
    // With nothing to search for, pieces go straight on and FHeld stays empty, which the
    // subtraction in PassBody relies on.
    if (FSecrets.empty()) {
        FTarget.Record(kind, data);
        return;
    }
    FHeld.append(data);
    PassBody(false);
}

void TRedactedTrace::EndOfRequest()
{
    // The held rest goes out first, because the target may close its body when the request ends;
    // this also keeps bytes of one request from joining those of the next.
    PassBody(true);
    FTarget.EndOfRequest();
}

} // namespace soap
