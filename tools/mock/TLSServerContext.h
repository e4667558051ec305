// The TLS set-up of a server: one OpenSSL context with the server's
// certificate chain and private key, TLS 1.2 or newer. Used by the mock and
// by the tests' own HTTPS server.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace tools {

struct TSSLContextFree {
    void operator()(SSL_CTX* context) const;
};
using TSSLContext = std::unique_ptr<SSL_CTX, TSSLContextFree>;

// A server context presenting `certFile` (PEM chain, leaf first) with
// `keyFile` (PEM private key), refusing anything older than TLS 1.2. On
// failure (a file missing or unreadable, a key that does not match the
// certificate) returns nullptr and sets `error` to what went wrong, naming
// the file and OpenSSL's reason.
TSSLContext NewTLSServerContext(const std::string& certFile, const std::string& keyFile, std::string& error);

} // namespace tools
