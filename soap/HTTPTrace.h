// What the HTTP transport can tell an observer about its exchanges: the
// trace sink it feeds (request and response heads and bodies, connection
// notes of the HTTP library, TLS details and phase times), and the facts of
// the last request that it keeps after every call.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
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
// Proxy-Authorization values, passwords of URLs and of given credentials);
// bytes are otherwise as on the wire. Pieces of a body may come in several
// parts; EndOfRequest closes each request.
class THTTPTrace {
public:
    virtual ~THTTPTrace() = default;
    // One piece of the exchange.
    virtual void Record(THTTPTraceKind kind, std::string_view data) = 0;
    // The request (and its response) is over; a writer closes cut bodies here.
    virtual void EndOfRequest() {}
};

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

// A trace written as text to a stream, one line per head line or note and
// body line: "* " notes, "> " sent, "< " received. Control characters of
// bodies and notes are shown escaped (\r, \t, \x1b ...); line breaks of a
// body start a new trace line. Each body is shown up to MaxBodyBytes bytes
// and closed with a note of its full size when cut; 0 shows no body bytes.
class TTextTrace final : public THTTPTrace {
public:
    static constexpr std::uint64_t DefaultMaxBodyBytes = 64 * 1024;

    // Writes to `out` (not owned; must outlive the trace).
    explicit TTextTrace(std::ostream& out, std::uint64_t maxBodyBytes = DefaultMaxBodyBytes);
    ~TTextTrace() override;

    void Record(THTTPTraceKind kind, std::string_view data) override;
    void EndOfRequest() override;

private:
    void CloseBody();
    void WriteLines(char mark, std::string_view text, bool escapeBreaks);

    std::ostream& FOut;
    std::uint64_t FMaxBodyBytes;
    // The body being shown: its kind, bytes seen and shown, and whether a
    // line of it is open.
    THTTPTraceKind FBodyKind = THTTPTraceKind::Note;
    std::uint64_t FBodySeen = 0;
    bool FInBody = false;
    bool FLineOpen = false;
};

// `text` with control characters (below 0x20 and 0x7f) written as escapes
// (\n, \r, \t, else \xNN); other bytes unchanged.
std::string EscapedControls(std::string_view text);

} // namespace soap
