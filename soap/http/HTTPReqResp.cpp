#include "soap/http/HTTPReqResp.h"

#include "soap/http/AuthChallenge.h"
#include "soap/http/CurlErrorTexts.h"
#include "soap/base/BaseTexts.h"
#include "soap/http/HTTPTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/MaskedURL.h"
#include "soap/base/Platform.h"
#include "soap/http/TLSSession.h"
#include "soap/base/TextCompare.h"
#include "soap/http/TraceRedaction.h"

#include <curl/curl.h>
#include <idn2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace soap {

namespace {

#if LIBCURL_VERSION_NUM >= 0x080600
constexpr CURLcode CurlTooLarge = CURLE_TOO_LARGE;
#else
constexpr CURLcode CurlTooLarge = CURLE_OUT_OF_MEMORY;
#endif

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// A header value with its line breaks turned into blanks: a SOAP action taken
// from a WSDL document must not start header lines of its own.
std::string SingleLine(std::string value)
{
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

// curl_global_init is not thread-safe; a function-local static runs it once.
void EnsureCurlGlobal()
{
    static CurlGlobal global;
}

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

std::optional<std::string> UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// The host name `host` as it goes on the wire: an internationalised name
// (müşteri.example) in its ASCII form (xn--mteri-kva70e.example), by IDNA2008
// with the UTS #46 mapping, as browsers and curl make it, the transitional
// form where the other is refused. Made here from the UTF-8 text, whatever
// the process's locale: libcurl would convert by the locale, and fail in
// the C locale in which `torvexa` runs. Nullopt when the name is no valid
// host name.
std::optional<std::string> WireHostName(const std::string& host)
{
    if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return host;
    char* ascii = nullptr;
    int result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&ascii),
                                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (result == IDN2_DISALLOWED)
        result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&ascii),
                                IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    if (result != IDN2_OK || !ascii)
        return std::nullopt;
    std::string wire(ascii);
    idn2_free(ascii);
    return wire;
}

// The boundary parameter is taken as the text after the first "boundary="
// up to the next ';', quotes stripped; deliberately not a full MIME
// parameter parser, so that a response is split exactly where the service's
// other clients split it.
std::string BoundaryOf(std::string_view contentType)
{
    if (!StartsWithIgnoringCase(contentType, "multipart/related"))
        return {};
    constexpr std::string_view key = "boundary=";
    const auto at = contentType.find(key);
    if (at == std::string_view::npos)
        return {};
    auto value = contentType.substr(at + key.size());
    value = value.substr(0, value.find(';'));
    if (value.starts_with('"'))
        value.remove_prefix(1);
    if (value.ends_with('"'))
        value.remove_suffix(1);
    return std::string(value);
}

// Overwrites every byte the string's buffer holds (its capacity, so that a
// shorter value that replaced a longer one leaves nothing behind), then
// frees it. A secret is copied into its place first and the source wiped
// after, as moving a short string would leave its bytes in the source.
void Wipe(std::string& secret)
{
    platform::SecureZero(secret.data(), secret.capacity());
    secret.clear();
    secret.shrink_to_fit();
}

// False when the authority after "scheme://" is empty ("http://",
// "http:///soap"), which libcurl would read as a host named by the path.
bool HasAuthorityHost(std::string_view url)
{
    const auto sep = url.find("://");
    if (sep == std::string_view::npos)
        return true; // the parser judges text without "//"
    const auto rest = url.substr(sep + 3);
    return !rest.empty() && rest.find_first_of("/?#") != 0;
}

// How long a transfer moves no byte libcurl counts before the bytes received
// on its socket are looked at (OnProgress).
constexpr std::chrono::milliseconds QuietBeforeSocketCount{100};

// How often a transfer with a size limit looks at the bytes its socket
// received (OnProgress).
constexpr std::chrono::milliseconds WireCheckInterval{100};

// The most bytes a response with a body limit of `limit` may take on the
// wire, its head and the framing of a chunked body (sizes, extensions,
// trailers) included: twice the limit and 1 MiB. libcurl counts body bytes
// only, so that endless chunk extensions would never meet the limit.
constexpr std::uint64_t WireBound(std::uint64_t limit)
{
    constexpr std::uint64_t slack = std::uint64_t{1} << 20;
    return limit > (UINT64_MAX - slack) / 2 ? UINT64_MAX : 2 * limit + slack;
}

// What the header callback learned about the response being received.
struct ResponseHead {
    int Status = 0;
    std::string Reason;
    std::optional<std::string> ContentType;
    unsigned long ServerSchemes = 0; // offered by WWW-Authenticate
    unsigned long ProxySchemes = 0;  // offered by Proxy-Authenticate
    bool Complete = false;           // a final (non-1xx) head was received up to its blank line
    bool Chunked = false;            // its body comes in the chunked transfer coding
    std::size_t Size = 0;            // bytes of its complete lines
    // When its status line came; empty once its blank line came.
    std::optional<std::chrono::steady_clock::time_point> Started;
};

} // namespace

