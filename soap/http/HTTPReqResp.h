// THTTPReqResp: the HTTP transport of a proxy. Posts SOAP request documents
// to the endpoint URL over HTTP or HTTPS (libcurl), judges the response's
// status and Content-Type, and fetches WSDL documents with GET. One
// connection is kept open between the calls of one transport.
#pragma once

#include "soap/http/CallAbort.h"
#include "soap/http/CredentialPrompt.h"
#include "soap/http/HTTPCallFacts.h"
#include "soap/http/HTTPTrace.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

class THTTPReqResp {
public:
    // Largest request body sent in a single write; larger ones go out in
    // pieces of this size after the total length was announced.
    static constexpr std::size_t MaxSinglePostSize = 32768;
    // Longest Content-Type value a response may carry.
    static constexpr std::size_t MaxContentTypeLength = 511;
    // Largest response head (status line and header lines) read; a longer
    // one, a single endless line included, ends the call with an error
    // naming this limit (StatusCode 63). It is libcurl's own limit on one
    // header line, so that every head too large gets the same error.
    static constexpr std::size_t MaxResponseHeadSize = 100 * 1024;
    // Longest time from a response's status line to the blank line that ends
    // its head; a head still arriving then (an endless header line sent
    // slowly) ends the call with an error naming this limit (StatusCode 28).
    static constexpr std::chrono::seconds ResponseHeadTimeLimit{10};
    // Default size limit of a response body (a SOAP answer or a WSDL document).
    static constexpr std::uint64_t DefaultMaxResponseSize = 64ull * 1024 * 1024;
    // Default time limit of one call (Execute or Get).
    static constexpr std::chrono::seconds DefaultMaxTime{120};

    // A transport without URL and without connection.
    THTTPReqResp();
    // Closes the connection.
    ~THTTPReqResp();
    THTTPReqResp(const THTTPReqResp&) = delete;
    THTTPReqResp& operator=(const THTTPReqResp&) = delete;

    // Splits and checks `url` and closes an open connection. Raises
    // ESOAPHTTPException (InvalidURL, StatusCode 0) when the URL cannot be
    // parsed or its scheme is not http or https; the previous URL then stays.
    // An empty value clears the URL and its parts.
    void SetURL(std::string_view url);
    // The endpoint URL as set (empty when none).
    const std::string& URL() const;
    // Parts of the URL: "http" or "https", the host name, the port (the one
    // written in the URL, else 80 or 443) and the path ("/" when none).
    // Empty (port 0) without URL.
    const std::string& Scheme() const;
    const std::string& Host() const;
    std::uint16_t Port() const;
    const std::string& Path() const;

    // SOAP action of the current call, sent quoted in the SOAPAction header.
    std::string SoapAction;
    // Product token sent as the User-Agent of every request; empty: none.
    std::string Agent = "TorvexaTest/1.0";
    // Longest wait for a connection (name resolution, TCP and TLS
    // handshakes); zero: no limit.
    std::chrono::seconds ConnectTimeout{30};
    // A transfer that moves no byte for this long ends with a time-out (the
    // bytes of a response head still arriving count as moving); zero waits
    // for ever.
    std::chrono::seconds ReceiveTimeout{60};
    // Longest time one call (Execute or Get) may take from its start to its
    // last byte, authentication rounds included and the time a credential
    // prompt waits for the user excluded; zero: no limit.
    // The error names the limit that struck (connect, idle or whole call)
    // and its value.
    std::chrono::seconds MaxTime = DefaultMaxTime;
    // Largest response body read; a longer body ends the call with an error
    // naming the limit, and a Content-Length above it is refused before the
    // body is read. Zero: no limit.
    std::uint64_t MaxResponseSize = DefaultMaxResponseSize;
    // PEM file of the certificate authorities that HTTPS servers must chain
    // to. Empty: the system's trusted roots. Set: only the authorities in
    // this file (the system's roots are then not used).
    std::string CAFile;
    // This transport's credential prompt; empty: the process-wide one
    // (SetCredentialPrompt). Nobody is asked when both are empty.
    TCredentialPrompt CredentialPrompt;
    // Credentials that answer the server's first 401 (resp. the proxy's
    // first 407) without asking the prompt; refused again, the status is
    // reported. The next request uses the schemes the challenge offered, so
    // a Basic one goes out with the credentials at once.
    std::optional<TCredentials> ServerCredentials;
    std::optional<TCredentials> ProxyCredentials;
    // The proxy for every request ("http://host:port", credentials in it
    // are used and masked); empty: the proxy environment variables.
    std::string Proxy;
    // Hosts reached without proxy (curl's list: "a.example,.b.example,*");
    // nullopt: the no_proxy environment variable.
    std::optional<std::string> NoProxy;
    // Receives the exchange of every request (not owned; must outlive the
    // calls); null: nothing is traced.
    THTTPTrace* Trace = nullptr;
    // Ends this transport's calls from another thread (TCallAbort::Abort):
    // a transfer under way stops at once and every call raises EAbort from
    // then on. Null: calls run to their end.
    std::shared_ptr<TCallAbort> Abort;
    // Told of each socket of this transport's connections just before it is
    // closed, for a caller that watches the sockets itself; empty: nobody.
    std::function<void(std::intptr_t socket)> SocketClosing;

    // Posts `request` to the URL and appends the response body to `response`.
    // Returns only when the response may be decoded (status below 300 or
    // 500, acceptable Content-Type). Raises ESOAPHTTPException for transport,
    // status and Content-Type failures (StatusCode 63 when the size limit
    // struck, 28 for a time limit) and EAbort when the credential prompt is
    // cancelled or Abort ends the call; the connection is closed on every
    // failure.
    void Execute(const std::string& request, std::string& response);

    // Execute in two halves, for a caller that runs many transports' transfers
    // at once on libcurl's multi interface. StartTransfer prepares the
    // transfer of `request` (which must live until EndTransfer returned
    // true) and returns the libcurl easy handle (CURL*) to be added to the
    // caller's multi handle. Once libcurl reports the transfer done with
    // `result` (a CURLcode) and the handle was removed from the multi
    // handle, EndTransfer judges it as Execute does: true with the body
    // appended to `response`; false when an authentication challenge was
    // answered and the same handle must be added again for another transfer.
    // Both raise the errors of Execute and then close the connection.
    void* StartTransfer(const std::string& request);
    bool EndTransfer(int result, std::string& response);

    // Fetches the URL with GET (for a WSDL document) and appends the body to
    // `response`. Raises ESOAPHTTPException (NoURLForGet) without URL, and the
    // errors of Execute except the Content-Type judgement. The connection is
    // closed afterwards in every case.
    void Get(std::string& response);

    // Takes every setting above (agent, limits, CA file, prompt,
    // credentials, proxy, trace, abort) from `other`; URL, SOAP action, call
    // preparation and connection stay.
    void CopySettings(const THTTPReqResp& other);

    // Status, proxy, TLS details and phase times of the last request (also
    // of one that failed); empty before the first one.
    const THTTPCallFacts& LastCall() const;

    // Content-Type of the last response (empty before one was read).
    const std::string& ContentType() const;
    // Boundary of the last response when it was multipart/related, else empty.
    const std::string& MimeBoundary() const;

private:
    // Raises the Content-Type error of Execute for a text/plain or text/html answer.
    void JudgeContentType() const;

    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace soap
