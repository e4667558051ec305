#include "tools/HTTPServer.h"

#include "tools/TLSServerContext.h"

#include "soap/Platform.h"
#include "soap/TextCompare.h"

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace tools {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// How long a closing connection waits for the client to take the last answer
// and go.
constexpr std::chrono::seconds LingerTime{1};
// Bytes asked of the socket per read; a connection waiting for its next
// request asks for less, so that an idle one holds little memory.
constexpr std::size_t ReadSize = 16 * 1024;
constexpr std::size_t IdleReadSize = 2 * 1024;

// Control characters of client-supplied text would forge or break log lines.
std::string Printable(std::string_view s, std::size_t limit)
{
    std::string out;
    for (char c : s.substr(0, limit))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (s.size() > limit)
        out += "...";
    return out;
}

// The text `format` makes of the current second, made once a second by each
// thread rather than for every request.
template <class Format>
std::string ThisSecond(Format format)
{
    thread_local std::time_t second = -1;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        text = format(now);
        second = now;
    }
    return text;
}

std::string HTTPDate()
{
    return ThisSecond([](std::time_t now) {
        static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const std::tm t = soap::platform::UtcCalendar(now);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday], t.tm_mday,
                      months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
        return std::string(buffer);
    });
}

std::string LogTime()
{
    return ThisSecond([](std::time_t now) {
        const std::tm t = soap::platform::LocalCalendar(now);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &t);
        return std::string(buffer);
    });
}

std::string PeerName(const tcp::endpoint& peer)
{
    const net::ip::address address = peer.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(peer.port());
}

// "10 s"; "300 ms" when not a whole number of seconds.
std::string DurationText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::string SerializeResponse(const THTTPResponse& response, bool withBody, bool closing, bool http10KeepAlive)
{
    std::string out;
    out.reserve(256 + response.Body.size());
    out += "HTTP/1.1 " + std::to_string(response.Status) + " " + std::string(ReasonPhrase(response.Status)) + "\r\n";
    out += "Date: " + HTTPDate() + "\r\n";
    out += "Server: torvexa\r\n";
    if (!response.ContentType.empty())
        out += "Content-Type: " + response.ContentType + "\r\n";
    for (const THTTPHeader& header : response.Headers)
        out += header.Name + ": " + header.Value + "\r\n";
    const bool bodyAllowed = response.Status != 204 && response.Status != 304;
    if (bodyAllowed)
        out += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n";
    if (closing)
        out += "Connection: close\r\n";
    else if (http10KeepAlive)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (withBody && bodyAllowed)
        out += response.Body;
    return out;
}

// A request the server will not serve: its status and why.
struct TRefusal {
    int Status = 0;
    std::string Why;
};

// Reads one request straight into a THTTPRequest. The byte-level grammar
// (request line, header fields, Content-Length, chunked coding, limits) is
// Beast's; this adds what the server relies on beyond it.
class TRequestParser : public http::basic_parser<true> {
public:
    TRequestParser(THTTPRequest& request, const THTTPServerOptions& options) : FRequest(request)
    {
        header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(options.Limits.MaxHeaderBytes, UINT32_MAX)));
        body_limit(options.Limits.MaxBodyBytes);
        eager(true);
    }

    // Set when a callback refused the request (the read then fails with
    // http::error::bad_value).
    std::optional<TRefusal> Refusal;
    // The client waits for "100 Continue" before sending the body.
    bool ExpectsContinue = false;

