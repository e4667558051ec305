#include "tools/mock/HTTPServer.h"

#include "tools/mock/BodyCoding.h"
#include "tools/mock/TLSServerContext.h"

#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "soap/base/TextCompare.h"

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <algorithm>
#include <atomic>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <span>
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

// An answer as Beast's serializer writes it: the head and the body in one
// gathered write (over TLS, Beast's stream joins them into one record up to
// 16 KiB), a larger body sent from where it is, not copied.
using TAnswerMessage = http::response<http::string_body>;

// Client text for a log line: escaped as on the console, so that it can
// neither forge nor break a line nor drive the terminal, and cut after about
// `limit` bytes, at the start of a character.
std::string LogText(std::string_view s, std::size_t limit)
{
    if (s.size() <= limit)
        return soap::PrintableText(s);
    std::size_t cut = limit;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return soap::PrintableText(s.substr(0, cut)) + "...";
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

// What the exception being handled says; call only inside a handler.
std::string CurrentFailure()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

bool BodyAllowed(int status) { return status != 204 && status != 304; }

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

// The local time with its offset from UTC, "2027-01-04T20:31:30-03:30":
// without it a log line's time is ambiguous beside the journal's UTC.
std::string LogTime()
{
    return ThisSecond([](std::time_t now) {
        const std::tm t = soap::platform::LocalCalendar(now);
        char buffer[48];
        const long offset = t.tm_gmtoff / 60;
        const long minutes = offset < 0 ? -offset : offset;
        const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &t);
        std::snprintf(buffer + n, sizeof buffer - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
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

// `response` as an HTTP/1.1 message, its header fields in this order: Date,
// Server, Content-Type, the service's own, Content-Length (the body's, also
// when the body is left out for HEAD), Connection. Beast writes the reason
// phrase of the status.
void Compose(TAnswerMessage& message, THTTPResponse& response, bool withBody, bool closing, bool http10KeepAlive)
{
    message.version(11);
    message.result(static_cast<unsigned>(response.Status));
    message.set(http::field::date, HTTPDate());
    message.set(http::field::server, "torvexa");
    if (!response.ContentType.empty())
        message.set(http::field::content_type, response.ContentType);
    for (const THTTPHeader& header : response.Headers)
        message.insert(header.Name, header.Value);
    if (BodyAllowed(response.Status))
        message.set(http::field::content_length, std::to_string(response.Body.size()));
    if (closing)
        message.set(http::field::connection, "close");
    else if (http10KeepAlive)
        message.set(http::field::connection, "keep-alive");
    if (withBody && BodyAllowed(response.Status))
        message.body() = std::move(response.Body);
}

// A request the server will not serve: its status and why.
struct TRefusal {
    int Status = 0;
    std::string Why;
};

std::string HeadTooLarge(std::size_t limit)
{
    return "request head larger than " + std::to_string(limit) + " bytes";
}

std::string BodyTooLarge(std::size_t limit)
{
    return "request body larger than " + std::to_string(limit) + " bytes";
}

// The bytes of the request bodies the server holds at once, shared by all
// connections, within MaxHeldBodyBytes.
class TBodyBudget {
public:
    explicit TBodyBudget(std::size_t limit) : FLimit(limit) {}
    std::size_t Limit() const { return FLimit; }
    // Takes `bytes`; false, with nothing taken, when they would pass the limit.
    bool Take(std::size_t bytes)
    {
        std::size_t held = FHeld.load();
        do {
            if (held + bytes > FLimit)
                return false;
        } while (!FHeld.compare_exchange_weak(held, held + bytes));
        return true;
    }
    void Give(std::size_t bytes) { FHeld -= bytes; }

private:
    const std::size_t FLimit;
    std::atomic<std::size_t> FHeld{0};
};

std::string BodiesTooLarge(std::size_t limit)
{
    return "the request bodies the server holds at once would pass " + std::to_string(limit) + " bytes";
}

// Reads one request straight into a THTTPRequest. The byte-level grammar
// (request line, header fields, Content-Length, chunked coding, limits) is
// Beast's; this adds what the server relies on beyond it: the head's limit
// held for the chunk extensions and trailers of a chunked body as well
// (Beast keeps a chunk line or a trailer section in the buffer, however
// long, until its end arrives), and the codings the body comes in.
class TRequestParser : public http::basic_parser<true> {
public:
    // The body is charged to `budget` while the parser lives.
    TRequestParser(THTTPRequest& request, const THTTPServerOptions& options, TBodyBudget& budget)
        : FRequest(request), FHeadLimit(options.Limits.MaxHeaderBytes), FBudget(budget)
    {
        header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(FHeadLimit, UINT32_MAX)));
        body_limit(options.Limits.MaxBodyBytes);
        // Until the head is done a put() ends with it, so that its size is known.
        eager(false);
    }
    ~TRequestParser() override { FBudget.Give(FCharged); }
    TRequestParser(const TRequestParser&) = delete;
    TRequestParser& operator=(const TRequestParser&) = delete;

    // Set when a callback refused the request (the read then fails with
    // http::error::bad_value).
    std::optional<TRefusal> Refusal;
    // The client waits for "100 Continue" before sending the body.
    bool ExpectsContinue = false;
    // What undoes the body's codings, in order: the transfer codings before
    // chunked, then the content codings, the last applied first; each with
    // its name as sent.
    std::vector<std::pair<std::string, TBodyCoding>> Decodings;

    // Counts the bytes a put() took; the body is read eagerly once the head
    // is done.
    void Took(std::size_t bytes)
    {
        // Not eager yet: the put() took the head or nothing.
        if (!eager())
            FHeadBytes += bytes;
        if (is_header_done())
            eager(true);
    }

    // Whether `pending` bytes still untaken (a chunk line or trailer section
    // whose end has not come) pass the head's limit, together with the head
    // and the chunk extensions and trailers so far.
    bool FramingOverLimit(std::size_t pending) const { return FHeadBytes + FFramingBytes + pending > FHeadLimit; }

    std::string FramingTooLarge() const
    {
        return "request head with chunk extensions and trailers larger than " + std::to_string(FHeadLimit) + " bytes";
    }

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
        const std::string_view sent(target.data(), target.size());
        if (sent.front() == '/') {
            FRequest.OriginForm = sent;
        } else {
            // Absolute form: a scheme, "://", the authority, then the path
            // and query, which are all the target says to this server.
            const auto scheme = sent.find("://");
            if (scheme == std::string_view::npos || !IsScheme(sent.substr(0, scheme)))
                return Refuse(400, "malformed request target", ec);
            const auto rest = sent.find_first_of("/?#", scheme + 3);
            const std::string_view after = rest == std::string_view::npos ? std::string_view() : sent.substr(rest);
            FRequest.OriginForm = after.starts_with('/') ? std::string(after) : "/" + std::string(after);
        }
        // A fragment is no part of a request.
        FRequest.OriginForm.erase(std::min(FRequest.OriginForm.find('#'), FRequest.OriginForm.size()));
        FRequest.Path = FRequest.OriginForm.substr(0, FRequest.OriginForm.find('?'));
    }

    // A URI scheme: a letter, then letters, digits, "+", "-" and ".".
    static bool IsScheme(std::string_view s)
    {
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (s.empty() || !letter(s.front()))
            return false;
        return std::all_of(s.begin(), s.end(), [&](char c) {
            return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        });
    }

    void on_response_impl(int, beast::string_view, int, error_code&) override {}

    void on_field_impl(http::field field, beast::string_view name, beast::string_view value, error_code& ec) override
    {
        const std::string_view text(value.data(), value.size());
        if (is_header_done()) {
            // A trailer field: counted, not kept, so that it cannot pass
            // for a header field that the head did not have.
            FFramingBytes += name.size() + value.size() + 4;
            if (FramingOverLimit(0))
                Refuse(431, FramingTooLarge(), ec);
            return;
        }
        if (field == http::field::host)
            ++FHosts;
        else if (field == http::field::transfer_encoding) {
            FTransferCoded = true;
            Append(FTransferCodings, text);
        }
        else if (field == http::field::content_encoding)
            Append(FContentCodings, text);
        else if (field == http::field::expect)
            FExpectContinue = soap::SameTextIgnoringCase(text, "100-continue");
        FRequest.Headers.push_back({std::string(name), std::string(text)});
    }

    void on_header_impl(error_code& ec) override
    {
        const bool http11 = FRequest.Version == "HTTP/1.1";
        if (FHosts > 1 || (FHosts == 0 && http11))
            return Refuse(400, "an HTTP/1.1 request needs exactly one Host header", ec);
        // Without chunked last, a request body has no knowable end. Beast
        // takes it as chunked only when chunked is named once, last.
        if (FTransferCoded && !chunked())
            return Refuse(400, "the transfer codings of a request body must end with chunked, named once", ec);
        if (!FTransferCodings.empty())
            FTransferCodings.pop_back(); // chunked
        for (auto name = FTransferCodings.rbegin(); name != FTransferCodings.rend(); ++name) {
            const std::optional<TBodyCoding> coding = BodyCodingNamed(*name);
            if (!coding)
                return Refuse(501, "transfer coding \"" + *name + "\" is not supported; gzip, deflate and chunked are",
                              ec);
            Decodings.emplace_back(*name, *coding);
        }
        for (auto name = FContentCodings.rbegin(); name != FContentCodings.rend(); ++name) {
            if (soap::SameTextIgnoringCase(*name, "identity"))
                continue;
            const std::optional<TBodyCoding> coding = BodyCodingNamed(*name);
            if (!coding)
                return Refuse(415, "content coding \"" + *name + "\" is not supported; gzip and deflate are", ec);
            Decodings.emplace_back(*name, *coding);
        }
        ExpectsContinue = FExpectContinue && http11;
    }

    // The body's buffer is made for what is announced up to this much, then
    // grows with what arrives: a client announcing 16 MiB and sending nothing
    // would otherwise hold that much of the mock's memory per connection.
    static constexpr std::uint64_t MaxReservedBody = 256 * 1024;

    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override
    {
        if (length)
            FRequest.Body.reserve(static_cast<std::size_t>(std::min(*length, MaxReservedBody)));
    }

    std::size_t on_body_impl(beast::string_view body, error_code& ec) override
    {
        return TakeBody(body, ec);
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view extensions, error_code& ec) override
    {
        FFramingBytes += extensions.size();
        if (FramingOverLimit(0))
            Refuse(431, FramingTooLarge(), ec);
    }

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code& ec) override
    {
        return TakeBody(body, ec);
    }

    std::size_t TakeBody(beast::string_view body, error_code& ec)
    {
        if (!FBudget.Take(body.size())) {
            Refuse(503, BodiesTooLarge(FBudget.Limit()), ec);
            return 0;
        }
        FCharged += body.size();
        FRequest.Body.append(body.data(), body.size());
        return body.size();
    }

    void on_finish_impl(error_code&) override {}

    static void Append(std::vector<std::string>& names, std::string_view value)
    {
        for (std::string& name : CodingNames(value))
            names.push_back(std::move(name));
    }

    THTTPRequest& FRequest;
    std::size_t FHeadLimit;
    TBodyBudget& FBudget;
    std::size_t FCharged = 0;
    std::size_t FHeadBytes = 0;
    std::size_t FFramingBytes = 0;
    int FHosts = 0;
    bool FTransferCoded = false;
    bool FExpectContinue = false;
    std::vector<std::string> FTransferCodings;
    std::vector<std::string> FContentCodings;
};