struct THTTPReqResp::Impl {
    // The URL as set, as shown in messages, and as handed to libcurl (without
    // user information, which is never used for the connection).
    std::string URL, ShownURL, RequestURL;
    std::string Scheme, Host, Path;
    std::uint16_t Port = 0;

    // The connection: libcurl keeps it alive inside the easy handle between
    // transfers, so the handle's life is the connection's life.
    CURL* Curl = nullptr;
    // Credentials answering a challenge, kept only while the connection is
    // open, with the schemes the challenge offered. libcurl keeps copies of
    // its own while the handle lives, which it frees without wiping.
    std::string UserName, Password, ProxyUserName, ProxyPassword;
    bool HasCredentials = false, HasProxyCredentials = false;
    unsigned long ServerSchemes = 0, ProxySchemes = 0;
    // The given credentials were tried once on this connection.
    bool TriedServerCredentials = false, TriedProxyCredentials = false;

    std::string ContentType, Boundary;
    THTTPCallFacts Facts;
    // The abort the sockets of the connection are registered with.
    std::shared_ptr<TCallAbort> Aborter;

    // Per call.
    std::optional<std::chrono::steady_clock::time_point> Deadline;
    std::chrono::steady_clock::time_point CallStart;
    // Per transfer.
    ResponseHead Head;
    std::string Body;
    const std::string* Upload = nullptr;
    std::size_t UploadOffset = 0;
    SlistPtr Headers;
    std::chrono::steady_clock::duration IdleLimit{};
    std::chrono::steady_clock::time_point LastActivity;
    curl_off_t SeenDown = 0, SeenUp = 0;
    std::uint64_t SeenOnSocket = 0;
    // The heads of interim (1xx) responses of this transfer, counted
    // against the head's limit with the final one's.
    std::size_t InterimHeadSize = 0;
    // What the socket had received when this transfer began with it (0 for
    // a socket made during the transfer), for WireBound.
    std::uint64_t WireBase = 0;
    std::chrono::steady_clock::time_point LastWireCheck;
    // The socket of the connection, as libcurl made it (it is not told
    // during a transfer otherwise).
    curl_socket_t Socket = CURL_SOCKET_BAD;
    // The owner's SocketClosing (the owner neither moves nor is copied).
    const std::function<void(std::intptr_t)>* Closing = nullptr;
    bool TimedOut = false, TooLarge = false, HeadTooLarge = false, HeadTimedOut = false;
    std::uint64_t SizeLimit = 0;
    // The trace of this transfer: the transport's sink behind a redaction
    // holding the secrets the transfer may show.
    THTTPTrace* Trace = nullptr;
    std::unique_ptr<TRedactedTrace> Redaction;
    char CurlMessage[CURL_ERROR_SIZE] = {};

    ~Impl() { Close(); }

    void Close()
    {
        if (Curl) {
            curl_easy_cleanup(Curl);
            Curl = nullptr;
        }
        Socket = CURL_SOCKET_BAD;
        Headers.reset();
        Wipe(UserName);
        Wipe(Password);
        Wipe(ProxyUserName);
        Wipe(ProxyPassword);
        HasCredentials = HasProxyCredentials = false;
        ServerSchemes = ProxySchemes = 0;
        TriedServerCredentials = TriedProxyCredentials = false;
        Trace = nullptr;
        Redaction.reset();
    }

    ESOAPHTTPException TransportError(const THTTPReqResp& t, std::string_view first, CURLcode code) const
    {
        const std::string action = t.SoapAction.empty() ? std::string("\"\"") : t.SoapAction;
        return ESOAPHTTPException(Format(texts::TransportError, {first, ShownURL, action}),
                                  static_cast<std::int32_t>(code));
    }

    ESOAPHTTPException TransportError(const THTTPReqResp& t, CURLcode code) const
    {
        return TransportError(t, CurlErrorText(code), code);
    }

