// The authentication schemes a 401 or 407 challenge offers, so that the
// next request answers in one of them instead of probing first.
#pragma once

#include <string_view>

namespace soap {

// The schemes named by one WWW-Authenticate or Proxy-Authenticate value
// ("Basic realm=\"x\", Digest realm=\"y\", nonce=\"z\"") as a libcurl
// CURLAUTH_* mask of Basic, Digest, NTLM and Negotiate; 0 when it names none
// of them (an empty value included). Scheme names are case-blind.
unsigned long CurlAuthSchemes(std::string_view challenge);

} // namespace soap
