/*
 * Runs a scripted HTTP or HTTPS server on a loopback port inside the test program. One thread
 * accepts connections and starts a worker for each; the worker parses requests in a loop, records
 * them, gets a response from Answer and writes it, possibly byte by byte. The test's thread sets
 * up responses and reads the records, all of which FLock guards, while FChanged announces new
 * requests, accepted and closed connections, and stopping. The destructor ends the acceptor first,
 * then wakes and joins the workers.
 */
#include "tests/support/TestHttpServer.h"

#include "soap/base/TextCompare.h"
#include "tests/support/HttpHead.h"
#include "tests/support/LoopbackProxy.h"
#include "tools/mock/TLSServerContext.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace support {

struct SslContext {
    tools::TSSLContext Ctx;
};

namespace {

using soap::SameTextIgnoringCase;

// Writes to a peer that has gone must fail with EPIPE, not kill the test
// program; the signal is blocked only in the server's own threads.
void BlockSigpipeInThisThread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // SSL_write offers no counterpart to MSG_NOSIGNAL, so TLS writes depend on this mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

const char* ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

std::optional<std::string> HttpRequest::Header(std::string_view name) const
{
    return HeaderValue(Head, name);
}

// Names come in the order received, with repeated headers repeated.
std::vector<std::string> HttpRequest::HeaderNames() const
{
    std::vector<std::string> names;
    for (const auto& [n, v] : HeaderLines(Head))
        names.emplace_back(n);
    return names;
}

HttpResponse MakeResponse(int status, std::string_view reason, const HttpHeaders& headers, std::string_view body)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    // Computed from body, so headers should not carry a Content-Length of their own: it would be
    // sent twice.
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bytes += body;
    return HttpResponse{std::move(bytes)};
}

HttpResponse SoapResponse(std::string_view body, int status, std::string_view contentType)
{
    return MakeResponse(status, ReasonOf(status), {{"Content-Type", std::string(contentType)}}, body);
}

bool CarriesProxyCredentials(const HttpRequest& request)
{
    // A request without the header yields false, because an empty optional is unequal to a string.
    return request.Header("Proxy-Authorization") == "Basic cHJveHl1c2VyOnByb3h5cGFzcw=="; // proxyuser:proxypass
}

HttpResponse ProxyAuthenticationRequired()
{
    return MakeResponse(407, "Proxy Authentication Required",
                        {{"Proxy-Authenticate", "Basic realm=\"proxy\""}, {"Content-Type", "text/html"}}, "");
}

// Owns one accepted socket and, for TLS, its session. The worker reads, writes and closes; the
// destructor of the server may call Shutdown from its own thread. Lock covers just Shutdown and
// Close, so that Shutdown can get through while the worker is blocked in a read.
struct TestHttpServer::Connection {
    explicit Connection(int fd) : Fd(fd) {}
    ~Connection() { Close(); }

    // Bytes read into `buffer` (appended); 0 at end of stream or on error.
    std::size_t ReadInto(std::string& buffer)
    {
        char chunk[16384];
        long n;
        if (Ssl) {
            n = SSL_read(Ssl, chunk, sizeof chunk);
        } else {
            do
                n = ::recv(Fd, chunk, sizeof chunk, 0);
            while (n < 0 && errno == EINTR);
        }
        // Both recv and SSL_read signal the end with 0 and an error with a negative value; callers
        // treat the two alike.
        if (n <= 0)
            return 0;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }

