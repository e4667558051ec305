#include "tools/HTTPServer.h"

#include "soap/TextCompare.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whether the comma-separated header value holds `token` (case ignored).
bool HasToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (soap::SameTextIgnoringCase(Trim(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool IsTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c != '\0' && IsTokenChar(c); });
}

std::string SystemError(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string OpenSSLError()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text.empty() ? "unknown TLS error" : text;
}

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

std::string HTTPDate()
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string LogTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &t);
    return buffer;
}

std::string PeerName(const sockaddr_storage& address)
{
    char host[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(a.sin6_port));
    }
    return "?";
}

enum class TWait { Ready, Timeout, Stopped };

// Waits until `fd` is ready for `events`, the time is up, or the server stops
// (the wake pipe becomes readable and stays so).
TWait WaitFor(int fd, short events, int wakeFd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return TWait::Timeout;
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int r = poll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || fds[1].revents != 0)
            return TWait::Stopped;
        if (r == 0)
            return TWait::Timeout;
        return TWait::Ready; // errors and hang-ups show in the read or write that follows
    }
}

// The byte stream of one connection, plain or TLS, over a non-blocking socket.
class TStream {
public:
    TStream(int fd, SSL* ssl, int wakeFd, std::chrono::milliseconds timeout)
        : FFd(fd), FSSL(ssl), FWakeFd(wakeFd), FTimeout(timeout)
    {
    }
    ~TStream()
    {
        if (FSSL)
            SSL_free(FSSL);
        close(FFd);
    }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // The TLS handshake (nothing for plain connections); false with `error` set when it fails.
    bool Handshake(std::string& error)
    {
        if (!FSSL)
            return true;
        const auto deadline = Clock::now() + FTimeout;
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(FSSL);
            if (r == 1)
                return true;
            const int code = SSL_get_error(FSSL, r);
            if ((code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) &&
                WaitFor(FFd, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FWakeFd, deadline) == TWait::Ready)
                continue;
            error = code == SSL_ERROR_SSL ? OpenSSLError() : "connection closed or timed out";
            FBroken = true;
            return false;
        }
    }

    // Some bytes into `buffer`: their count, 0 at the end of the stream, -1
    // after a failure, a time-out or a stop.
    long Read(char* buffer, std::size_t size)
    {
        const auto deadline = Clock::now() + FTimeout;
        for (;;) {
            if (FSSL) {
                ERR_clear_error();
                const int r = SSL_read(FSSL, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
                if (r > 0)
                    return r;
                const int code = SSL_get_error(FSSL, r);
                if (code == SSL_ERROR_ZERO_RETURN)
                    return 0;
                if ((code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) &&
                    WaitFor(FFd, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FWakeFd, deadline) == TWait::Ready)
                    continue;
                FBroken = true;
                return -1;
            }
            const ssize_t r = recv(FFd, buffer, size, 0);
            if (r >= 0)
                return r;
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(FFd, POLLIN, FWakeFd, deadline) == TWait::Ready)
                continue;
            FBroken = true;
            return -1;
        }
    }

    // Writes all of `data`; false after a failure, a time-out or a stop.
    bool WriteAll(std::string_view data)
    {
        const auto deadline = Clock::now() + FTimeout;
        while (!data.empty()) {
            if (FSSL) {
                ERR_clear_error();
                const int r = SSL_write(FSSL, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX)));
                if (r > 0) {
                    data.remove_prefix(static_cast<std::size_t>(r));
                    continue;
                }
                const int code = SSL_get_error(FSSL, r);
                if ((code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) &&
                    WaitFor(FFd, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FWakeFd, deadline) == TWait::Ready)
                    continue;
                FBroken = true;
                return false;
            }
            const ssize_t r = send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
            if (r >= 0) {
                data.remove_prefix(static_cast<std::size_t>(r));
                continue;
            }
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(FFd, POLLOUT, FWakeFd, deadline) == TWait::Ready)
                continue;
            FBroken = true;
            return false;
        }
        return true;
    }

    // Ends the connection politely: TLS close_notify, then no more sending.
    void Finish()
    {
        if (FSSL && !FBroken) {
            ERR_clear_error();
            SSL_shutdown(FSSL);
        }
        shutdown(FFd, SHUT_WR);
    }