    // The error for a failed transfer, naming the limit that ended it or the
    // cause of a failed certificate verification where one is known.
    ESOAPHTTPException FailureError(const THTTPReqResp& t, CURLcode code) const
    {
        // libcurl ends a header line longer than its limit as out of memory
        // (too large from 8.6 on).
        if (HeadTooLarge || (!Head.Complete && (code == CURLE_OUT_OF_MEMORY || code == CurlTooLarge)))
            return TransportError(t, Format(texts::ResponseHeadTooLarge, {std::int64_t{MaxResponseHeadSize}}),
                                  CURLE_FILESIZE_EXCEEDED);
        if (TooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return TransportError(t, Format(texts::ResponseTooLarge, {static_cast<std::int64_t>(SizeLimit)}),
                                  CURLE_FILESIZE_EXCEEDED);
        if (code == CURLE_OPERATION_TIMEDOUT && HeadTimedOut)
            return TransportError(
                t, Format(texts::ResponseHeadTimeLimit, {std::int64_t{ResponseHeadTimeLimit.count()}}), code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            const auto now = std::chrono::steady_clock::now();
            if (TimedOut)
                return TransportError(t, Format(texts::IdleTimeLimit, {std::int64_t{t.ReceiveTimeout.count()}}),
                                      code);
            // A kept-alive connection taken again has no connect time of
            // this transfer; that the request went out shows it connected.
            curl_off_t connected = 0, requestStarted = 0;
            curl_easy_getinfo(Curl, CURLINFO_CONNECT_TIME_T, &connected);
            curl_easy_getinfo(Curl, CURLINFO_PRETRANSFER_TIME_T, &requestStarted);
            if (connected == 0 && requestStarted == 0 && t.ConnectTimeout.count() > 0 &&
                (!Deadline || now < *Deadline))
                return TransportError(t, Format(texts::ConnectTimeLimit, {std::int64_t{t.ConnectTimeout.count()}}),
                                      code);
            if (Deadline)
                return TransportError(t, Format(texts::CallTimeLimit, {std::int64_t{t.MaxTime.count()}}), code);
        }
        if (code == CURLE_PEER_FAILED_VERIFICATION) {
            long verifyResult = 0;
            curl_easy_getinfo(Curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            if (const char* cause = CertificateCause(verifyResult, CurlMessage))
                return TransportError(t, Format(texts::CertificateNotVerified, {cause}), code);
        }
        return TransportError(t, code);
    }

    void Open(const THTTPReqResp& t)
    {
        if (Curl)
            return;
        Curl = curl_easy_init();
        if (!Curl)
            throw TransportError(t, CURLE_FAILED_INIT);
    }

    // The forms of every password this transport knows, as a server may
    // echo them (see AddSecretForms).
    std::vector<std::string> Secrets(const THTTPReqResp& t) const
    {
        std::vector<std::string> secrets;
        AddSecretForms(secrets, UserName, Password);
        AddSecretForms(secrets, ProxyUserName, ProxyPassword);
        for (const auto* given : {&t.ServerCredentials, &t.ProxyCredentials})
            if (*given)
                AddSecretForms(secrets, (*given)->UserName, (*given)->Password);
        for (const std::string* url : std::initializer_list<const std::string*>{&URL, &t.Proxy}) {
            TURLUserInfo info = URLUserInfo(*url);
            AddSecretForms(secrets, info.User, info.Password);
            Wipe(info.Password);
        }
        return secrets;
    }

    // Server text for an error message, without the secrets of this transport.
    std::string WithoutSecrets(const THTTPReqResp& t, std::string_view text) const
    {
        std::vector<std::string> secrets = Secrets(t);
        const std::string out = Redacted(text, std::vector<std::string_view>(secrets.begin(), secrets.end()));
        for (std::string& secret : secrets)
            Wipe(secret);
        return out;
    }

    // A note of the transport's own.
    void Note(std::string_view text) const
    {
        if (Trace)
            Trace->Record(THTTPTraceKind::Note, text);
    }

    void Prepare(const THTTPReqResp& t, const std::string* request);
    bool AnswerChallenge(const THTTPReqResp& t, bool proxy);
    // One call: Begin opens the connection and prepares the first transfer;
    // after each transfer Judge either takes the response (true) or, for an
    // answered challenge, wants another transfer prepared by Round (false).
    void Begin(const THTTPReqResp& t, const std::string* request);
    void Round(const THTTPReqResp& t, const std::string* request);
    bool Judge(const THTTPReqResp& t, CURLcode code, std::string& response);
    void Exchange(const THTTPReqResp& t, const std::string* request, std::string& response);
    // `status`: the status of the answer to the request, or of the proxy's
    // refusal of the tunnel; 0 when neither came.
    void RecordFacts(const THTTPReqResp& t, int status);

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int OnSeek(void* self, curl_off_t offset, int origin);
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnSocketClosing(void* self, curl_socket_t socket);
    static int OnDebug(CURL* curl, curl_infotype type, char* data, std::size_t size, void* self);
};

std::size_t THTTPReqResp::Impl::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    impl.LastActivity = std::chrono::steady_clock::now();
    const bool statusLine = line.starts_with("HTTP/");
    if (statusLine && impl.Head.Status >= 100 && impl.Head.Status < 200)
        impl.InterimHeadSize += impl.Head.Size;
    // Returning less than given ends the transfer.
    if (impl.InterimHeadSize + (statusLine ? 0 : impl.Head.Size) + length > MaxResponseHeadSize) {
        impl.HeadTooLarge = true;
        return 0;
    }
    // The trailer fields of a chunked body, which the trace shows with the
    // body it takes without framing.
    if (!statusLine && impl.Head.Complete && impl.Head.Chunked && impl.Trace && !TrimBlanks(line).empty())
        impl.Trace->Record(THTTPTraceKind::HeadReceived, line);
    if (statusLine) {
        // A new response starts: an interim 1xx, an authentication round the
        // library answers by itself, or the final one.
        impl.Head = {};
        impl.Head.Started = impl.LastActivity;
        impl.Body.clear();
        auto rest = line.substr(std::min(line.find(' '), line.size()));
        rest = TrimBlanks(rest);
        int status = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
        if (ec == std::errc())
            impl.Head.Status = status;
        impl.Head.Reason = std::string(TrimBlanks(rest.substr(static_cast<std::size_t>(end - rest.data()))));
        // The connection is up and, for HTTPS, its TLS session is readable
        // only now, during the transfer.
        if (impl.Scheme == "https")
            impl.Facts.TLS = TLSFactsOf(impl.Curl);
    } else if (TrimBlanks(line).empty()) {
        impl.Head.Started.reset();
        if (impl.Head.Status >= 200)
            impl.Head.Complete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!impl.Head.ContentType && SameTextIgnoringCase(name, "Content-Type"))
            impl.Head.ContentType = std::string(value);
        else if (SameTextIgnoringCase(name, "Transfer-Encoding"))
            impl.Head.Chunked = SameTextIgnoringCase(TrimBlanks(value.substr(value.rfind(',') + 1)), "chunked");
        else if (SameTextIgnoringCase(name, "WWW-Authenticate"))
            impl.Head.ServerSchemes |= CurlAuthSchemes(value);
        else if (SameTextIgnoringCase(name, "Proxy-Authenticate"))
            impl.Head.ProxySchemes |= CurlAuthSchemes(value);
    }
    impl.Head.Size += length;
    return length;
}