    bool Write(std::string_view data)
    {
        while (!data.empty()) {
            long n;
            if (Ssl) {
                // SSL_write takes an int length, so a larger size is cut to 2^30 bytes and the
                // loop sends the rest.
                n = SSL_write(Ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)));
            } else {
                do
                    n = ::send(Fd, data.data(), data.size(), MSG_NOSIGNAL);
                while (n < 0 && errno == EINTR);
            }
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Wakes a thread blocked on this connection (called from the stopping
    // server).
    void Shutdown()
    {
        // Without the lock, Close could run between the test and the call, and the descriptor
        // number might by then belong to another file.
        std::lock_guard guard(Lock);
        if (Fd >= 0)
            ::shutdown(Fd, SHUT_RDWR);
    }

    void Close()
    {
        std::lock_guard guard(Lock);
        if (Ssl) {
            // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not
            // close it. Resetting both members makes a second Close, from the destructor, do
            // nothing.
            SSL_free(Ssl);
            Ssl = nullptr;
        }
        if (Fd >= 0) {
            ::close(Fd);
            Fd = -1;
        }
    }

    std::mutex Lock;
    int Fd;
    SSL* Ssl = nullptr;
};

TestHttpServer::TestHttpServer() { Start(); }

TestHttpServer::TestHttpServer(const TlsIdentity& identity) : FTls(std::make_unique<SslContext>())
{
    std::string error;
    // The context is ready before Start launches threads, because Serve reads FTls without taking
    // FLock.
    FTls->Ctx = tools::NewTLSServerContext(identity.CertFile, identity.KeyFile, error);
    if (!FTls->Ctx)
        throw std::runtime_error("test server: " + error);
    Start();
}

void TestHttpServer::Start()
{
    ExemptLoopbackFromProxies();
    // The acceptor polls this pipe next to the listening socket, which lets the destructor
    // interrupt a wait that has no timeout.
    if (::pipe2(FWake, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: pipe");
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        throw std::runtime_error("test server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one, so
    // servers can run side by side.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 64) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    FPort = ntohs(addr.sin_port);
    // Started last, since AcceptLoop uses the pipe and the listening socket at once.
    FAcceptor = std::thread(&TestHttpServer::AcceptLoop, this);
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard guard(FLock);
        // Set under the lock so that a worker pausing between dripped bytes cannot miss the change
        // between its check and its wait.
        FStopping = true;
    }
    FChanged.notify_all();
    const char wake = 1;
    [[maybe_unused]] auto ignored = ::write(FWake[1], &wake, 1);
    // Once the acceptor is joined, no connection or worker can be added, so the lists below are
    // final.
    FAcceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(FLock);
        // Ends reads and writes that workers are blocked in. A handler that is still running is
        // waited for by the joins.
        for (const auto& c : FConnections)
            c->Shutdown();
        // The threads are moved out so that they can be joined without FLock, which they need in
        // order to finish.
        workers.swap(FWorkers);
    }
    for (auto& w : workers)
        w.join();
    FConnections.clear();
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

std::string TestHttpServer::Url(std::string_view path) const
{
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + std::string(path);
}

void TestHttpServer::SetHandler(Handler handler)
{
    std::lock_guard guard(FLock);
    FHandler = std::move(handler);
}

void TestHttpServer::Enqueue(HttpResponse response)
{
    std::lock_guard guard(FLock);
    FQueue.push_back(std::move(response));
}

void TestHttpServer::ServeDocument(std::string path, std::string contentType, std::string body)
{
    std::lock_guard guard(FLock);
    // The path is compared with the whole request target, query included: "/a" does not serve
    // "/a?x=1". A second call for a path replaces the first document.
    FDocuments[std::move(path)] = {std::move(contentType), std::move(body)};
}

std::vector<HttpRequest> TestHttpServer::Requests() const
{
    // Returns a copy, as workers may append while the test looks at the list.
    std::lock_guard guard(FLock);
    return FRequests;
}

bool TestHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(FLock);
    // Returns false on timeout. Requests count as soon as they are recorded, which is before they
    // are answered.
    return FChanged.wait_for(guard, timeout, [&] { return FRequests.size() >= count; });
}

HttpRequest TestHttpServer::OnlyRequest() const
{
    auto all = Requests();
    // A failed expectation does not stop the test, so the empty case still needs a value to
    // return.
    EXPECT_EQ(all.size(), 1u) << "requests received";
    return all.empty() ? HttpRequest{} : all.front();
}

int TestHttpServer::ConnectionsAccepted() const
{
    std::lock_guard guard(FLock);
    return FAccepted;
}

int TestHttpServer::ConnectionsClosed() const
{
    std::lock_guard guard(FLock);
    return FClosed;
}

bool TestHttpServer::WaitForConnectionsClosed(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(FLock);
    return FChanged.wait_for(guard, timeout, [&] { return FClosed >= count; });
}

void TestHttpServer::AcceptLoop()
{
    BlockSigpipeInThisThread();
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before accepting, so stopping wins over connections still waiting in the queue.
        if (fds[1].revents)
            return;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard guard(FLock);
        // The destructor may have set the flag after poll returned; a worker must not be started
        // then.
        if (FStopping) {
            ::close(fd);
            return;
        }
        // Shared between the list, which the destructor walks, and the worker. It stays listed
        // after closing, where Shutdown finds Fd at -1 and does nothing.
        auto connection = std::make_shared<Connection>(fd);
        FConnections.push_back(connection);
        // The ordinal passed to the worker counts from 1 and ends up in HttpRequest::Connection.
        FWorkers.emplace_back(&TestHttpServer::Serve, this, connection, ++FAccepted);
        FChanged.notify_all();
    }
}

// Chooses the response in a fixed order: a handler takes over completely; otherwise a GET for a
// known document gets that document and uses up no queued response; then the queue is served first
// in, first out; the 404 is left when nothing matches.
HttpResponse TestHttpServer::Answer(const HttpRequest& request)
{
    std::unique_lock guard(FLock);
    if (FHandler) {
        // Copied and called without the lock, so a handler may call methods such as Requests or
        // Enqueue without deadlock. Several connections can run it at the same time.
        Handler handler = FHandler;
        guard.unlock();
        return handler(request);
    }
    if (request.Method == "GET")
        if (auto doc = FDocuments.find(request.Target); doc != FDocuments.end())
            return MakeResponse(200, "OK", {{"Content-Type", doc->second.first}}, doc->second.second);
    if (!FQueue.empty()) {
        HttpResponse next = std::move(FQueue.front());
        FQueue.pop_front();
        return next;
    }
    return MakeResponse(404, "Not Found", {{"Content-Type", "text/plain"}}, "No scripted response");
}

void TestHttpServer::Serve(std::shared_ptr<Connection> connection, int ordinal)
{
    BlockSigpipeInThisThread();
    Connection& c = *connection;
    // Close takes and releases the connection's lock before FLock is taken. The destructor nests
    // them the other way, FLock first, so holding both here could deadlock. Counting after closing
    // means that waiters see a socket that is really closed.
    const auto finish = [&] {
        c.Close();
        std::lock_guard guard(FLock);
        ++FClosed;
        FChanged.notify_all();
    };

    if (FTls) {
        c.Ssl = SSL_new(FTls->Ctx.get());
        // A failed handshake, such as a client refusing the certificate, counts as an accepted and
        // closed connection but leaves no request.
        if (!c.Ssl || SSL_set_fd(c.Ssl, c.Fd) != 1 || SSL_accept(c.Ssl) != 1) {
            ERR_clear_error();
            finish();
            return;
        }
    }

    // Lives across requests, because a read may bring in the start of the next one.
    std::string buffer;
    // Makes `buffer` hold at least `size` bytes.
    const auto fill = [&](std::size_t size) {
        while (buffer.size() < size)
            if (c.ReadInto(buffer) == 0)
                return false;
        return true;
    };
    // Makes `buffer` hold `delimiter` at or after `from`; its position.
    const auto fillUntil = [&](std::string_view delimiter, std::size_t from) -> std::optional<std::size_t> {
        for (;;) {
            // Searching again from the same position finds a delimiter that was split between two
            // reads.
            if (const auto at = buffer.find(delimiter, from); at != std::string::npos)
                return at;
            if (c.ReadInto(buffer) == 0)
                return std::nullopt;
        }
    };

    for (;;) {
        const auto headEnd = fillUntil("\r\n\r\n", 0);
        // The peer closed between requests, or within a head; an unfinished head is not recorded.
        if (!headEnd)
            break;
        HttpRequest request;
        request.Connection = ordinal;
        request.Head = buffer.substr(0, *headEnd + 4);
        buffer.erase(0, *headEnd + 4);
        // "GET /x HTTP/1.1" gives the method "GET" and the target "/x". The search for CRLF
        // succeeds, as Head ends with the blank line.
        const std::string_view line(request.Head.data(), request.Head.find("\r\n"));
        request.Method = std::string(line.substr(0, line.find(' ')));
        if (const auto sp = line.find(' '); sp != std::string_view::npos) {
            const auto target = line.substr(sp + 1);
            request.Target = std::string(target.substr(0, target.find(' ')));
        }

        bool complete = true;
        const auto encoding = request.Header("Transfer-Encoding");
        if (encoding && SameTextIgnoringCase(*encoding, "chunked")) {
            // Kept as framed on the wire; read to the last chunk and trailers.
            std::size_t pos = 0;
            for (;;) {
                const auto lineEnd = fillUntil("\r\n", pos);
                if (!lineEnd) {
                    complete = false;
                    break;
                }
                std::size_t size = 0;
                // Parsing stops at the first character that is not a hex digit, so "1a;ext" gives
                // 26.
                std::from_chars(buffer.data() + pos, buffer.data() + *lineEnd, size, 16);
                if (size == 0) {
                    // Without trailers the blank line directly follows the zero; otherwise the
                    // search runs on to the blank line after the trailers. Comparing at lineEnd
                    // lets the CRLF of the size line serve as the first half of the delimiter.
                    const auto end = buffer.compare(*lineEnd, 4, "\r\n\r\n") == 0 ? std::optional(*lineEnd)
                                                                                   : fillUntil("\r\n\r\n", *lineEnd);
                    complete = end.has_value() && fill(*end + 4);
                    pos = complete ? *end + 4 : 0;
                    break;
                }
                // Skips the size line's CRLF, the data and the data's CRLF. For
                // "5\r\nhello\r\n0\r\n\r\n" lineEnd is 1 and pos becomes 1 + 2 + 5 + 2 = 10; the
                // last chunk then has lineEnd 11 and pos ends at 15, the whole body.
                pos = *lineEnd + 2 + size + 2;
                if (!fill(pos)) {
                    complete = false;
                    break;
                }
            }
            // In a body that was cut off, pos may lie past the end of buffer; substr and erase
            // then take what is there.
            request.Body = buffer.substr(0, pos);
            buffer.erase(0, pos);
        } else if (const auto length = request.Header("Content-Length")) {
            std::size_t size = 0;
            std::from_chars(length->data(), length->data() + length->size(), size);
            complete = fill(size);
            request.Body = buffer.substr(0, size);
            buffer.erase(0, std::min(size, buffer.size()));
        }
        {
            std::lock_guard guard(FLock);
            // Recorded before answering, so a test can wait for a request whose response is held
            // back. A body that was cut off is recorded too, but gets no answer.
            FRequests.push_back(request);
            FChanged.notify_all();
        }
        if (!complete)
            break;

        const HttpResponse response = Answer(request);
        if (!c.Write(response.Bytes))
            break;
        bool dripped = true;
        for (const char byte : response.Drip) {
            {
                std::unique_lock lock(FLock);
                // Serves as a pause that stopping can cut short; other notifications do not end
                // it, because the predicate checks FStopping alone. The lock is released before
                // the write, so a slow peer does not hold up other threads.
                if (FChanged.wait_for(lock, response.DripPause, [&] { return FStopping; }))
                    break;
            }
            if (!c.Write(std::string_view(&byte, 1))) {
                dripped = false;
                break;
            }
        }
        if (!dripped)
            break;
        // Sends nothing more and discards what arrives until the client closes or the destructor
        // shuts the socket down, so a client can run into its own timeout.
        if (response.Stall) {
            while (c.ReadInto(buffer) > 0)
                buffer.clear();
            break;
        }
        const auto connectionHeader = request.Header("Connection");
        // Otherwise the connection stays open for the next request, as HTTP/1.1 does by default.
        if (response.CloseAfter || (connectionHeader && SameTextIgnoringCase(*connectionHeader, "close")))
            break;
    }
    finish();
}

} // namespace support