private:
    void Refuse(int status, std::string why, error_code& ec)
    {
        Refusal = TRefusal{status, std::move(why)};
        ec = http::error::bad_value;
    }

    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int version,
                         error_code& ec) override
    {
        FRequest.Method.assign(method.data(), method.size());
        FRequest.Target.assign(target.data(), target.size());
        FRequest.Version = version == 11 ? "HTTP/1.1" : "HTTP/1.0";
        std::string_view path(target.data(), target.size());
        if (path.front() != '/') {
            // Absolute form: the path begins after the authority.
            const auto scheme = path.find("://");
            if (scheme == std::string_view::npos)
                return Refuse(400, "malformed request target", ec);
            const auto slash = path.find('/', scheme + 3);
            path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
        }
        FRequest.Path = path.substr(0, path.find_first_of("?#"));
    }

    void on_response_impl(int, beast::string_view, int, error_code&) override {}

    void on_field_impl(http::field field, beast::string_view name, beast::string_view value, error_code&) override
    {
        if (field == http::field::host)
            ++FHosts;
        else if (field == http::field::transfer_encoding)
            FTransferCoded = true;
        else if (field == http::field::expect)
            FExpectContinue = soap::SameTextIgnoringCase(std::string_view(value.data(), value.size()), "100-continue");
        FRequest.Headers.push_back({std::string(name), std::string(value)});
    }

    void on_header_impl(error_code& ec) override
    {
        const bool http11 = FRequest.Version == "HTTP/1.1";
        if (FHosts > 1 || (FHosts == 0 && http11))
            return Refuse(400, "an HTTP/1.1 request needs exactly one Host header", ec);
        // Without chunked last, a request body has no knowable end.
        if (FTransferCoded && !chunked())
            return Refuse(400, "the only transfer coding accepted for a request body is chunked", ec);
        ExpectsContinue = FExpectContinue && http11;
    }

    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override
    {
        if (length)
            FRequest.Body.reserve(static_cast<std::size_t>(*length));
    }

    std::size_t on_body_impl(beast::string_view body, error_code&) override
    {
        FRequest.Body.append(body.data(), body.size());
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override
    {
        FRequest.Body.append(body.data(), body.size());
        return body.size();
    }

    void on_finish_impl(error_code&) override {}

    THTTPRequest& FRequest;
    int FHosts = 0;
    bool FTransferCoded = false;
    bool FExpectContinue = false;
};

// What a failed read of a request means for the client; no value when the
// connection just ended (closed, reset, stopped).
std::optional<TRefusal> RefusalFor(const error_code& ec, const TRequestParser& parser,
                                   const THTTPServerOptions& options)
{
    if (parser.Refusal)
        return parser.Refusal;
    if (ec == http::error::header_limit)
        return TRefusal{431, "request head larger than " + std::to_string(options.Limits.MaxHeaderBytes) + " bytes"};
    if (ec == http::error::body_limit)
        return TRefusal{413, "request body larger than " + std::to_string(options.Limits.MaxBodyBytes) + " bytes"};
    // Beast reads any version but 1.0 and 1.1 as a bad one.
    if (ec == http::error::bad_version)
        return TRefusal{505, "only HTTP/1.0 and HTTP/1.1 are served"};
    if (ec == http::error::bad_method || ec == http::error::bad_target)
        return TRefusal{400, "malformed request line"};
    if (ec == http::error::bad_content_length)
        return TRefusal{400, "malformed or conflicting Content-Length"};
    if (ec == http::error::bad_transfer_encoding)
        return TRefusal{400, "Transfer-Encoding repeated or given with Content-Length"};
    if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension)
        return TRefusal{400, "malformed chunked body"};
    if (ec == http::error::bad_field || ec == http::error::bad_value || ec == http::error::bad_line_ending ||
        ec == http::error::bad_obs_fold)
        return TRefusal{400, "malformed header line"};
    if (ec.category() == error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message)
        return TRefusal{400, "malformed request: " + ec.message()};
    return std::nullopt;
}

} // namespace

const std::string* THTTPRequest::Header(std::string_view name) const
{
    for (const THTTPHeader& header : Headers)
        if (soap::SameTextIgnoringCase(header.Name, name))
            return &header.Value;
    return nullptr;
}

std::string_view ReasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

namespace {

// What the server keeps of every open connection: a way to end it.
class TConnection {
public:
    virtual ~TConnection() = default;
    // Ends the connection from any thread; its pending work completes soon.
    virtual void End() = 0;
};

// What connections share: the options, the service, the log and the list
// of open connections.
struct TServerCore {
    THTTPServerOptions Options;
    THTTPService& Service;
    THTTPLog Log;
    std::mutex LogMutex;

    // Every open connection, for Stop; Serving counts those not being refused.
    std::mutex ConnectionsMutex;
    std::condition_variable ConnectionsGone;
    std::unordered_map<TConnection*, std::weak_ptr<TConnection>> Connections;
    std::size_t Serving = 0;

    std::optional<net::ssl::context> TLS;
    std::unique_ptr<net::thread_pool> Workers;

    TServerCore(THTTPServerOptions options, THTTPService& service, THTTPLog log)
        : Options(std::move(options)), Service(service), Log(std::move(log))
    {
    }

