// THTTPRIO: the SOAP proxy. Cast to a registered invokable interface, it
// turns each method call into a request document, posts it with its HTTP
// transport and reads the answer into the result. Reference-counted: create
// it with THTTPRIO::Create(); every interface reference obtained from it
// shares its ownership, and releasing the last reference destroys the proxy
// with its converter and transport.
#pragma once

#include "soap/http/HTTPReqResp.h"
#include "soap/remotable/Invokable.h"
#include "soap/remotable/Invoker.h"
#include "soap/message/SOAPConverter.h"
#include "soap/xml/SOAPDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace soap {

class THTTPRIO final : public TInvoker, public std::enable_shared_from_this<THTTPRIO> {
public:
    // A new proxy without interface, URL or WSDL location.
    static std::shared_ptr<THTTPRIO> Create();
    ~THTTPRIO() override;

    // The interface reference for `iid`: an IInvokable sharing this proxy's
    // ownership. The first successful cast binds the proxy to that interface
    // and sets the converter's style options from its invoke options. Null
    // when the interface is not registered, has no call table, or differs
    // from the one the proxy is bound to.
    std::shared_ptr<IInvokable> QueryInterface(std::string_view iid);
    // QueryInterface cast to the interface class I (which names its IID
    // through I::MetaData()); raises EIntfCastError "Interface not supported".
    template <class I>
    std::shared_ptr<I> As()
    {
        std::shared_ptr<IInvokable> ref = QueryInterface(I::MetaData().IID);
        auto* typed = dynamic_cast<I*>(ref.get());
        if (!typed)
            ThrowNotSupported();
        return std::shared_ptr<I>(std::move(ref), typed);
    }

    // The endpoint URL. Setting it hands it to the transport, which splits
    // and checks it (ESOAPHTTPException for a scheme other than http/https);
    // a non-empty value also clears the WSDL location, service and port.
    const std::string& URL() const { return FURL; }
    void SetURL(std::string_view url);
    // Where the WSDL document is read from (http(s) URL or local file).
    // Setting it forgets a loaded document and empties Service and Port; a
    // non-empty value clears the URL.
    const std::string& WSDLLocation() const { return FWSDLLocation; }
    void SetWSDLLocation(std::string_view location);
    // The WSDL service and port whose binding and address are used.
    const std::string& Service() const { return FService; }
    void SetService(std::string_view service) { FService = service; }
    const std::string& Port() const { return FPort; }
    void SetPort(std::string_view port) { FPort = port; }

    // The WSDL document at WSDLLocation, loaded on first use with the
    // transport's settings and kept until the location changes. Raises
    // Exception "Unable to load WSDL File/Location: ..." when it cannot be
    // read (empty location, unreadable, too large, empty or not XML).
    const TSOAPDocument& WSDLDocument();

    THTTPReqResp& HTTPWebNode() { return FTransport; }
    TSOAPConverter& Converter() { return FConverter; }

    // The first half of a call of the bound interface's method at
    // `methodIndex`: its request document written into `request`, and the
    // transport's endpoint and SOAP action set for it (the WSDL document
    // loaded first in WSDL mode). Raises the errors of Invoke before the post.
    void MakeCall(int methodIndex, std::span<const TArgValue> args, std::string& request);
    // The last half: `response`, as received by `transport` (a multipart
    // answer split at its boundary), read into `result` as Invoke does;
    // raises the decoding errors and the service's fault.
    void ReadResponse(const THTTPReqResp& transport, std::string_view response, int methodIndex,
                      TResultValue& result);
    // Performs one call (see TInvoker): encode, prepare, post, decode.
    void Invoke(int methodIndex, std::span<const TArgValue> args, TResultValue& result) override;

private:
    THTTPRIO() = default;
    [[noreturn]] static void ThrowNotSupported();
    // Sets the transport's SOAP action for a call of `method`: the registered
    // one; in WSDL mode the document's, and its endpoint.
    void PrepareCall(const TIntfMetaData& intf, const TIntfMethEntry& method);

    TSOAPConverter FConverter;
    THTTPReqResp FTransport;
    std::string FURL;
    std::string FWSDLLocation;
    std::string FService;
    std::string FPort;
    std::unique_ptr<TSOAPDocument> FWSDL;
    std::string FRequest;
    std::string FResponse;
    const TIntfMetaData* FInterface = nullptr;
    std::unique_ptr<IInvokable> FCallTable;
};

} // namespace soap
