// THTTPServer: an HTTP/1.1 server on one listening socket, plain or TLS 1.2+
// (OpenSSL), with persistent connections and Content-Length or chunked
// request bodies, plain or gzip or deflate coded. Connections are served
// asynchronously by a few threads; slow clients meet deadlines, and a
// connection beyond the cap gets a 503 answer. What it answers is decided by
// a THTTPService; an exception while answering ends neither the server nor
// its threads.
#pragma once

#include "soap/base/Exceptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The server cannot start: the address cannot be resolved or bound, or the
// certificate or key cannot be loaded. The message says which and why.
class EServerError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

struct THTTPHeader {
    std::string Name;
    std::string Value;
};

struct THTTPRequest {
    std::string Method;  // "POST"
    std::string Target;  // as sent: "/wsdl/ITorvexa?wsdl", or in absolute form "http://h:1/wsdl/ITorvexa?wsdl"
    // The target in origin form, path and query: "/wsdl/ITorvexa?wsdl" for both above.
    std::string OriginForm;
    std::string Path;    // the target's path, without query: "/wsdl/ITorvexa"
    std::string Version; // "HTTP/1.1" or "HTTP/1.0"
    std::vector<THTTPHeader> Headers; // the head's fields (trailer fields are not kept)
    std::string Body;    // decoded from its Content-Encoding and transfer codings
    std::string Peer;    // "127.0.0.1:51234"
    // The value of the first header named `name` (case ignored); nullptr when absent.
    const std::string* Header(std::string_view name) const;
};

// A broken answer the server plays instead of the answer, for clients to
// meet on purpose.
enum class TInjectedFault {
    None,
    Reset,    // the connection is reset (TCP RST), nothing sent
    Close,    // the connection is closed, nothing sent
    Garbage,  // random bytes, then closed
    Truncate, // the answer's first InjectBytes bytes, then closed
    Drip,     // the answer sent at InjectBytes bytes per second
};

struct THTTPResponse {
    int Status = 200;
    std::string ContentType; // empty: no Content-Type header
    std::string Body;
    std::vector<THTTPHeader> Headers; // sent after Content-Type
    std::string LogNote;     // appended to the request's log line
    std::chrono::milliseconds Delay{0}; // the answer is sent this much later; other connections go on meanwhile
    TInjectedFault Inject = TInjectedFault::None; // how the answer is broken (after Delay)
    std::size_t InjectBytes = 0; // Truncate: bytes sent; Drip: bytes per second (0 taken as 1)
    // What the service keeps of the request for its Answered; the server
    // hands it back untouched.
    std::string Record;

    // Whether its status line goes out: not for a reset, a close or garbage.
    bool StatusSent() const noexcept
    {
        return Inject != TInjectedFault::Reset && Inject != TInjectedFault::Close && Inject != TInjectedFault::Garbage;
    }
};

// The reason phrase Beast writes for `status` ("Not Found"); empty for a
// status Beast knows none for (it then writes "<unknown-status>").
std::string_view ReasonPhrase(int status);

// A request with a plain body up to this size (a job of a few hundred
// invoices) is answered on the thread that serves its connection: handing
// it to a worker and back costs as much as answering it. A larger one goes
// to a worker.
inline constexpr std::size_t AnsweredAtOnceBytes = 256 * 1024;

// The serving threads when no number is given: one per CPU, at most this
// many. A thread that serves several busy connections finds the next
// request waiting when it has sent an answer; one that serves a single
// connection sleeps and is woken for every request, which costs more than
// answering a small one.
inline constexpr std::size_t MaxDefaultServingThreads = 4;