    void Write(const std::string& line)
    {
        if (!Log)
            return;
        std::lock_guard lock(LogMutex);
        Log(line);
    }

    void LogRequest(const std::string& peer, const std::string& requestLine, const THTTPResponse& response,
                    Clock::time_point started)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        std::string line = LogTime() + " " + peer + " \"" + Printable(requestLine, 200) + "\" " +
                           std::to_string(response.Status) + " " + std::to_string(response.Body.size()) + "B " +
                           std::to_string(ms) + "ms";
        if (!response.LogNote.empty())
            line += " " + Printable(response.LogNote, 300);
        Write(line);
    }

    // Registers a new connection; false when the cap is reached (the
    // connection is registered all the same, to be refused).
    bool Register(const std::shared_ptr<TConnection>& connection)
    {
        std::lock_guard lock(ConnectionsMutex);
        Connections.emplace(connection.get(), connection);
        if (Serving >= Options.Limits.MaxConnections)
            return false;
        ++Serving;
        return true;
    }

    // A connection on its way out no longer counts against the cap.
    void Release()
    {
        std::lock_guard lock(ConnectionsMutex);
        --Serving;
    }

    void Unregister(TConnection* connection, bool serving)
    {
        std::lock_guard lock(ConnectionsMutex);
        Connections.erase(connection);
        if (serving)
            --Serving;
        if (Connections.empty())
            ConnectionsGone.notify_all();
    }
};

} // namespace

struct THTTPServer::Impl : TServerCore {
    std::uint16_t BoundPort = 0;
    bool Running = false;
    // Accepts and serves every connection, run by its thread alone, so that
    // a connection's work needs no locks. Reset in TearDown, after the
    // connection list, so that connections still held by its queue can
    // unregister.
    std::unique_ptr<net::io_context> IO;
    // Keeps the thread running while the io_context has nothing to do.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> KeepRunning;
    std::optional<tcp::acceptor> Acceptor;
    std::optional<net::steady_timer> AcceptPause;
    std::thread IOThread;

    using TServerCore::TServerCore;

    void LoadTLS()
    {
        if (Options.TLSCertFile.empty() && Options.TLSKeyFile.empty())
            return;
        if (Options.TLSCertFile.empty() || Options.TLSKeyFile.empty())
            throw EServerError("TLS needs both a certificate file and a key file");
        std::string error;
        TSSLContext context = NewTLSServerContext(Options.TLSCertFile, Options.TLSKeyFile, error);
        if (!context)
            throw EServerError(error);
        TLS.emplace(context.release());
    }

    void Listen()
    {
        const std::string where = Options.Host + ":" + Options.Port;
        tcp::resolver resolver(*IO);
        error_code ec;
        const auto found = resolver.resolve(Options.Host, Options.Port,
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec)
            throw EServerError("cannot resolve " + where + ": " + ec.message());
        std::string failure = "no address";
        for (const auto& entry : found) {
            tcp::acceptor acceptor(*IO);
            if (acceptor.open(entry.endpoint().protocol(), ec) ||
                acceptor.set_option(net::socket_base::reuse_address(true), ec) || acceptor.bind(entry.endpoint(), ec) ||
                acceptor.listen(net::socket_base::max_listen_connections, ec)) {
                failure = ec.message();
                continue;
            }
            BoundPort = acceptor.local_endpoint().port();
            Acceptor.emplace(std::move(acceptor));
            return;
        }
        throw EServerError("cannot listen on " + where + ": " + failure);
    }

    // Stops the threads and drops everything Start made; connections still
    // queued end here.
    void TearDown()
    {
        // A request being answered by a worker is let finish; its answer,
        // posted to the stopped io_context, is dropped with it.
        if (Workers) {
            Workers->stop();
            Workers->join();
            Workers.reset();
        }
        if (IO)
            IO->stop();
        if (IOThread.joinable())
            IOThread.join();
        AcceptPause.reset();
        Acceptor.reset();
        KeepRunning.reset();
        IO.reset();
        TLS.reset();
    }

    void Accept();
    template <class Stream>
    void Serve(tcp::socket socket, std::string peer);
};