std::size_t THTTPReqResp::Impl::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    const std::size_t length = size * count;
    // Returning less than given ends the transfer; the connection is then
    // closed with the failed call.
    if (impl.SizeLimit > 0 && impl.Body.size() + length > impl.SizeLimit) {
        impl.TooLarge = true;
        return 0;
    }
    // A chunked body is traced as decoded (OnDebug leaves its raw bytes
    // out), so that a secret split by a chunk's size line is still masked.
    if (impl.Trace && impl.Head.Chunked) {
        if (impl.Body.empty())
            impl.Trace->Record(THTTPTraceKind::Note, "The body below is shown without its chunked framing\n");
        impl.Trace->Record(THTTPTraceKind::BodyReceived, std::string_view(data, length));
    }
    // A body of announced length is held in one buffer of that size;
    // doubling stops at the limit.
    if (impl.Body.empty()) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(impl.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && (impl.SizeLimit == 0 || static_cast<std::uint64_t>(announced) <= impl.SizeLimit))
            impl.Body.reserve(static_cast<std::size_t>(announced));
    }
    const std::size_t needed = impl.Body.size() + length;
    if (needed > impl.Body.capacity() && impl.SizeLimit > 0)
        impl.Body.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(2 * impl.Body.capacity(), needed), impl.SizeLimit)));
    impl.Body.append(data, length);
    return length;
}

std::size_t THTTPReqResp::Impl::OnRead(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    const std::size_t left = impl.Upload->size() - impl.UploadOffset;
    const std::size_t piece = std::min({size * count, MaxSinglePostSize, left});
    std::memcpy(buffer, impl.Upload->data() + impl.UploadOffset, piece);
    impl.UploadOffset += piece;
    return piece;
}

// libcurl's own low-speed limit averages over several seconds; this ends a
// transfer when no byte has moved in either direction for the whole limit.
int THTTPReqResp::Impl::OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto& impl = *static_cast<Impl*>(self);
    if (impl.Aborter && impl.Aborter->Aborted()) {
        // A transfer aborted during a name lookup would otherwise wait for
        // the system's resolver, however long it takes: the window's close
        // waited up to a minute and a half. The lookup's thread is left to
        // end by itself and free what it holds. Only for an abort, which the
        // program's end follows: a run of many calls that time out in their
        // lookups would leave a thread for each.
        curl_easy_setopt(impl.Curl, CURLOPT_QUICK_EXIT, 1L);
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (impl.SizeLimit > 0 && now - impl.LastWireCheck >= WireCheckInterval) {
        impl.LastWireCheck = now;
        const std::uint64_t wire = platform::SocketBytesReceived(impl.Socket);
        if (wire > impl.WireBase && wire - impl.WireBase > WireBound(impl.SizeLimit)) {
            impl.TooLarge = true;
            return 1;
        }
    }
    if (impl.Head.Started && now - *impl.Head.Started >= ResponseHeadTimeLimit) {
        impl.HeadTimedOut = true;
        return 1;
    }
    if (dlnow != impl.SeenDown || ulnow != impl.SeenUp) {
        impl.SeenDown = dlnow;
        impl.SeenUp = ulnow;
        impl.LastActivity = now;
        return 0;
    }
    // libcurl counts body bytes only; the bytes of a head line still
    // arriving show on the socket. The system is asked only once the
    // transfer has been quiet for a moment: libcurl calls this many times
    // during a short call, and the question costs more than the call.
    if (now - impl.LastActivity >= QuietBeforeSocketCount) {
        const std::uint64_t onSocket = platform::SocketBytesReceived(impl.Socket);
        if (onSocket != impl.SeenOnSocket) {
            impl.SeenOnSocket = onSocket;
            impl.LastActivity = now;
            return 0;
        }
    }
    if (impl.IdleLimit.count() > 0 && now - impl.LastActivity >= impl.IdleLimit) {
        impl.TimedOut = true;
        return 1;
    }
    return 0;
}