private:
    int FFd;
    SSL* FSSL;
    int FWakeFd;
    std::chrono::milliseconds FTimeout;
    bool FBroken = false;
};

// What reading a request head gave.
struct THeadOutcome {
    enum { Request, Closed, Reject } Result = Closed;
    int Status = 0;
    std::string Why;
    std::size_t ContentLength = 0;
    bool ExpectContinue = false;
};

THeadOutcome RejectWith(int status, std::string why)
{
    THeadOutcome outcome;
    outcome.Result = THeadOutcome::Reject;
    outcome.Status = status;
    outcome.Why = std::move(why);
    return outcome;
}

// Fills `request` from the request line and header lines of `head` (CR LF
// separated, without the empty closing line) and checks what the server
// relies on.
THeadOutcome ParseHead(std::string_view head, const THTTPServerOptions& options, THTTPRequest& request)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }

    const std::string_view requestLine = lines.front();
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return RejectWith(400, "malformed request line");
    const std::string_view method = requestLine.substr(0, sp1);
    const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = requestLine.substr(sp2 + 1);
    if (!IsToken(method))
        return RejectWith(400, "malformed request method");
    if (target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
        }))
        return RejectWith(400, "malformed request target");
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !std::isdigit(static_cast<unsigned char>(version[5])) ||
        version[6] != '.' || !std::isdigit(static_cast<unsigned char>(version[7])))
        return RejectWith(400, "malformed HTTP version");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return RejectWith(505, "only HTTP/1.0 and HTTP/1.1 are served");
    request.Method = method;
    request.Target = target;
    request.Version = version;

    std::string_view path = target;
    if (path.front() != '/') {
        // Absolute form: the path begins after the authority.
        const auto scheme = path.find("://");
        if (scheme == std::string_view::npos)
            return RejectWith(400, "malformed request target");
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    request.Path = path.substr(0, path.find_first_of("?#"));

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            return RejectWith(400, "folded header lines are not accepted");
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return RejectWith(400, "malformed header line");
        const std::string_view value = Trim(line.substr(colon + 1));
        if (std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }))
            return RejectWith(400, "malformed header value");
        request.Headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }

    THeadOutcome outcome;
    outcome.Result = THeadOutcome::Request;
    std::size_t hosts = 0;
    bool haveLength = false;
    for (const THTTPHeader& header : request.Headers) {
        if (soap::SameTextIgnoringCase(header.Name, "Host"))
            ++hosts;
        else if (soap::SameTextIgnoringCase(header.Name, "Transfer-Encoding"))
            return RejectWith(411, "request bodies must be sent with Content-Length, not with Transfer-Encoding");
        else if (soap::SameTextIgnoringCase(header.Name, "Expect") && soap::SameTextIgnoringCase(header.Value, "100-continue"))
            outcome.ExpectContinue = request.Version == "HTTP/1.1";
        else if (soap::SameTextIgnoringCase(header.Name, "Content-Length")) {
            std::string_view values = header.Value;
            do {
                const auto comma = values.find(',');
                const std::string_view item = Trim(values.substr(0, comma));
                values = comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
                if (item.empty() || !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return RejectWith(400, "malformed Content-Length");
                // Lengths beyond the limit need not be read exactly.
                std::size_t length = 0;
                for (char c : item) {
                    length = length * 10 + static_cast<std::size_t>(c - '0');
                    if (length > options.MaxBodyBytes)
                        return RejectWith(413, "request body larger than " + std::to_string(options.MaxBodyBytes) + " bytes");
                }
                if (haveLength && length != outcome.ContentLength)
                    return RejectWith(400, "conflicting Content-Length values");
                outcome.ContentLength = length;
                haveLength = true;
            } while (!values.empty());
        }
    }
    if (hosts > 1 || (hosts == 0 && request.Version == "HTTP/1.1"))
        return RejectWith(400, "an HTTP/1.1 request needs exactly one Host header");
    return outcome;
}