namespace {

// One client connection: reads requests one after another, hands each to
// the service and writes the answers, under the server's deadlines. All its
// work runs on the one thread of its io_context.
template <class Stream>
class TSession final : public TConnection, public std::enable_shared_from_this<TSession<Stream>> {
public:
    static constexpr bool IsTLS = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... StreamArgs>
    TSession(TServerCore& server, std::string peer, StreamArgs&&... streamArgs)
        : FServer(server), FOptions(server.Options), FPeer(std::move(peer)),
          FStream(std::forward<StreamArgs>(streamArgs)...), FDelay(FStream.get_executor())
    {
    }

    ~TSession() override { FServer.Unregister(this, FServing); }

    // Begins serving; with `serving` false the connection is over the cap
    // and gets a 503 answer instead.
    void Begin(bool serving)
    {
        FServing = serving;
        Tcp().expires_after(FOptions.Limits.HeadTimeout);
        if constexpr (IsTLS) {
            FStream.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const error_code& ec) { self->OnHandshake(ec); });
        } else {
            OnHandshake({});
        }
    }

    // Where its work runs.
    auto Executor() { return FStream.get_executor(); }

    void End() override
    {
        net::post(FStream.get_executor(), [self = this->shared_from_this()] {
            self->FEnded = true;
            self->FDelay.cancel();
            self->Tcp().close();
        });
    }