// The socket is kept for the idle limit's count of bytes arriving; once the
// call is aborted, a new connection fails before it connects.
int THTTPReqResp::Impl::OnSocketOpened(void* self, curl_socket_t socket, curlsocktype)
{
    auto& impl = *static_cast<Impl*>(self);
    impl.Socket = socket;
    // A socket made now received nothing before this transfer.
    impl.WireBase = 0;
    if (impl.Aborter && !impl.Aborter->Register(socket))
        return CURL_SOCKOPT_ERROR;
    return CURL_SOCKOPT_OK;
}

int THTTPReqResp::Impl::OnSocketClosing(void* self, curl_socket_t socket)
{
    auto& impl = *static_cast<Impl*>(self);
    if (impl.Socket == socket)
        impl.Socket = CURL_SOCKET_BAD;
    if (impl.Aborter)
        impl.Aborter->Unregister(socket);
    if (impl.Closing && *impl.Closing)
        (*impl.Closing)(socket);
    return platform::CloseSocket(socket) == 0 ? 0 : 1;
}

// libcurl rewinds the body when it has to send the request again (an
// authentication round).
int THTTPReqResp::Impl::OnSeek(void* self, curl_off_t offset, int origin)
{
    auto& impl = *static_cast<Impl*>(self);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > impl.Upload->size())
        return CURL_SEEKFUNC_CANTSEEK;
    impl.UploadOffset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// The trace: libcurl's notes and the heads with their secrets replaced,
// bodies as they are; the encrypted bytes of TLS are left out.
int THTTPReqResp::Impl::OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    const std::string_view text(data, size);
    switch (type) {
    case CURLINFO_TEXT:
        impl.Trace->Record(THTTPTraceKind::Note, text);
        break;
    case CURLINFO_HEADER_OUT:
        impl.Trace->Record(THTTPTraceKind::HeadSent, text);
        break;
    case CURLINFO_HEADER_IN:
        impl.Trace->Record(THTTPTraceKind::HeadReceived, text);
        break;
    case CURLINFO_DATA_OUT:
        impl.Trace->Record(THTTPTraceKind::BodySent, text);
        break;
    case CURLINFO_DATA_IN:
        if (!impl.Head.Chunked)
            impl.Trace->Record(THTTPTraceKind::BodyReceived, text);
        break;
    default:
        break;
    }
    return 0;
}