// Whether the request line at the start of `pending` is well formed but for
// its version: method, target and "HTTP/" with a digit, "." and a digit,
// parted by single spaces, before CR LF. Beast calls a line break without CR
// or a version in small letters a bad version too.
bool OnlyTheVersionIsRefused(std::string_view pending)
{
    const auto end = pending.find('\n');
    if (end == std::string_view::npos || end == 0 || pending[end - 1] != '\r')
        return false;
    const std::string_view line = pending.substr(0, end - 1);
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return false;
    const std::string_view version = line.substr(second + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return version.size() == 8 && version.starts_with("HTTP/") && digit(version[5]) && version[6] == '.' &&
           digit(version[7]);
}

// What a failed read of a request means for the client; no value when the
// connection just ended (closed, reset, stopped). `pending`: the bytes the
// parser has not taken.
std::optional<TRefusal> RefusalFor(const error_code& ec, const TRequestParser& parser,
                                   const THTTPServerOptions& options, std::string_view pending)
{
    if (parser.Refusal)
        return parser.Refusal;
    if (ec == http::error::header_limit)
        return TRefusal{431, HeadTooLarge(options.Limits.MaxHeaderBytes)};
    if (ec == http::error::body_limit)
        return TRefusal{413, BodyTooLarge(options.Limits.MaxBodyBytes)};
    // Beast reads any version but 1.0 and 1.1 as a bad one.
    if (ec == http::error::bad_version)
        return OnlyTheVersionIsRefused(pending) ? TRefusal{505, "only HTTP/1.0 and HTTP/1.1 are served"}
                                                : TRefusal{400, "malformed request line"};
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

std::string THTTPService::Answered(const THTTPRequest&, const THTTPResponse&, std::chrono::milliseconds)
{
    return {};
}

std::string_view ReasonPhrase(int status)
{
    const http::status known = http::int_to_status(static_cast<unsigned>(status));
    if (known == http::status::unknown)
        return {};
    const beast::string_view phrase = http::obsolete_reason(known);
    return {phrase.data(), phrase.size()};
}

namespace {

// What the server keeps of every open connection: a way to end it.
class TConnection {
public:
    virtual ~TConnection() = default;
    // Ends the connection from any thread; its pending work completes soon.
    virtual void End() = 0;
    // The client's address and port, for the log.
    virtual const std::string& Peer() const = 0;

    // Set while a kept connection waits for its next request, an answer
    // given: it may then be closed to make room for a new connection.
    std::atomic<bool> Idle{false};
    std::atomic<Clock::rep> IdleSince{0};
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

    TBodyBudget Bodies{Options.Limits.MaxHeldBodyBytes};

    std::optional<net::ssl::context> TLS;
    // The workers' pool runs on threads of our own, attached to it: the
    // pool's own constructor, when the system refuses it a thread after
    // the first, waits for good on those it started.
    std::unique_ptr<net::thread_pool> Workers;
    std::vector<std::thread> WorkerThreads;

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

    // `bodyNote` (may be empty) says how the request body was decoded.
    // Tells the service too.
    void LogRequest(const THTTPRequest& request, const std::string& peer, const std::string& requestLine,
                    const THTTPResponse& response, Clock::time_point started, const std::string& bodyNote)
    {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        const auto ms = took.count();
        // Nothing of the answer went out for a reset, a close or garbage.
        std::string line = LogTime() + " " + peer + " \"" + LogText(requestLine, 200) + "\" " +
                           (response.StatusSent() ? std::to_string(response.Status) + " " +
                                                        std::to_string(response.Body.size()) + "B "
                                                  : std::string("- - ")) +
                           std::to_string(ms) + "ms";
        if (!bodyNote.empty())
            line += " " + LogText(bodyNote, 300);
        if (!response.LogNote.empty())
            line += " " + LogText(response.LogNote, 300);
        std::string note;
        try {
            note = Service.Answered(request, response, took);
        } catch (const std::exception& e) {
            note = std::string("the answer's record failed: ") + e.what();
        }
        if (!note.empty())
            line += " " + LogText(note, 300);
        Write(line);
    }

    // Logs that the connection from `peer` ends unanswered because of the
    // exception being handled; call only inside a handler. Throws nothing.
    void LogDropped(const std::string& peer) noexcept
    {
        try {
            Write(LogTime() + " " + peer + " connection ended unanswered: " + LogText(CurrentFailure(), 300));
        } catch (...) {
            // Not even the line could be made; the connection goes all the same.
        }
    }

    // Registers a new connection; false when the cap is reached and no
    // kept connection is idle (the connection is registered all the same,
    // to be refused). At the cap, the connection idle the longest is closed
    // to make room: idle kept connections would otherwise shut every new
    // client out for their idle time.
    bool Register(const std::shared_ptr<TConnection>& connection)
    {
        std::shared_ptr<TConnection> evicted;
        {
            std::lock_guard lock(ConnectionsMutex);
            Connections.emplace(connection.get(), connection);
            if (Serving >= Options.Limits.MaxConnections) {
                evicted = LongestIdle();
                if (!evicted)
                    return false;
            }
            ++Serving;
        }
        if (evicted) {
            evicted->End();
            Write(LogTime() + " " + evicted->Peer() + " closed: idle, its place taken by a new connection at the limit of " +
                  std::to_string(Options.Limits.MaxConnections) + " connections");
        }
        return true;
    }

    // The kept connection idle the longest, taken out of the idle ones;
    // null when none is. Under ConnectionsMutex.
    std::shared_ptr<TConnection> LongestIdle()
    {
        std::shared_ptr<TConnection> longest;
        Clock::rep since = 0;
        for (const auto& [raw, weak] : Connections) {
            if (!raw->Idle.load())
                continue;
            std::shared_ptr<TConnection> open = weak.lock();
            if (open && (!longest || raw->IdleSince.load() < since)) {
                longest = std::move(open);
                since = raw->IdleSince.load();
            }
        }
        bool idle = true;
        if (longest && !longest->Idle.compare_exchange_strong(idle, false))
            return nullptr;
        return longest;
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
    // The io_contexts, each run by a thread of its own: the first accepts,
    // each of the others serves connections, given to them in turn, so that
    // a connection's work needs no locks and an answer being made on one
    // holds up neither accepting nor the others. Reset in TearDown, after
    // the connection list, so that connections still held by their queues
    // can unregister.
    std::vector<std::unique_ptr<net::io_context>> IOs;
    // Keep the threads running while their io_contexts have nothing to do.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> KeepRunning;
    std::optional<tcp::acceptor> Acceptor;
    std::optional<net::steady_timer> AcceptPause;
    std::vector<std::thread> IOThreads;
    std::size_t NextIO = 1; // the acceptor's thread alone: the io_context of the next connection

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
        tcp::resolver resolver(*IOs.front());
        error_code ec;
        const auto found = resolver.resolve(Options.Host, Options.Port,
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec)
            throw EServerError("cannot resolve " + where + ": " + ec.message());
        std::string failure = "no address";
        for (const auto& entry : found) {
            tcp::acceptor acceptor(*IOs.front());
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
            for (std::thread& thread : WorkerThreads)
                thread.join();
            WorkerThreads.clear();
            Workers.reset();
        }
        for (const auto& io : IOs)
            io->stop();
        for (std::thread& thread : IOThreads)
            thread.join();
        IOThreads.clear();
        AcceptPause.reset();
        Acceptor.reset();
        KeepRunning.clear();
        IOs.clear();
        TLS.reset();
    }

    // Serves the connections of `io` until stopped. An exception out of a
    // connection's work (memory ran out) ends that connection alone: its
    // pending work is gone with it, so it closes; the thread goes on.
    void Run(net::io_context& io)
    {
        for (;;) {
            try {
                io.run();
                return;
            } catch (...) {
                LogDropped("-");
            }
        }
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
            // The first request's head is due within the head's time from
            // the start of the handshake, not from its own first byte.
            FFirstHeadBy = Clock::now() + FOptions.Limits.HeadTimeout;
            FStream.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const error_code& ec) { self->OnHandshake(ec); });
        } else {
            OnHandshake({});
        }
    }

    // Where its work runs.
    auto Executor() { return FStream.get_executor(); }

    const std::string& Peer() const override { return FPeer; }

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
                FServer.Write(LogTime() + " " + FPeer + " TLS handshake failed: " + LogText(ec.message(), 300));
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
        // After the first request: the connection was kept for another.
        const bool kept = std::exchange(FHadRequest, true);
        FRequest = THTTPRequest{};
        FRequest.Peer = FPeer;
        FParser.emplace(FRequest, FOptions, FServer.Bodies);
        FBodyNote.clear();
        FContinueSent = false;
        if (FBuffer.size() > 0) {
            // Pipelined: the next request is here already.
            FHeadDeadline = Clock::now() + FOptions.Limits.HeadTimeout;
            return Parse();
        }
        // An idle kept connection costs a socket, this object and a small
        // buffer; its head deadline starts with its first byte, or for the
        // first request over TLS with the handshake.
        if (FBuffer.capacity() > ReadSize)
            FBuffer.shrink_to_fit();
        const std::optional<Clock::time_point> firstHeadBy = std::exchange(FFirstHeadBy, std::nullopt);
        if (firstHeadBy) {
            Tcp().expires_at(*firstHeadBy);
        } else {
            Tcp().expires_after(FOptions.Limits.IdleTimeout);
            if (kept) {
                IdleSince = Clock::now().time_since_epoch().count();
                Idle = true;
            }
        }
        FStream.async_read_some(FBuffer.prepare(IdleReadSize), [self = this->shared_from_this(), firstHeadBy](
                                                                   const error_code& ec, std::size_t n) {
            self->Idle = false;
            if (ec == beast::error::timeout && firstHeadBy)
                return self->LogClosed("no complete request head within " +
                                       DurationText(self->FOptions.Limits.HeadTimeout) + " of the TLS handshake's start");
            if (ec)
                return; // closed, idle too long, or stopped
            self->FHeadDeadline = firstHeadBy ? *firstHeadBy : Clock::now() + self->FOptions.Limits.HeadTimeout;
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
            FParser->Took(used);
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
        // What the parser left in a chunked body is the start of a chunk
        // line or trailer section, held until its end comes.
        if (FParser->is_header_done() && !FParser->is_done() && FParser->chunked() &&
            FParser->FramingOverLimit(FBuffer.size())) {
            FStarted = Clock::now();
            return Refuse({431, FParser->FramingTooLarge()});
        }
        if (FParser->is_header_done() && !FContinueSent) {
            FContinueSent = true;
            FBodyDeadline = Clock::now() + FOptions.Limits.WholeBodyTimeout;
            if (FParser->ExpectsContinue && !FParser->is_done()) {
                static const http::response<http::empty_body> Continue{http::status::continue_, 11};
                Tcp().expires_after(FOptions.Limits.BodyTimeout);
                return http::async_write(FStream, Continue,
                                         [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                                             if (!ec)
                                                 self->ReadMore();
                                         });
            }
        }
        if (FParser->is_done()) {
            // The answer's time counts from the end of the request.
            FStarted = Clock::now();
            return Answer();
        }
        ReadMore();
    }

    // Reads on: the head has one deadline for all of it; the body's pause
    // starts again with every read, within one deadline for the whole body
    // (a byte now and then would hold the connection for good).
    void ReadMore()
    {
        const bool inHead = !FParser->is_header_done();
        bool whole = false;
        if (inHead) {
            Tcp().expires_at(FHeadDeadline);
        } else {
            const Clock::time_point pause = Clock::now() + FOptions.Limits.BodyTimeout;
            whole = FBodyDeadline <= pause;
            Tcp().expires_at(whole ? FBodyDeadline : pause);
        }
        FStream.async_read_some(FBuffer.prepare(ReadSize), [self = this->shared_from_this(), inHead, whole](
                                                               const error_code& ec, std::size_t n) {
            if (ec == beast::error::timeout) {
                if (inHead)
                    return self->LogClosed("no complete request head within " +
                                           DurationText(self->FOptions.Limits.HeadTimeout));
                if (whole)
                    return self->LogClosed("the request body did not arrive within " +
                                           DurationText(self->FOptions.Limits.WholeBodyTimeout));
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
        FServer.Write(LogTime() + " " + FPeer + " \"" + LogText(RequestLine(), 200) + "\" closed: " + why);
    }

    void RefuseOrEnd(const error_code& ec)
    {
        if (FEnded)
            return;
        const std::string_view pending(static_cast<const char*>(FBuffer.data().data()), FBuffer.size());
        if (const std::optional<TRefusal> refusal = RefusalFor(ec, *FParser, FOptions, pending))
            Refuse(*refusal);
    }

    std::string RequestLine() const
    {
        return FRequest.Method.empty() ? std::string("-")
                                       : FRequest.Method + " " + FRequest.Target + " " + FRequest.Version;
    }

    // What a complete request gets: a refusal, when its body is not what its
    // codings say, or the service's answer.
    struct TAnswer {
        std::optional<TRefusal> Refusal;
        THTTPResponse Response;
    };

    // Decodes the body and asks the service for the answer; a failure of the
    // service's gets its Fail answer. Throws only when that throws too.
    TAnswer Prepare()
    {
        std::string failure;
        try {
            if (std::optional<TRefusal> refusal = Decode())
                return {std::move(refusal), {}};
            return {std::nullopt, FServer.Service.Handle(FRequest)};
        } catch (...) {
            failure = CurrentFailure();
        }
        return {std::nullopt, FServer.Service.Fail("the request could not be answered: " + failure)};
    }

    // Undoes the body's codings in place; a refusal when it is not what they
    // say or would be larger than the body limit once decoded.
    std::optional<TRefusal> Decode()
    {
        if (FParser->Decodings.empty() || FRequest.Body.empty())
            return std::nullopt;
        const std::size_t sent = FRequest.Body.size();
        const std::size_t limit = FOptions.Limits.MaxBodyBytes;
        std::string names;
        for (const auto& [name, coding] : FParser->Decodings) {
            try {
                FRequest.Body = DecodeBody(FRequest.Body, coding, limit);
            } catch (const EDecodedBodyTooLarge&) {
                return TRefusal{413, BodyTooLarge(limit) + " once decoded from " + name};
            } catch (const EMalformedCodedBody& e) {
                return TRefusal{400, "malformed " + name + " body: " + e.Message()};
            }
            names += (names.empty() ? "" : ", ") + name;
        }
        FBodyNote = names + " body of " + std::to_string(sent) + "B decoded to " +
                    std::to_string(FRequest.Body.size()) + "B";
        return std::nullopt;
    }

    void Answer()
    {
        const bool keepAlive = FParser->keep_alive();
        FClosing = !keepAlive;
        FHttp10KeepAlive = keepAlive && FRequest.Version == "HTTP/1.0";
        // A small plain request is answered at once: handing it to a worker
        // and back would cost more than answering it. A larger one, or one
        // to decode (up to the body limit may come out), goes to a worker,
        // so that the other connections are not held up meanwhile.
        if (FRequest.Body.size() <= AnsweredAtOnceBytes && FParser->Decodings.empty() && !FOptions.AnswerOnWorkers) {
            try {
                Deliver(Prepare());
            } catch (...) {
                // Nothing more is pending: the connection closes as the session goes.
                FServer.LogDropped(FPeer);
            }
            return;
        }
        net::post(*FServer.Workers, [self = this->shared_from_this()]() mutable {
            // Nothing may leave a worker's task: the pool would end the process.
            try {
                TAnswer answer = self->Prepare();
                // The session goes back with the answer, so that it ends on
                // its own thread.
                auto executor = self->Executor();
                net::post(executor, [self, answer = std::move(answer)]() mutable {
                    if (!self->FEnded)
                        self->Deliver(std::move(answer));
                });
            } catch (...) {
                // The connection closes as the session goes.
                self->FServer.LogDropped(self->FPeer);
            }
        });
    }

    void Deliver(TAnswer answer)
    {
        if (answer.Refusal)
            return Refuse(*answer.Refusal);
        Respond(std::move(answer.Response));
    }

    void Respond(THTTPResponse response)
    {
        const std::chrono::milliseconds delay = response.Delay;
        if (delay.count() <= 0)
            return Send(std::move(response));
        FDelay.expires_after(delay);
        FDelay.async_wait([self = this->shared_from_this(), response = std::move(response)](const error_code& ec) mutable {
            if (ec || self->FEnded)
                return;
            // Ends the watch for the client's departure.
            error_code ignored;
            self->Tcp().socket().cancel(ignored);
            self->Send(std::move(response));
        });
        WatchForDeparture(delay);
    }

    // While its answer is held back, a client that closes the connection is
    // noticed at once: the delay ends and the log says so, where the answer's
    // line would have claimed an answer nobody took. Bytes of a next request
    // end the watch; they are read in their turn.
    void WatchForDeparture(std::chrono::milliseconds delay)
    {
        Tcp().socket().async_wait(tcp::socket::wait_read, [self = this->shared_from_this(), delay](const error_code& ec) {
            if (ec || self->FEnded)
                return;
            char next = 0;
            error_code read;
            if (self->Tcp().socket().receive(net::buffer(&next, 1), tcp::socket::message_peek, read) > 0 ||
                read == net::error::would_block)
                return;
            self->FEnded = true;
            self->FDelay.cancel();
            self->LogClosed("the client left during its answer's delay of " + DurationText(delay));
            self->Tcp().close();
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

    // Sends `response`; when it cannot be made ready (memory ran out), the
    // service's Fail answer instead.
    void Send(THTTPResponse response)
    {
        std::string failure;
        try {
            return Write(std::move(response));
        } catch (...) {
            failure = CurrentFailure();
        }
        FAnswer.reset();
        Write(FServer.Service.Fail("the answer could not be sent: " + failure));
    }

    void Write(THTTPResponse response)
    {
        // Logged before it is sent, so that a client holding the answer finds its line.
        FServer.LogRequest(FRequest, FPeer, RequestLine(), response, FStarted, FBodyNote);
        const TInjectedFault inject = response.Inject;
        const std::size_t injectBytes = response.InjectBytes;
        FAnswer.reset();
        Compose(FAnswer.emplace(), response, FRequest.Method != "HEAD", FClosing, FHttp10KeepAlive);
        // One deadline for the whole answer; a client that does not take it
        // in time is closed, with a log line.
        Tcp().expires_after(FOptions.Limits.BodyTimeout);
        if (inject != TInjectedFault::None)
            return Break(inject, injectBytes);
        FHead = Head(*FAnswer);
        FAnswerBuffers = {net::buffer(FHead), net::buffer(FAnswer->body())};
        // As a span, not the array itself: Asio writes a two-buffer array
        // by offering its spent first buffer again, empty, and Beast's TLS
        // stream then writes nothing and ends the write.
        const std::span<const net::const_buffer> answer(FAnswerBuffers);
        net::async_write(FStream, answer, [self = this->shared_from_this()](const error_code& ec, std::size_t) {
            if (ec == beast::error::timeout)
                return self->LogClosed("the answer was not taken within " +
                                       DurationText(self->FOptions.Limits.BodyTimeout));
            if (!ec)
                self->Sent();
        });
    }

    // Plays `fault` instead of sending the composed answer.
    void Break(TInjectedFault fault, std::size_t bytes)
    {
        switch (fault) {
        case TInjectedFault::None:
            return;
        case TInjectedFault::Reset: {
            // A zero linger makes the close send RST instead of FIN.
            error_code ignored;
            Tcp().socket().set_option(net::socket_base::linger(true, 0), ignored);
            Tcp().close();
            return;
        }
        case TInjectedFault::Close:
            FClosing = true;
            return Close();
        case TInjectedFault::Garbage:
            FRaw = GarbageBytes();
            return WriteRaw();
        case TInjectedFault::Truncate:
            FRaw = Serialized();
            FRaw.resize(std::min(FRaw.size(), bytes));
            return WriteRaw();
        case TInjectedFault::Drip:
            FRaw = Serialized();
            FRawSent = 0;
            return Drip(std::max<std::size_t>(bytes, 1));
        }
    }

    // The head of `answer` as Beast's serializer writes it, taken whole
    // once: writing it from the serializer step by step costs more than
    // the rest of answering ServiceTest.
    static std::string Head(TAnswerMessage& answer)
    {
        http::serializer<false, http::string_body> serializer(answer);
        serializer.split(true);
        std::string head;
        error_code ec;
        while (!ec && !serializer.is_header_done()) {
            serializer.next(ec, [&](error_code&, const auto& buffers) {
                head += beast::buffers_to_string(buffers);
                serializer.consume(beast::buffer_bytes(buffers));
            });
        }
        if (ec)
            throw beast::system_error(ec);
        return head;
    }

    // The composed answer as the bytes it would go out as.
    std::string Serialized()
    {
        std::string bytes = Head(*FAnswer) + FAnswer->body();
        FAnswer.reset();
        return bytes;
    }

    // 256 bytes that are no HTTP answer.
    static std::string GarbageBytes()
    {
        std::string bytes;
        while (bytes.size() < 256) {
            const std::uint64_t bits = soap::platform::RandomBits();
            bytes.append(reinterpret_cast<const char*>(&bits), sizeof bits);
        }
        bytes[0] = '\x01'; // never the start of a status line
        return bytes;
    }

    // Sends FRaw whole, then closes.
    void WriteRaw()
    {
        FClosing = true;
        net::async_write(FStream, net::buffer(FRaw), [self = this->shared_from_this()](const error_code& ec, std::size_t) {
            self->FRaw.clear();
            if (!ec)
                self->Close();
        });
    }

    // Sends the rest of FRaw at `rate` bytes per second: a tenth of a
    // second's bytes at a time, waiting on the connection's timer between
    // them, so that no thread waits.
    void Drip(std::size_t rate)
    {
        const std::size_t piece = std::max<std::size_t>(rate / 10, 1);
        const std::size_t n = std::min(piece, FRaw.size() - FRawSent);
        const auto pause = std::chrono::milliseconds(piece * 1000 / rate);
        Tcp().expires_after(FOptions.Limits.BodyTimeout);
        net::async_write(FStream, net::buffer(FRaw.data() + FRawSent, n),
                         [self = this->shared_from_this(), rate, pause](const error_code& ec, std::size_t sent) {
                             if (ec == beast::error::timeout)
                                 return self->LogClosed("the answer was not taken within " +
                                                        DurationText(self->FOptions.Limits.BodyTimeout));
                             if (ec)
                                 return;
                             self->FRawSent += sent;
                             if (self->FRawSent >= self->FRaw.size()) {
                                 self->FRaw.clear();
                                 return self->Sent();
                             }
                             self->Tcp().expires_never();
                             self->FDelay.expires_after(pause);
                             self->FDelay.async_wait([self, rate](const error_code& waited) {
                                 if (!waited && !self->FEnded)
                                     self->Drip(rate);
                             });
                         });
    }

    // The answer is out: the connection closes or reads the next request.
    void Sent()
    {
        FAnswer.reset();
        if (FClosing)
            return Close();
        NextRequest();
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
        FLingerEnd = Clock::now() + LingerTime;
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

    // Reads and drops what comes until the client goes or the linger time
    // is over. The time is looked at after each read too: a client sending
    // as fast as it can keeps every read from waiting, and was seen drained
    // for many seconds past the stream's timer on a busy machine.
    void Drain()
    {
        FBuffer.clear();
        Tcp().async_read_some(FBuffer.prepare(4096),
                              [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                                  if (ec)
                                      return;
                                  if (Clock::now() >= self->FLingerEnd) {
                                      error_code ignored;
                                      self->Tcp().socket().close(ignored);
                                      return;
                                  }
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
    std::string FBodyNote; // how the request's body was decoded; empty when it was not
    std::optional<TAnswerMessage> FAnswer; // the answer being written
    std::string FHead;                     // its head, as it goes out
    std::array<net::const_buffer, 2> FAnswerBuffers; // the head and the body
    std::string FRaw;          // bytes of a broken answer being written
    std::size_t FRawSent = 0;  // of FRaw, while dripping
    Clock::time_point FStarted = Clock::now();
    Clock::time_point FHeadDeadline;
    // Over TLS, until the first request's first byte: when its head is due.
    std::optional<Clock::time_point> FFirstHeadBy;
    bool FContinueSent = false;
    Clock::time_point FLingerEnd; // closing: when the draining ends
    Clock::time_point FBodyDeadline; // when the whole body is due
    bool FServing = false;
    bool FClosing = false;
    bool FHttp10KeepAlive = false;
    bool FEnded = false;
    bool FHadRequest = false;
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
    net::io_context& context = *IOs[NextIO];
    NextIO = NextIO + 1 < IOs.size() ? NextIO + 1 : 1;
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
        try {
            if (TLS)
                Serve<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), PeerName(peer));
            else
                Serve<beast::tcp_stream>(std::move(socket), PeerName(peer));
        } catch (...) {
            // No memory for the connection: it closes; the next one may fare better.
            LogDropped(PeerName(peer));
        }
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
    const std::size_t cpus = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::size_t serving = s.Options.Threads > 0 ? s.Options.Threads : std::min(cpus, MaxDefaultServingThreads);
    const std::size_t workers =
        s.Options.Workers > 0 ? s.Options.Workers : s.Options.Threads > 0 ? s.Options.Threads : cpus;
    try {
        for (std::size_t i = 0; i <= serving; ++i) {
            s.IOs.push_back(std::make_unique<net::io_context>(1));
            s.KeepRunning.push_back(net::make_work_guard(*s.IOs.back()));
        }
        s.Workers = std::make_unique<net::thread_pool>(0);
        for (std::size_t i = 0; i < workers; ++i)
            s.WorkerThreads.emplace_back([&pool = *s.Workers] { pool.attach(); });
        s.LoadTLS();
        s.Listen();
        s.AcceptPause.emplace(s.Acceptor->get_executor());
        s.Accept();
        for (const auto& io : s.IOs)
            s.IOThreads.emplace_back([&s, &io = *io] { s.Run(io); });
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