private:
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(FStream); }

    void OnHandshake(const error_code& ec)
    {
        if (ec) {
            if (ec != net::error::operation_aborted || !FEnded)
                FServer.Write(LogTime() + " " + FPeer + " TLS handshake failed: " + Printable(ec.message(), 300));
            return;
        }
        if (!FServing) {
            const std::size_t cap = FOptions.Limits.MaxConnections;
            return Refuse({503, "too many connections: " + std::to_string(cap) + " are open, the most served at once"});
        }
        NextRequest();
    }

    void NextRequest()
    {
        if (FEnded)
            return;
        FRequest = THTTPRequest{};
        FRequest.Peer = FPeer;
        FParser.emplace(FRequest, FOptions);
        FContinueSent = false;
        if (FBuffer.size() > 0) {
            // Pipelined: the next request is here already.
            FHeadDeadline = Clock::now() + FOptions.Limits.HeadTimeout;
            return Parse();
        }
        // An idle kept connection costs a socket, this object and a small
        // buffer; its head deadline starts with its first byte.
        if (FBuffer.capacity() > ReadSize)
            FBuffer.shrink_to_fit();
        Tcp().expires_after(FOptions.Limits.IdleTimeout);
        FStream.async_read_some(FBuffer.prepare(IdleReadSize),
                                [self = this->shared_from_this()](const error_code& ec, std::size_t n) {
                                    if (ec)
                                        return; // closed, idle too long, or stopped
                                    self->FHeadDeadline = Clock::now() + self->FOptions.Limits.HeadTimeout;
                                    self->FBuffer.commit(n);
                                    self->Parse();
                                });
    }

    // Hands what has arrived to the parser; reads more, answers, or refuses.
    void Parse()
    {
        if (FEnded)
            return;
        while (FBuffer.size() > 0 && !FParser->is_done()) {
            error_code ec;
            const std::size_t used = FParser->put(FBuffer.data(), ec);
            FBuffer.consume(used);
            if (ec == http::error::need_more)
                break;
            if (ec) {
                FStarted = Clock::now();
                return RefuseOrEnd(ec);
            }
            if (used == 0)
                break;
        }
        if (FParser->is_header_done() && !FContinueSent) {
            FContinueSent = true;
            FStarted = Clock::now();
            if (FParser->ExpectsContinue && !FParser->is_done()) {
                static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
                Tcp().expires_after(FOptions.Limits.BodyTimeout);
                return net::async_write(FStream, net::buffer(Continue.data(), Continue.size()),
                                        [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                                            if (!ec)
                                                self->ReadMore();
                                        });
            }
        }
        if (FParser->is_done())
            return Answer();
        ReadMore();
    }

    // Reads on: the head has one deadline for all of it; the body's starts
    // again with every read.
    void ReadMore()
    {
        const bool inHead = !FParser->is_header_done();
        if (inHead)
            Tcp().expires_at(FHeadDeadline);
        else
            Tcp().expires_after(FOptions.Limits.BodyTimeout);
        FStream.async_read_some(FBuffer.prepare(ReadSize), [self = this->shared_from_this(), inHead](
                                                               const error_code& ec, std::size_t n) {
            if (ec == beast::error::timeout) {
                if (inHead)
                    return self->LogClosed("no complete request head within " +
                                           DurationText(self->FOptions.Limits.HeadTimeout));
                return self->LogClosed("the request body stalled: no bytes for " +
                                       DurationText(self->FOptions.Limits.BodyTimeout));
            }
            if (ec)
                return; // the client left mid-request, or the server stops
            self->FBuffer.commit(n);
            self->Parse();
        });
    }

    // A client too slow is closed without an answer (its socket is closed
    // already); the log says why.
    void LogClosed(const std::string& why)
    {
        FServer.Write(LogTime() + " " + FPeer + " \"" + Printable(RequestLine(), 200) + "\" closed: " + why);
    }

    void RefuseOrEnd(const error_code& ec)
    {
        if (FEnded)
            return;
        if (const std::optional<TRefusal> refusal = RefusalFor(ec, *FParser, FOptions))
            Refuse(*refusal);
    }

    std::string RequestLine() const
    {
        return FRequest.Method.empty() ? std::string("-")
                                       : FRequest.Method + " " + FRequest.Target + " " + FRequest.Version;
    }

    THTTPResponse Handle()
    {
        try {
            return FServer.Service.Handle(FRequest);
        } catch (const std::exception& e) {
            return FServer.Service.Reject(500, std::string("the request could not be answered: ") + e.what());
        }
    }

    void Answer()
    {
        const bool keepAlive = FParser->keep_alive();
        FClosing = !keepAlive;
        FHttp10KeepAlive = keepAlive && FRequest.Version == "HTTP/1.0";
        // A small request is answered at once: handing it to a worker and
        // back would cost more than answering it. A larger one goes to a
        // worker, so that the other connections are not held up meanwhile.
        if (FRequest.Body.size() > AnsweredAtOnceBytes) {
            net::post(*FServer.Workers, [self = this->shared_from_this()]() mutable {
                THTTPResponse response = self->Handle();
                // The session goes back with the answer, so that it ends on
                // its own thread.
                auto executor = self->Executor();
                net::post(executor, [self = std::move(self), response = std::move(response)]() mutable {
                    if (!self->FEnded)
                        self->Respond(std::move(response));
                });
            });
            return;
        }
        Respond(Handle());
    }

    void Respond(THTTPResponse response)
    {
        if (response.Delay.count() <= 0)
            return Send(std::move(response));
        FDelay.expires_after(response.Delay);
        FDelay.async_wait([self = this->shared_from_this(), response = std::move(response)](const error_code& ec) mutable {
            if (!ec && !self->FEnded)
                self->Send(std::move(response));
        });
    }

    // Answers with the service's fault for `refusal` and closes.
    void Refuse(const TRefusal& refusal)
    {
        if (FEnded)
            return;
        THTTPResponse response = FServer.Service.Reject(refusal.Status, refusal.Why);
        if (response.LogNote.empty())
            response.LogNote = refusal.Why;
        FClosing = true;
        FHttp10KeepAlive = false;
        Send(std::move(response));
    }

    void Send(THTTPResponse response)
    {
        // Logged before it is sent, so that a client holding the answer finds its line.
        FServer.LogRequest(FPeer, RequestLine(), response, FStarted);
        FOut = SerializeResponse(response, FRequest.Method != "HEAD", FClosing, FHttp10KeepAlive);
        Tcp().expires_after(FOptions.Limits.BodyTimeout);
        net::async_write(FStream, net::buffer(FOut), [self = this->shared_from_this()](const error_code& ec, std::size_t) {
            if (ec)
                return;
            if (self->FClosing)
                return self->Close();
            self->FOut = std::string();
            self->NextRequest();
        });
    }

    // Ends the connection so that the last answer arrives: TLS close_notify,
    // no more sending, then what the client still sends is read and dropped
    // for a moment (closing with unread bytes would reset the connection
    // and could destroy the answer).
    void Close()
    {
        if (FServing) {
            FServer.Release();
            FServing = false;
        }
        Tcp().expires_after(LingerTime);
        if constexpr (IsTLS) {
            FStream.async_shutdown([self = this->shared_from_this()](const error_code&) { self->Linger(); });
        } else {
            Linger();
        }
    }

    void Linger()
    {
        error_code ignored;
        Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
        Drain();
    }

    void Drain()
    {
        FBuffer.clear();
        Tcp().async_read_some(FBuffer.prepare(4096),
                              [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                                  if (!ec)
                                      self->Drain();
                              });
    }

    TServerCore& FServer;
    const THTTPServerOptions& FOptions;
    std::string FPeer;
    Stream FStream;
    net::steady_timer FDelay;
    beast::flat_buffer FBuffer;
    THTTPRequest FRequest;
    std::optional<TRequestParser> FParser;
    std::string FOut;
    Clock::time_point FStarted = Clock::now();
    Clock::time_point FHeadDeadline;
    bool FContinueSent = false;
    bool FServing = false;
    bool FClosing = false;
    bool FHttp10KeepAlive = false;
    bool FEnded = false;
};

} // namespace

