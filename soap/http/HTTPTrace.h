// The sink the HTTP transport feeds with the exchange of every request
// while it happens (request and response heads and bodies, notes of the HTTP
// library and of the transport).
#pragma once

#include <string_view>

namespace soap {

// Where a piece of trace text comes from.
enum class THTTPTraceKind {
    Note,         // a remark of the transport or the HTTP library
    HeadSent,     // request line and header lines as sent
    HeadReceived, // status line and header lines as received
    BodySent,     // request body bytes
    BodyReceived, // response body bytes
};

// Receives the exchange of every request while it happens. Secrets are
// already replaced by "***" when a piece arrives here (Authorization and
// Proxy-Authorization values, cookie values, passwords of URLs; the
// transport's passwords and "user:password" in base64 wherever they appear,
// bodies included: see TRedactedTrace); bytes are otherwise as on the wire. Pieces of a body may come in several
// parts; EndOfRequest closes each request.
class THTTPTrace {
public:
    virtual ~THTTPTrace() = default;
    // One piece of the exchange.
    virtual void Record(THTTPTraceKind kind, std::string_view data) = 0;
    // The request (and its response) is over; a writer closes cut bodies here.
    virtual void EndOfRequest() {}
};

} // namespace soap
