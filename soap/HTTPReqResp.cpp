#include "soap/HTTPReqResp.h"

#include "soap/CurlErrorTexts.h"
#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/Format.h"
#include "soap/InvRegistry.h"
#include "soap/MaskedURL.h"
#include "soap/TextCompare.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace soap {

namespace {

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

void Wipe(std::string& secret)
{
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
    secret.shrink_to_fit();
}

// What the header callback learned about the response being received.
struct ResponseHead {
    int Status = 0;
    std::string Reason;
    std::optional<std::string> ContentType;
    bool Complete = false; // a final (non-1xx) head was received up to its blank line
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
    // Credentials from the prompt, kept only while the connection is open.
    std::string UserName, Password, ProxyUserName, ProxyPassword;
    bool HasCredentials = false, HasProxyCredentials = false;

    std::string ContentType, Boundary;

    // Per transfer.
    ResponseHead Head;
    std::string Body;
    const std::string* Upload = nullptr;
    std::size_t UploadOffset = 0;
    SlistPtr Headers;
    std::chrono::steady_clock::duration IdleLimit{};
    std::chrono::steady_clock::time_point LastActivity;
    curl_off_t SeenDown = 0, SeenUp = 0;
    bool TimedOut = false;

    ~Impl() { Close(); }

    void Close()
    {
        if (Curl) {
            curl_easy_cleanup(Curl);
            Curl = nullptr;
        }
        Headers.reset();
        Wipe(UserName);
        Wipe(Password);
        Wipe(ProxyUserName);
        Wipe(ProxyPassword);
        HasCredentials = HasProxyCredentials = false;
    }

    ESOAPHTTPException TransportError(const THTTPReqResp& t, CURLcode code) const
    {
        const std::string action = t.SoapAction.empty() ? std::string("\"\"") : t.SoapAction;
        return ESOAPHTTPException(Format(texts::TransportError, {CurlErrorText(code), ShownURL, action}),
                                  static_cast<std::int32_t>(code));
    }

    void Open(const THTTPReqResp& t)
    {
        if (Curl)
            return;
        Curl = curl_easy_init();
        if (!Curl)
            throw TransportError(t, CURLE_FAILED_INIT);
    }

    void Prepare(const THTTPReqResp& t, const std::string* request);
    bool AskCredentials(const THTTPReqResp& t, bool proxy);
    void Exchange(const THTTPReqResp& t, const std::string* request, std::string& response);

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int OnSeek(void* self, curl_off_t offset, int origin);
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
};

std::size_t THTTPReqResp::Impl::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    impl.LastActivity = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
        // A new response starts: an interim 1xx, an authentication round the
        // library answers by itself, or the final one.
        impl.Head = {};
        impl.Body.clear();
        auto rest = line.substr(std::min(line.find(' '), line.size()));
        rest = TrimBlanks(rest);
        int status = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
        if (ec == std::errc())
            impl.Head.Status = status;
        impl.Head.Reason = std::string(TrimBlanks(rest.substr(static_cast<std::size_t>(end - rest.data()))));
    } else if (TrimBlanks(line).empty()) {
        if (impl.Head.Status >= 200)
            impl.Head.Complete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        if (!impl.Head.ContentType && SameTextIgnoringCase(line.substr(0, colon), "Content-Type"))
            impl.Head.ContentType = std::string(TrimBlanks(line.substr(colon + 1)));
    }
    return length;
}

std::size_t THTTPReqResp::Impl::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& impl = *static_cast<Impl*>(self);
    impl.Body.append(data, size * count);
    return size * count;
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
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != impl.SeenDown || ulnow != impl.SeenUp) {
        impl.SeenDown = dlnow;
        impl.SeenUp = ulnow;
        impl.LastActivity = now;
        return 0;
    }
    if (impl.IdleLimit.count() > 0 && now - impl.LastActivity >= impl.IdleLimit) {
        impl.TimedOut = true;
        return 1;
    }
    return 0;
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