template <class Stream>
void THTTPServer::Impl::Serve(tcp::socket socket, std::string peer)
{
    std::shared_ptr<TSession<Stream>> session;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
        session = std::make_shared<TSession<Stream>>(*this, std::move(peer), std::move(socket));
    else
        session = std::make_shared<TSession<Stream>>(*this, std::move(peer), std::move(socket), *TLS);
    const bool serving = Register(session);
    net::post(session->Executor(), [session, serving] { session->Begin(serving); });
}

void THTTPServer::Impl::Accept()
{
    net::io_context& context = *IO;
    Acceptor->async_accept(context, [this](const error_code& ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !Acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors or memory for now: try again shortly
            // rather than spin; other errors concern that client alone.
            const bool exhausted = ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
                                   ec == net::error::no_memory || ec.value() == ENFILE;
            if (!exhausted)
                return Accept();
            AcceptPause->expires_after(std::chrono::milliseconds(50));
            AcceptPause->async_wait([this](const error_code& waited) {
                if (!waited)
                    Accept();
            });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        if (TLS)
            Serve<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), PeerName(peer));
        else
            Serve<beast::tcp_stream>(std::move(socket), PeerName(peer));
        Accept();
    });
}

THTTPServer::THTTPServer(THTTPServerOptions options, THTTPService& service, THTTPLog log)
    : FImpl(std::make_unique<Impl>(std::move(options), service, std::move(log)))
{
}

THTTPServer::~THTTPServer() { Stop(); }

void THTTPServer::Start()
{
    Impl& s = *FImpl;
    if (s.Running)
        return;
    const std::size_t workers =
        s.Options.Threads > 0 ? s.Options.Threads : std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    try {
        s.IO = std::make_unique<net::io_context>(1);
        s.KeepRunning.emplace(net::make_work_guard(*s.IO));
        s.Workers = std::make_unique<net::thread_pool>(workers);
        s.LoadTLS();
        s.Listen();
        s.AcceptPause.emplace(s.Acceptor->get_executor());
        s.Accept();
        s.IOThread = std::thread([&context = *s.IO] { context.run(); });
    } catch (const std::exception& e) {
        s.TearDown();
        s.BoundPort = 0;
        if (dynamic_cast<const EServerError*>(&e))
            throw;
        throw EServerError(std::string("cannot start the server: ") + e.what());
    }
    s.Running = true;
}

void THTTPServer::Stop()
{
    Impl& s = *FImpl;
    if (!s.Running)
        return;
    net::post(s.Acceptor->get_executor(), [&s] {
        error_code ignored;
        s.Acceptor->close(ignored);
        s.AcceptPause->cancel();
    });
    std::vector<std::shared_ptr<TConnection>> open;
    {
        std::lock_guard lock(s.ConnectionsMutex);
        for (auto& [raw, weak] : s.Connections)
            if (auto connection = weak.lock())
                open.push_back(std::move(connection));
    }
    for (const auto& connection : open)
        connection->End();
    open.clear();
    {
        // Connections end within a moment once closed; the wait is bounded
        // all the same, then the queue is dropped.
        std::unique_lock lock(s.ConnectionsMutex);
        s.ConnectionsGone.wait_for(lock, std::chrono::seconds(5), [&s] { return s.Connections.empty(); });
    }
    s.TearDown();
    s.Running = false;
}

std::uint16_t THTTPServer::Port() const { return FImpl->BoundPort; }

bool THTTPServer::UsesTLS() const { return FImpl->TLS.has_value(); }

} // namespace tools
