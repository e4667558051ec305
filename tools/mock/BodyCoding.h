// The codings a request body may arrive in (Content-Encoding, and
// Transfer-Encoding codings before chunked) and their decoding with zlib.
#pragma once

#include "soap/base/Exceptions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class TBodyCoding {
    Gzip,    // RFC 1952; "x-gzip" is read as gzip
    Deflate, // the zlib format (RFC 1950); a bare deflate stream (RFC 1951), as some clients send, is read too
};

// The decoded body would be larger than the limit given to DecodeBody.
class EDecodedBodyTooLarge : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// The body is not in the coding it names; the message says what is wrong.
class EMalformedCodedBody : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// The coding names listed in a Content-Encoding or Transfer-Encoding value,
// in the order they were applied, each without its parameters and blanks:
// "gzip , chunked" gives {"gzip", "chunked"}. Empty list elements are
// skipped; an empty value gives an empty list.
std::vector<std::string> CodingNames(std::string_view value);

// The coding that `name` names (letter case ignored); nullopt for any other
// name, "identity" included.
std::optional<TBodyCoding> BodyCodingNamed(std::string_view name);

// `coded` decoded from `coding`: a gzip body may hold several members one
// after another. Throws EDecodedBodyTooLarge as soon as more than `limit`
// bytes come out (so a small body that inflates hugely costs no more than
// the limit), EMalformedCodedBody for data that is cut short, corrupt or
// followed by other bytes. Empty `coded` is malformed.
std::string DecodeBody(std::string_view coded, TBodyCoding coding, std::size_t limit);

} // namespace tools