void THTTPReqResp::Impl::Prepare(const THTTPReqResp& t, const std::string* request)
{
    // The reset keeps the live connection and the TLS session; every option
    // of this transfer is set again from scratch.
    curl_easy_reset(Curl);
    Head = {};
    Body.clear();
    Headers.reset();
    Facts = {};

    curl_easy_setopt(Curl, CURLOPT_URL, RequestURL.c_str());
    CurlMessage[0] = '\0';
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, CurlMessage);
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl would negotiate HTTP/2 over TLS by default.
    curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The synchronous resolver's time-out would otherwise use SIGALRM,
    // which is unsafe in a program with other threads.
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    // Set by an abort only (OnProgress), for the transfer it ends.
    curl_easy_setopt(Curl, CURLOPT_QUICK_EXIT, 0L);
    if (!t.Agent.empty())
        curl_easy_setopt(Curl, CURLOPT_USERAGENT, t.Agent.c_str());
    // libcurl reads zero as its own default of 300 s; a century stands for
    // no limit.
    constexpr long Century = 100L * 365 * 24 * 3600;
    curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT,
                     t.ConnectTimeout.count() > 0 ? static_cast<long>(t.ConnectTimeout.count()) : Century);
    if (Deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*Deadline -
                                                                                std::chrono::steady_clock::now());
        curl_easy_setopt(Curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    }
    SizeLimit = t.MaxResponseSize;
    TooLarge = HeadTooLarge = HeadTimedOut = false;
    if (SizeLimit > 0)
        curl_easy_setopt(Curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(SizeLimit));
    IdleLimit = t.ReceiveTimeout;
    LastActivity = std::chrono::steady_clock::now();
    SeenDown = SeenUp = 0;
    SeenOnSocket = 0;
    InterimHeadSize = 0;
    WireBase = platform::SocketBytesReceived(Socket);
    LastWireCheck = LastActivity;
    TimedOut = false;
    // The idle limit, the head's time limit and the abort.
    curl_easy_setopt(Curl, CURLOPT_SOCKOPTFUNCTION, &Impl::OnSocketOpened);
    curl_easy_setopt(Curl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(Curl, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnSocketClosing);
    curl_easy_setopt(Curl, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.CAFile.empty()) {
        curl_easy_setopt(Curl, CURLOPT_CAINFO, t.CAFile.c_str());
        curl_easy_setopt(Curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    if (!t.Proxy.empty())
        curl_easy_setopt(Curl, CURLOPT_PROXY, t.Proxy.c_str());
    if (t.NoProxy)
        curl_easy_setopt(Curl, CURLOPT_NOPROXY, t.NoProxy->c_str());
    if (HasCredentials) {
        curl_easy_setopt(Curl, CURLOPT_HTTPAUTH, ServerSchemes);
        curl_easy_setopt(Curl, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(Curl, CURLOPT_PASSWORD, Password.c_str());
    }
    if (HasProxyCredentials) {
        curl_easy_setopt(Curl, CURLOPT_PROXYAUTH, ProxySchemes);
        curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, ProxyUserName.c_str());
        curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
    curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(Curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, this);

    Trace = nullptr;
    Redaction.reset();
    if (t.Trace) {
        Redaction = std::make_unique<TRedactedTrace>(*t.Trace, Secrets(t));
        Trace = Redaction.get();
        curl_easy_setopt(Curl, CURLOPT_DEBUGFUNCTION, &Impl::OnDebug);
        curl_easy_setopt(Curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(Curl, CURLOPT_VERBOSE, 1L);
        if (!t.Proxy.empty())
            Note("Proxy: " + MaskedURL(t.Proxy));
    }

    if (!request) {
        curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
        return;
    }

    // Empty values remove libcurl's own Accept and Expect: 100-continue.
    curl_slist* list = nullptr;
    for (const std::string& line : {"SOAPAction: \"" + SingleLine(t.SoapAction) + "\"",
                                    Format("Content-Type: %s", {"text/xml; charset=utf-8"}),
                                    std::string("Accept:"), std::string("Expect:")}) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw TransportError(t, CURLE_OUT_OF_MEMORY);
        }
        list = grown;
    }
    Headers.reset(list);
    curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(Curl, CURLOPT_POST, 1L);
    // The length is always announced, so libcurl never falls back to a
    // chunked transfer.
    curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->size()));
    Upload = request;
    UploadOffset = 0;
    if (request->size() <= MaxSinglePostSize) {
        curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, request->data());
    } else {
        curl_easy_setopt(Curl, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(MaxSinglePostSize));
        curl_easy_setopt(Curl, CURLOPT_READFUNCTION, &Impl::OnRead);
        curl_easy_setopt(Curl, CURLOPT_READDATA, this);
        curl_easy_setopt(Curl, CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
        curl_easy_setopt(Curl, CURLOPT_SEEKDATA, this);
    }
}

// Given credentials answer the first challenge; after them (or without
// them) the prompt is asked. Returns false when nobody can answer, so that
// the status is reported.
bool THTTPReqResp::Impl::AnswerChallenge(const THTTPReqResp& t, bool proxy)
{
    const unsigned long offered = proxy ? Head.ProxySchemes : Head.ServerSchemes;
    if (offered == 0)
        return false;
    std::optional<TCredentials> answer;
    const std::optional<TCredentials>& given = proxy ? t.ProxyCredentials : t.ServerCredentials;
    bool& tried = proxy ? TriedProxyCredentials : TriedServerCredentials;
    if (given && !tried) {
        tried = true;
        answer.emplace();
        answer->UserName.assign(given->UserName);
        answer->Password.assign(given->Password);
    } else if (given) {
        return false;
    } else {
        const TCredentialPrompt prompt = t.CredentialPrompt ? t.CredentialPrompt : DefaultCredentialPrompt();
        if (!prompt)
            return false;
        // The time the user takes to answer does not count against the
        // call's time limit.
        const auto asked = std::chrono::steady_clock::now();
        answer = prompt(TCredentialRequest{ShownURL, proxy});
        if (Deadline)
            *Deadline += std::chrono::steady_clock::now() - asked;
        if (!answer)
            throw EAbort();
    }
    std::string& user = proxy ? ProxyUserName : UserName;
    std::string& password = proxy ? ProxyPassword : Password;
    Wipe(user);
    Wipe(password);
    user.assign(answer->UserName);
    password.assign(answer->Password);
    Wipe(answer->UserName);
    Wipe(answer->Password);
    (proxy ? HasProxyCredentials : HasCredentials) = true;
    (proxy ? ProxySchemes : ServerSchemes) = offered;
    return true;
}

