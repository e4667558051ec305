// What the HTTP transport keeps about its last request: status, proxy,
// TLS details and phase times.
#pragma once

#include <cstdint>
#include <string>

namespace soap {

// TLS details of a secure connection; empty texts for plain HTTP.
struct TTLSFacts {
    std::string Protocol;  // "TLSv1.3"
    std::string Cipher;    // "TLS_AES_256_GCM_SHA384"
    std::string Subject;   // the server certificate's subject, one line ("CN=localhost")
    std::string Issuer;    // its issuer, one line
    std::string NotBefore; // start of validity, "2026-12-16 05:00:00 UTC"
    std::string NotAfter;  // end of validity, same form
};

// Phase times of one request in microseconds, each counted from the start
// of the request as libcurl counts them (so total >= firstByte >= tls >=
// connect >= nameLookup, where a phase took place); 0 for a phase that did
// not take place (no TLS on plain HTTP, no lookup on a reused connection).
struct TPhaseTimes {
    std::int64_t NameLookup = 0;
    std::int64_t Connect = 0;
    std::int64_t TLS = 0;
    std::int64_t FirstByte = 0;
    std::int64_t Total = 0;
};

// What is known about the last request of a transport.
struct THTTPCallFacts {
    int Status = 0;       // HTTP status of the final response; 0 when none arrived
    std::string Proxy;    // the proxy named for the request (password masked); "" when none was named
    std::string RemoteIP; // the address connected to (the proxy's when one was used); "" when none
    TTLSFacts TLS;
    TPhaseTimes Times;
};

} // namespace soap
