// A small real HTTP/1.1 server on 127.0.0.1 for tests, plain or TLS. It
// listens on a free port of its own, records every request exactly as
// received and the connections it accepted, and answers with scripted
// responses: a handler, a queue, or fixed documents for GET. Responses are
// raw bytes, so malformed ones (no Content-Type, a body cut short, a
// stalled connection) can be scripted too. Connections are kept alive
// between requests unless a response says otherwise.
#pragma once

#include "tests/support/TestCertificates.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

struct SslContext;

// One request as it arrived.
struct HttpRequest {
    std::string Head;   // request line and header lines with the closing blank line, byte for byte
    std::string Body;   // the body bytes (Content-Length bytes, or the chunked framing as sent)
    std::string Method; // "POST", "GET", ...
    std::string Target; // request target as written ("/soap/ITorvexa")
    int Connection = 0; // ordinal (from 1) of the TCP connection it came on

    // The value of the first header with this name (any case), blanks
    // trimmed; std::nullopt when there is none.
    std::optional<std::string> Header(std::string_view name) const;
    // The header names in the order sent.
    std::vector<std::string> HeaderNames() const;
};

// What the server does for one request.
struct HttpResponse {
    std::string Bytes;       // written exactly as given
    bool CloseAfter = false; // close the connection after writing
    bool Stall = false;      // write, then send nothing more until the client leaves
    // After Bytes, these bytes one at a time with DripPause before each, until
    // all are sent, the client leaves or the server stops.
    std::string Drip = {};
    std::chrono::milliseconds DripPause{0};
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// "HTTP/1.1 <status> <reason>", the headers in order, Content-Length, body.
HttpResponse MakeResponse(int status, std::string_view reason, const HttpHeaders& headers, std::string_view body);
// A SOAP answer: the status with its usual reason, the given Content-Type.
HttpResponse SoapResponse(std::string_view body, int status = 200,
                          std::string_view contentType = "text/xml; charset=utf-8");

// A proxy's credentials in the tests: proxyuser:proxypass.
// Whether `request` carries them as Basic Proxy-Authorization.
bool CarriesProxyCredentials(const HttpRequest& request);
// A proxy's 407 answer asking for Basic credentials.
HttpResponse ProxyAuthenticationRequired();

class TestHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // A plain HTTP server, listening when constructed. Every server adds
    // 127.0.0.1 and localhost to the no_proxy environment variable, so that
    // a proxy configured on the machine never stands between test and server.
    TestHttpServer();
    // An HTTPS server presenting `identity`, listening when constructed.
    explicit TestHttpServer(const TlsIdentity& identity);
    // Closes every connection and stops.
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // The port listened on.
    std::uint16_t Port() const { return FPort; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(std::string_view path = "/") const;

    // Answers every request (takes precedence over queue and documents).
    void SetHandler(Handler handler);
    // Answers one later request; queued responses are used in order.
    void Enqueue(HttpResponse response);
    // Answers every GET of `path` with status 200, `contentType` and `body`.
    void ServeDocument(std::string path, std::string contentType, std::string body);
    // A request nothing else answers gets 404 "Not Found" (text/plain).

    // Every request received so far, in order.
    std::vector<HttpRequest> Requests() const;
    // Waits until at least `count` requests have arrived; false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The only request received; fails the current test when there were
    // none or more.
    HttpRequest OnlyRequest() const;
    // TCP connections accepted so far.
    int ConnectionsAccepted() const;
    // Connections that have ended (closed by either side).
    int ConnectionsClosed() const;
    // Waits until at least `count` connections have ended; false on time-out.
    bool WaitForConnectionsClosed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Connection;
    void Start();
    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> connection, int ordinal);
    HttpResponse Answer(const HttpRequest& request);

    std::unique_ptr<SslContext> FTls;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    std::uint16_t FPort = 0;
    std::thread FAcceptor;

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FStopping = false;
    Handler FHandler;
    std::deque<HttpResponse> FQueue;
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> FDocuments;
    std::vector<HttpRequest> FRequests;
    int FAccepted = 0;
    int FClosed = 0;
    std::vector<std::shared_ptr<Connection>> FConnections;
    std::vector<std::thread> FWorkers;
};

} // namespace support