void THTTPReqResp::Impl::RecordFacts(const THTTPReqResp& t, int status)
{
    Facts.Status = status;
    Facts.Proxy = t.Proxy.empty() ? std::string() : MaskedURL(t.Proxy);
    char* ip = nullptr;
    if (curl_easy_getinfo(Curl, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip)
        Facts.RemoteIP = ip;
    const std::pair<CURLINFO, std::int64_t*> times[] = {
        {CURLINFO_NAMELOOKUP_TIME_T, &Facts.Times.NameLookup}, {CURLINFO_CONNECT_TIME_T, &Facts.Times.Connect},
        {CURLINFO_APPCONNECT_TIME_T, &Facts.Times.TLS},        {CURLINFO_STARTTRANSFER_TIME_T, &Facts.Times.FirstByte},
        {CURLINFO_TOTAL_TIME_T, &Facts.Times.Total}};
    for (const auto& [info, field] : times) {
        curl_off_t value = 0;
        curl_easy_getinfo(Curl, info, &value);
        *field = value;
    }
    if (!Trace)
        return;
    const auto ms = [](std::int64_t us) { return std::to_string(us / 1000) + "." + std::to_string(us % 1000 / 100); };
    if (!Facts.TLS.Protocol.empty()) {
        Note("TLS: " + Facts.TLS.Protocol + ", cipher " + Facts.TLS.Cipher);
        Note("Server certificate: subject " + Facts.TLS.Subject + "; issuer " + Facts.TLS.Issuer + "; valid from " +
             Facts.TLS.NotBefore + " to " + Facts.TLS.NotAfter);
    }
    const std::string tls = Facts.Times.TLS > 0 ? ", TLS " + ms(Facts.Times.TLS) : std::string();
    Note("Times (ms from start): name lookup " + ms(Facts.Times.NameLookup) + ", connect " +
         ms(Facts.Times.Connect) + tls + ", first byte " + ms(Facts.Times.FirstByte) + ", total " +
         ms(Facts.Times.Total));
    Trace->EndOfRequest();
}

void THTTPReqResp::Impl::Begin(const THTTPReqResp& t, const std::string* request)
{
    ContentType.clear();
    Boundary.clear();
    CallStart = std::chrono::steady_clock::now();
    Deadline.reset();
    if (t.MaxTime.count() > 0)
        Deadline = CallStart + t.MaxTime;
    // A connection's sockets stay registered with the abort they were
    // opened under; another abort gets a connection of its own.
    if (Aborter != t.Abort) {
        Close();
        Aborter = t.Abort;
    }
    Open(t);
    Round(t, request);
}

void THTTPReqResp::Impl::Round(const THTTPReqResp& t, const std::string* request)
{
    if (Aborter && Aborter->Aborted())
        throw EAbort();
    if (Deadline && std::chrono::steady_clock::now() >= *Deadline)
        throw FailureError(t, CURLE_OPERATION_TIMEDOUT);
    Prepare(t, request);
}

bool THTTPReqResp::Impl::Judge(const THTTPReqResp& t, CURLcode code, std::string& response)
{
    if (code == CURLE_ABORTED_BY_CALLBACK && (TimedOut || HeadTimedOut))
        code = CURLE_OPERATION_TIMEDOUT;
    // Through a proxy, HTTPS starts with a CONNECT whose answer passes
    // the header callback too: a tunnel refused (407 a challenge, 502 and
    // the like the proxy's failure) is reported by its status, and a head
    // of the tunnel alone (the request itself got no answer) is no response.
    long responseCode = 0, connectCode = 0;
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_getinfo(Curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    const bool tunnelRefused = responseCode == 0 && connectCode >= 300 && Head.Complete && Head.Status == connectCode;
    const bool answered = Head.Complete && (responseCode != 0 || tunnelRefused);
    RecordFacts(t, answered ? Head.Status : 0);
    if (Aborter && Aborter->Aborted())
        throw EAbort();
    if (!tunnelRefused && (!Head.Complete || (code != CURLE_OK && responseCode == 0)))
        throw FailureError(t, code == CURLE_OK ? CURLE_GOT_NOTHING : code);
    // A challenge that libcurl could not answer itself: answer it with
    // the schemes it offered and send the same request again.
    if ((Head.Status == 401 || Head.Status == 407) && AnswerChallenge(t, Head.Status == 407))
        return false;
    // The response head is judged before a failure while reading the body,
    // as the head arrived first. A refused tunnel ends the call with the
    // proxy's status, 500 too: it carries no SOAP fault of the service.
    if (tunnelRefused || (Head.Status >= 300 && Head.Status != 500))
        throw ESOAPHTTPException(
            Format(texts::StatusError, {WithoutSecrets(t, Head.Reason), std::int64_t{Head.Status}, ShownURL}),
                                 Head.Status);
    // There is no libcurl code for an unusable head; the "weird server reply"
    // code describes it best.
    if (!Head.ContentType || Head.ContentType->size() > MaxContentTypeLength)
        throw TransportError(t, CURLE_WEIRD_SERVER_REPLY);
    ContentType = *Head.ContentType;
    Boundary = BoundaryOf(ContentType);
    if (code != CURLE_OK)
        throw FailureError(t, code);
    // An empty response takes the body's buffer instead of a copy.
    if (response.empty())
        response.swap(Body);
    else
        response.append(Body);
    Body.clear();
    return true;
}

void THTTPReqResp::Impl::Exchange(const THTTPReqResp& t, const std::string* request, std::string& response)
{
    Begin(t, request);
    while (!Judge(t, curl_easy_perform(Curl), response))
        Round(t, request);
}

THTTPReqResp::THTTPReqResp() : FImpl(std::make_unique<Impl>())
{
    EnsureCurlGlobal();
    FImpl->Closing = &SocketClosing;
}

THTTPReqResp::~THTTPReqResp() = default;

void THTTPReqResp::SetURL(std::string_view url)
{
    Impl& impl = *FImpl;
    if (url.empty()) {
        impl.Close();
        impl.URL.clear();
        impl.ShownURL.clear();
        impl.RequestURL.clear();
        impl.Scheme.clear();
        impl.Host.clear();
        impl.Path.clear();
        impl.Port = 0;
        return;
    }

    const auto invalid = [&] { return ESOAPHTTPException(Format(texts::InvalidURL, {MaskedURL(url)}), 0); };
    // libcurl reads "http:///soap" as host "soap"; a URL names its host
    // right after "//".
    if (!HasAuthorityHost(url))
        throw invalid();
    CurlUrlPtr parsed(curl_url());
    if (!parsed)
        throw invalid();
    const std::string text(url);
    if (text.find('\0') != std::string::npos ||
        curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw invalid();
    const auto scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https"))
        throw invalid();
    const auto host = UrlPart(parsed.get(), CURLUPART_HOST);
    const auto port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto path = UrlPart(parsed.get(), CURLUPART_PATH);
    unsigned portNumber = 0;
    if (!host || host->empty() || !port || !path ||
        std::from_chars(port->data(), port->data() + port->size(), portNumber).ec != std::errc() ||
        portNumber > 0xFFFF)
        throw invalid();
    const std::optional<std::string> wireHost = WireHostName(*host);
    if (!wireHost || (*wireHost != *host && curl_url_set(parsed.get(), CURLUPART_HOST, wireHost->c_str(), 0) != CURLUE_OK))
        throw invalid();
    curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
    const auto request = UrlPart(parsed.get(), CURLUPART_URL);
    if (!request)
        throw invalid();

    impl.Close();
    impl.URL = text;
    impl.ShownURL = MaskedURL(text);
    impl.RequestURL = *request;
    impl.Scheme = *scheme;
    impl.Host = *wireHost;
    impl.Port = static_cast<std::uint16_t>(portNumber);
    impl.Path = *path;
}

const std::string& THTTPReqResp::URL() const { return FImpl->URL; }
const std::string& THTTPReqResp::Scheme() const { return FImpl->Scheme; }
const std::string& THTTPReqResp::Host() const { return FImpl->Host; }
std::uint16_t THTTPReqResp::Port() const { return FImpl->Port; }
const std::string& THTTPReqResp::Path() const { return FImpl->Path; }
const std::string& THTTPReqResp::ContentType() const { return FImpl->ContentType; }
const std::string& THTTPReqResp::MimeBoundary() const { return FImpl->Boundary; }
const THTTPCallFacts& THTTPReqResp::LastCall() const { return FImpl->Facts; }

void THTTPReqResp::CopySettings(const THTTPReqResp& other)
{
    Agent = other.Agent;
    ConnectTimeout = other.ConnectTimeout;
    ReceiveTimeout = other.ReceiveTimeout;
    MaxTime = other.MaxTime;
    MaxResponseSize = other.MaxResponseSize;
    CAFile = other.CAFile;
    CredentialPrompt = other.CredentialPrompt;
    ServerCredentials = other.ServerCredentials;
    ProxyCredentials = other.ProxyCredentials;
    Proxy = other.Proxy;
    NoProxy = other.NoProxy;
    Trace = other.Trace;
    Abort = other.Abort;
}

void THTTPReqResp::Execute(const std::string& request, std::string& response)
{
    try {
        FImpl->Exchange(*this, &request, response);
        JudgeContentType();
    } catch (...) {
        FImpl->Close();
        throw;
    }
}

void THTTPReqResp::JudgeContentType() const
{
    const std::string& type = FImpl->ContentType;
    if (SameTextIgnoringCase(type, "text/plain") || SameTextIgnoringCase(type, "text/html"))
        throw ESOAPHTTPException(Format(texts::InvalidContentType, {type}), 0);
}

void* THTTPReqResp::StartTransfer(const std::string& request)
{
    try {
        FImpl->Begin(*this, &request);
        return FImpl->Curl;
    } catch (...) {
        FImpl->Close();
        throw;
    }
}

bool THTTPReqResp::EndTransfer(int result, std::string& response)
{
    try {
        if (!FImpl->Judge(*this, static_cast<CURLcode>(result), response)) {
            FImpl->Round(*this, FImpl->Upload);
            return false;
        }
        JudgeContentType();
        return true;
    } catch (...) {
        FImpl->Close();
        throw;
    }
}

void THTTPReqResp::Get(std::string& response)
{
    if (FImpl->URL.empty()) {
        FImpl->Close();
        throw ESOAPHTTPException(texts::NoURLForGet, 0);
    }
    try {
        FImpl->Exchange(*this, nullptr, response);
    } catch (...) {
        FImpl->Close();
        throw;
    }
    FImpl->Close();
}

} // namespace soap