std::string SerializeResponse(const THTTPResponse& response, bool withBody, bool closing, bool http10KeepAlive)
{
    std::string out = "HTTP/1.1 " + std::to_string(response.Status) + " " + std::string(ReasonPhrase(response.Status)) + "\r\n";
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

struct THTTPServer::Impl {
    struct TConnection {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    THTTPServerOptions Options;
    THTTPService& Service;
    THTTPLog Log;
    std::mutex LogMutex;
    int ListenFd = -1;
    int WakePipe[2] = {-1, -1};
    SSL_CTX* TLS = nullptr;
    std::uint16_t BoundPort = 0;
    bool Running = false;
    std::thread Acceptor;
    std::list<std::unique_ptr<TConnection>> Connections; // the acceptor's, until Stop joins it

    Impl(THTTPServerOptions options, THTTPService& service, THTTPLog log)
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

    void CloseAll()
    {
        if (ListenFd >= 0)
            close(ListenFd);
        for (int& fd : WakePipe)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
        ListenFd = -1;
        if (TLS)
            SSL_CTX_free(TLS);
        TLS = nullptr;
    }

    void LoadTLS()
    {
        if (Options.TLSCertFile.empty() && Options.TLSKeyFile.empty())
            return;
        if (Options.TLSCertFile.empty() || Options.TLSKeyFile.empty())
            throw EServerError("TLS needs both a certificate file and a key file");
        ERR_clear_error();
        TLS = SSL_CTX_new(TLS_server_method());
        if (!TLS)
            throw EServerError("cannot set up TLS: " + OpenSSLError());
        SSL_CTX_set_min_proto_version(TLS, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(TLS, Options.TLSCertFile.c_str()) != 1)
            throw EServerError("cannot load the certificate " + Options.TLSCertFile + ": " + OpenSSLError());
        if (SSL_CTX_use_PrivateKey_file(TLS, Options.TLSKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw EServerError("cannot load the private key " + Options.TLSKeyFile + ": " + OpenSSLError());
        if (SSL_CTX_check_private_key(TLS) != 1)
            throw EServerError("the private key " + Options.TLSKeyFile + " does not match the certificate " +
                               Options.TLSCertFile);
    }

    void Listen()
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string where = Options.Host + ":" + Options.Port;
        if (const int r = getaddrinfo(Options.Host.empty() ? nullptr : Options.Host.c_str(), Options.Port.c_str(),
                                      &hints, &found))
            throw EServerError("cannot resolve " + where + ": " + gai_strerror(r));
        std::string failure = "no address";
        for (addrinfo* a = found; a; a = a->ai_next) {
            const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) {
                failure = SystemError(errno);
                continue;
            }
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 128) == 0) {
                ListenFd = fd;
                break;
            }
            failure = SystemError(errno);
            close(fd);
        }
        freeaddrinfo(found);
        if (ListenFd < 0)
            throw EServerError("cannot listen on " + where + ": " + failure);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(ListenFd, reinterpret_cast<sockaddr*>(&bound), &length);
        BoundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                      : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    }

    void Accept()
    {
        for (;;) {
            pollfd fds[2] = {{ListenFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                continue; // the client gave up, or descriptors ran out for now
            Reap();
            if (Connections.size() >= Options.MaxConnections) {
                close(fd);
                continue;
            }
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            SSL* ssl = nullptr;
            if (TLS) {
                ssl = SSL_new(TLS);
                if (!ssl || SSL_set_fd(ssl, fd) != 1) {
                    if (ssl)
                        SSL_free(ssl);
                    close(fd);
                    continue;
                }
            }
            auto connection = std::make_unique<TConnection>();
            TConnection* raw = connection.get();
            auto stream = std::make_unique<TStream>(fd, ssl, WakePipe[0], Options.IdleTimeout);
            try {
                raw->Thread = std::thread([this, raw, s = std::move(stream), name = PeerName(peer)]() mutable {
                    Serve(*s, name);
                    s.reset();
                    raw->Done = true;
                });
            } catch (const std::system_error&) {
                continue; // no thread to be had: the stream closes the connection
            }
            Connections.push_back(std::move(connection));
        }
    }

    void Reap()
    {
        for (auto it = Connections.begin(); it != Connections.end();) {
            if ((*it)->Done) {
                (*it)->Thread.join();
                it = Connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Reads one request head into `request`; `buffer` keeps bytes read past it.
    THeadOutcome ReadHead(TStream& stream, std::string& buffer, THTTPRequest& request)
    {
        for (;;) {
            // Empty lines before a request line are ignored.
            const auto start = buffer.find_first_not_of("\r\n");
            buffer.erase(0, start == std::string::npos ? buffer.size() : start);
            const auto end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                if (end > Options.MaxHeaderBytes)
                    return RejectWith(431, "request head larger than " + std::to_string(Options.MaxHeaderBytes) + " bytes");
                const std::string head = buffer.substr(0, end);
                buffer.erase(0, end + 4);
                return ParseHead(head, Options, request);
            }
            if (buffer.size() > Options.MaxHeaderBytes)
                return RejectWith(431, "request head larger than " + std::to_string(Options.MaxHeaderBytes) + " bytes");
            char chunk[16384];
            const long n = stream.Read(chunk, sizeof chunk);
            if (n <= 0)
                return THeadOutcome{}; // closed, broken, timed out or stopping
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void Serve(TStream& stream, const std::string& peer)
    {
        std::string error;
        if (!stream.Handshake(error)) {
            Write(LogTime() + " " + peer + " TLS handshake failed: " + Printable(error, 300));
            return;
        }
        std::string buffer;
        for (;;) {
            THTTPRequest request;
            request.Peer = peer;
            const THeadOutcome head = ReadHead(stream, buffer, request);
            const auto started = Clock::now();
            const std::string requestLine = request.Method.empty()
                                                ? std::string("-")
                                                : request.Method + " " + request.Target + " " + request.Version;
            if (head.Result == THeadOutcome::Closed)
                return;
            if (head.Result == THeadOutcome::Reject) {
                THTTPResponse response = Service.Reject(head.Status, head.Why);
                if (response.LogNote.empty())
                    response.LogNote = head.Why;
                // Logged before it is sent, so that a client holding the answer finds its line.
                LogRequest(peer, requestLine, response, started);
                stream.WriteAll(SerializeResponse(response, true, true, false));
                stream.Finish();
                return;
            }
            if (head.ExpectContinue && head.ContentLength > buffer.size() &&
                !stream.WriteAll("HTTP/1.1 100 Continue\r\n\r\n"))
                return;
            while (buffer.size() < head.ContentLength) {
                char chunk[65536];
                const long n = stream.Read(chunk, std::min(sizeof chunk, head.ContentLength - buffer.size()));
                if (n <= 0)
                    return;
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
            request.Body = buffer.substr(0, head.ContentLength);
            buffer.erase(0, head.ContentLength);

            const std::string* connection = request.Header("Connection");
            const bool http10 = request.Version == "HTTP/1.0";
            const bool keepAlive = http10 ? connection && HasToken(*connection, "keep-alive")
                                          : !(connection && HasToken(*connection, "close"));
            THTTPResponse response;
            try {
                response = Service.Handle(request);
            } catch (const std::exception& e) {
                response = Service.Reject(500, std::string("the request could not be answered: ") + e.what());
            }
            const bool closing = !keepAlive;
            LogRequest(peer, requestLine, response, started);
            if (!stream.WriteAll(SerializeResponse(response, request.Method != "HEAD", closing, http10 && keepAlive)))
                return;
            if (closing) {
                stream.Finish();
                return;
            }
        }
    }
};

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
    // A client that goes away while we write must not end the process.
    signal(SIGPIPE, SIG_IGN);
    try {
        s.LoadTLS();
        s.Listen();
        if (pipe2(s.WakePipe, O_CLOEXEC) != 0)
            throw EServerError("cannot start the server: " + SystemError(errno));
        s.Acceptor = std::thread([&s] { s.Accept(); });
    } catch (...) {
        s.CloseAll();
        s.BoundPort = 0;
        throw;
    }
    s.Running = true;
}

void THTTPServer::Stop()
{
    Impl& s = *FImpl;
    if (!s.Running)
        return;
    // The byte is never read, so the pipe wakes every waiter for good.
    const char wake = 1;
    while (write(s.WakePipe[1], &wake, 1) < 0 && errno == EINTR) {
    }
    s.Acceptor.join();
    for (auto& connection : s.Connections)
        connection->Thread.join();
    s.Connections.clear();
    s.CloseAll();
    s.Running = false;
}

std::uint16_t THTTPServer::Port() const { return FImpl->BoundPort; }

bool THTTPServer::UsesTLS() const { return FImpl->TLS != nullptr; }

} // namespace tools