// What the server asks of the service it serves. Called on the server's
// threads, for several connections at once: for a request with a plain body
// up to AnsweredAtOnceBytes on the thread that serves its connection (and
// others), where it must not block (a slow answer sets THTTPResponse::Delay
// instead of waiting); for a larger or coded one on a worker, where the
// time it takes holds up no other connection.
class THTTPService {
public:
    virtual ~THTTPService() = default;
    // The answer to a complete request.
    virtual THTTPResponse Handle(const THTTPRequest& request) = 0;
    // The answer to a request the server refuses (400 malformed, 413 body
    // too large, 415 content coding, 431 head too large, 501 transfer
    // coding, 503 too many connections, 505 HTTP version; the connection
    // closes after it); `why` says what was wrong.
    virtual THTTPResponse Reject(int status, const std::string& why) = 0;
    // The answer (status 500) when Handle threw, or when its answer could
    // not be made ready to send (the connection closes after it); `why`
    // says what failed. When this throws too, the connection ends unanswered.
    virtual THTTPResponse Fail(const std::string& why) = 0;
    // Told of every answer before its log line is written and it is sent,
    // with the request (as far as it was read) and the time since the
    // request was complete; on the thread that serves its connection (and
    // others), so it must be quick. Returns a note for the end of the log
    // line ("" for none). Does nothing unless overridden.
    virtual std::string Answered(const THTTPRequest& request, const THTTPResponse& response,
                                 std::chrono::milliseconds took);
};

// How much a client may send, how slowly, and how many may be connected.
struct THTTPServerLimits {
    // The request head, and with it the chunk extensions and trailer fields
    // of a chunked body; more gets 431.
    std::size_t MaxHeaderBytes = 64 * 1024;
    // The request body, as sent and again once decoded from gzip or
    // deflate; more gets 413.
    std::size_t MaxBodyBytes = 16 * 1024 * 1024;
    // The bodies of all requests being read or answered at once, as sent;
    // a request whose body would pass it gets 503 (so that memory does not
    // grow with the clients: 50 bodies near the limit would take 1 GB).
    std::size_t MaxHeldBodyBytes = 256 * 1024 * 1024;
    std::size_t MaxConnections = 10000; // one more takes the place of a kept one idle the longest, or gets 503 and is closed
    std::chrono::milliseconds IdleTimeout{30000}; // longest wait for the first byte of a request
    std::chrono::milliseconds HeadTimeout{10000}; // from that byte (or the TLS handshake's start) to the end of the head
    std::chrono::milliseconds BodyTimeout{30000}; // longest wait for more body bytes, and for the client to take the answer
    std::chrono::milliseconds WholeBodyTimeout{300000}; // from the end of the head to the end of the body
};

struct THTTPServerOptions {
    std::string Host = "127.0.0.1";
    std::string Port = "8080";   // "0": any free port (see Port())
    std::string TLSCertFile;     // PEM chain; with TLSKeyFile: HTTPS
    std::string TLSKeyFile;      // PEM private key
    // This many threads serve the connections (one more accepts them) and
    // answer the requests up to AnsweredAtOnceBytes; as many workers answer
    // those with a larger or coded body. 0: one serving thread per CPU, at
    // most MaxDefaultServingThreads, and one worker per CPU.
    std::size_t Threads = 0;
    // Every request is answered by a worker, however small: for a service
    // whose answers wait on something (another server).
    bool AnswerOnWorkers = false;
    // This many workers instead of those Threads gives: for answers that
    // wait on another server rather than on a processor. 0: as Threads says.
    std::size_t Workers = 0;
    THTTPServerLimits Limits;
};

// Receives one line per request (without line end), under a lock, before the
// answer is sent (a connection over the cap gets one too, for its 503); also
// one line per failed TLS handshake, per client closed for being too slow
// (sending a request or taking an answer) and per connection ended because
// its answer failed. Every text from the client in it is escaped as on the
// console (soap::PrintableText).
using THTTPLog = std::function<void(const std::string& line)>;

class THTTPServer {
public:
    // Keeps `service` (must outlive the server) and `log` (may be empty).
    THTTPServer(THTTPServerOptions options, THTTPService& service, THTTPLog log);
    // Stops the server when it still runs.
    ~THTTPServer();
    THTTPServer(const THTTPServer&) = delete;
    THTTPServer& operator=(const THTTPServer&) = delete;

    // Loads the certificate (when set), binds, listens and starts the
    // serving threads. Throws EServerError when any step fails; nothing is
    // left running then. Does nothing when running.
    void Start();
    // Stops accepting, ends every connection and pending delay (a request
    // being handled is let finish, its answer is dropped) and waits for the
    // threads. Does nothing when not running.
    void Stop();
    // The bound port; 0 before Start.
    std::uint16_t Port() const;
    // Whether connections use TLS.
    bool UsesTLS() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tools
