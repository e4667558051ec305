// What OpenSSL tells about a connection of libcurl: the TLS session's
// protocol, cipher and server certificate, and why a certificate failed.
#pragma once

#include "soap/http/HTTPCallFacts.h"

#include <string_view>

namespace soap {

// Protocol, cipher and server certificate of the TLS session of libcurl's
// easy handle `curl` (a CURL*), readable only during a transfer; empty facts
// without a session or with a TLS library other than OpenSSL.
TTLSFacts TLSFactsOf(void* curl);

// The cause of a failed certificate verification (texts::Certificate...)
// from OpenSSL's verify result and libcurl's error message; nullptr when the
// cause is none of expired, not yet valid, wrong host, self-signed, a chain
// ending in an untrusted root, unknown issuer, not meant for a server, an
// issuer that is no certificate authority.
const char* CertificateCause(long verifyResult, std::string_view curlMessage);

} // namespace soap