void THTTPReqResp::Impl::Prepare(const THTTPReqResp& t, const std::string* request)
{
    // The reset keeps the live connection and the TLS session; every option
    // of this transfer is set again from scratch.
    curl_easy_reset(Curl);
    Head = {};
    Body.clear();
    Headers.reset();

    curl_easy_setopt(Curl, CURLOPT_URL, RequestURL.c_str());
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl would negotiate HTTP/2 over TLS by default.
    curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The synchronous resolver's time-out would otherwise use SIGALRM,
    // which is unsafe in a program with other threads.
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    if (!t.Agent.empty())
        curl_easy_setopt(Curl, CURLOPT_USERAGENT, t.Agent.c_str());
    if (t.ConnectTimeout.count() > 0)
        curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.ConnectTimeout.count()));
    IdleLimit = t.ReceiveTimeout;
    LastActivity = std::chrono::steady_clock::now();
    SeenDown = SeenUp = 0;
    TimedOut = false;
    if (t.ReceiveTimeout.count() > 0) {
        curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
        curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.CAFile.empty()) {
        curl_easy_setopt(Curl, CURLOPT_CAINFO, t.CAFile.c_str());
        curl_easy_setopt(Curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    if (HasCredentials) {
        curl_easy_setopt(Curl, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        curl_easy_setopt(Curl, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(Curl, CURLOPT_PASSWORD, Password.c_str());
    }
    if (HasProxyCredentials) {
        curl_easy_setopt(Curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, ProxyUserName.c_str());
        curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
    curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(Curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, this);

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

bool THTTPReqResp::Impl::AskCredentials(const THTTPReqResp& t, bool proxy)
{
    const TCredentialPrompt prompt = t.CredentialPrompt ? t.CredentialPrompt : DefaultCredentialPrompt();
    if (!prompt)
        return false;
    std::optional<TCredentials> answer = prompt(TCredentialRequest{ShownURL, proxy});
    if (!answer)
        throw EAbort();
    std::string& user = proxy ? ProxyUserName : UserName;
    std::string& password = proxy ? ProxyPassword : Password;
    Wipe(user);
    Wipe(password);
    user = std::move(answer->UserName);
    password = std::move(answer->Password);
    Wipe(answer->UserName);
    Wipe(answer->Password);
    (proxy ? HasProxyCredentials : HasCredentials) = true;
    return true;
}

void THTTPReqResp::Impl::Exchange(const THTTPReqResp& t, const std::string* request, std::string& response)
{
    ContentType.clear();
    Boundary.clear();
    Open(t);

    CURLcode code = CURLE_OK;
    for (;;) {
        Prepare(t, request);
        code = curl_easy_perform(Curl);
        if (code == CURLE_ABORTED_BY_CALLBACK && TimedOut)
            code = CURLE_OPERATION_TIMEDOUT;
        if (!Head.Complete)
            throw TransportError(t, code == CURLE_OK ? CURLE_GOT_NOTHING : code);
        // A challenge that libcurl could not answer itself: ask for
        // credentials and send the same request again.
        if ((Head.Status == 401 || Head.Status == 407) && AskCredentials(t, Head.Status == 407))
            continue;
        break;
    }

    // The response head is judged before a failure while reading the body,
    // as the head arrived first.
    if (Head.Status >= 300 && Head.Status != 500)
        throw ESOAPHTTPException(Format(texts::StatusError, {Head.Reason, std::int64_t{Head.Status}, ShownURL}),
                                 Head.Status);
    // There is no libcurl code for an unusable head; the "weird server reply"
    // code describes it best.
    if (!Head.ContentType || Head.ContentType->size() > MaxContentTypeLength)
        throw TransportError(t, CURLE_WEIRD_SERVER_REPLY);
    ContentType = *Head.ContentType;
    Boundary = BoundaryOf(ContentType);
    if (code != CURLE_OK)
        throw TransportError(t, code);
    response.append(Body);
    Body.clear();
}

THTTPReqResp::THTTPReqResp() : FImpl(std::make_unique<Impl>())
{
    EnsureCurlGlobal();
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
    impl.Host = *host;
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

void THTTPReqResp::BeforeExecute(const TIntfMetaData& intf, const TIntfMethEntry& method, int methodIndex)
{
    if (PrepareCall) {
        PrepareCall(*this, intf, method, methodIndex);
        return;
    }
    auto& registry = InvRegistry();
    SoapAction = registry.GetActionURIOfInfo(intf, registry.GetMethExternalName(intf, method.Name));
}

void THTTPReqResp::Execute(const std::string& request, std::string& response)
{
    try {
        FImpl->Exchange(*this, &request, response);
        const std::string& type = FImpl->ContentType;
        if (SameTextIgnoringCase(type, "text/plain") || SameTextIgnoringCase(type, "text/html"))
            throw ESOAPHTTPException(Format(texts::InvalidContentType, {type}), 0);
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
