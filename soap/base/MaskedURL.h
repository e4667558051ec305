// A URL as it may be shown in a message: a password written inside it is
// replaced by "***", so that no message shows a secret in the clear, the
// text of an address that is no valid URL included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace soap {

// A part of a text: its first byte and its length (0: there is none).
struct TURLSpan {
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

// Where MaskedURL finds the password in `url`; Length 0 when it finds none.
TURLSpan URLPasswordSpan(std::string_view url);

// `url` with the password of its user information replaced by "***"
// ("http://u:***@host/"); text without a password (or an empty one) comes
// back unchanged. A URL that parses is masked exactly where the parser finds
// the password. Text that does not parse is read by characters: after
// "scheme://" (blanks before it allowed) a user name up to ':' followed by a
// password that runs to the last '@', so a password holding '#', '?', '/'
// or '@' is masked whole (and a malformed query holding '@' with it); without "//", "name:password@host" counts
// as user information only when ':' or '/' follows the host ("mailto:x@y"
// holds no password).
std::string MaskedURL(std::string_view url);

// The user name and password of `url` as libcurl reads them (a URL without
// scheme read as with "http://"), percent-decoded; both empty when the text
// does not parse or holds none.
struct TURLUserInfo {
    std::string User;
    std::string Password;
};
TURLUserInfo URLUserInfo(std::string_view url);

// `text` with every URL in it ("scheme://" up to a blank or a quote) masked
// as by MaskedURL.
std::string MaskedURLsIn(std::string_view text);

} // namespace soap
