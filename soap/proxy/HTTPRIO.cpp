/*
 * Runs SOAP calls for one interface: a cast binds the proxy to the interface and gives out its
 * call table, and each call then encodes the request, sets the endpoint and action, posts, and
 * decodes the answer. The endpoint comes either from a URL set directly or from a WSDL document; a
 * non-empty FWSDLLocation selects the second mode, and setting either one non-empty clears the
 * other. The buffers, transport and converter are reused by successive calls, so calls on one
 * proxy must not overlap.
 */
#include "soap/proxy/HTTPRIO.h"

#include "soap/proxy/ProxyTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/base/LocalFile.h"
#include "soap/base/MaskedURL.h"
#include "soap/http/MimeMultipart.h"
#include "soap/base/TextCompare.h"
#include "soap/wsdl/WSDLReader.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace soap {

namespace {

// The WSDL document's bytes from an http(s) location or a local file (a
// regular file of up to LocalFileLimit, read within the transport's
// whole-call limit); a download goes out with the settings of the proxy's
// transport (limits, trust, credentials, proxy, trace).
std::string FetchWSDL(std::string_view location, const THTTPReqResp& settings)
{
    if (StartsWithIgnoringCase(location, "http://") || StartsWithIgnoringCase(location, "https://")) {
        THTTPReqResp fetcher;
        fetcher.CopySettings(settings);
        fetcher.SetURL(location);
        std::string bytes;
        fetcher.Get(bytes);
        return bytes;
    }
    return ReadLocalFile(std::string(location), LocalFileLimit, settings.MaxTime);
}

} // namespace

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<THTTPRIO> THTTPRIO::Create() { return std::shared_ptr<THTTPRIO>(new THTTPRIO()); }

THTTPRIO::~THTTPRIO() = default;

void THTTPRIO::ThrowNotSupported() { throw EIntfCastError(texts::InterfaceNotSupported); }

std::shared_ptr<IInvokable> THTTPRIO::QueryInterface(std::string_view iid)
{
    // The returned pointer shares the proxy's ownership but points at the call table, so the table
    // lives as long as any reference. Once bound, only the same IID succeeds.
    if (FInterface)
        return FInterface->IID == iid ? std::shared_ptr<IInvokable>(shared_from_this(), FCallTable.get()) : nullptr;
    const TIntfMetaData* intf = InvRegistry().GetInterface(iid);
    if (!intf || !intf->MakeCallTable)
        return nullptr;
    std::unique_ptr<IInvokable> callTable = intf->MakeCallTable(*this);
    if (!callTable)
        return nullptr;
    // Binding happens only once a call table exists, so a failed cast leaves the proxy free for
    // another interface.
    FInterface = intf;
    FCallTable = std::move(callTable);
    FConverter.Options = ApplyInvokeOptions(FConverter.Options, InvRegistry().GetIntfInvokeOptions(iid));
    // Until the first call the transport holds the unreplaced action template.
    FTransport.SoapAction = InvRegistry().GetActionURIOfInfo(*intf, "");
    return std::shared_ptr<IInvokable>(shared_from_this(), FCallTable.get());
}

void THTTPRIO::SetURL(std::string_view url)
{
    // The transport checks the URL first; when it throws, the proxy's own URL and WSDL settings
    // are still unchanged.
    FTransport.SetURL(url);
    FURL = url;
    if (!FURL.empty()) {
        FWSDLLocation.clear();
        FService.clear();
        FPort.clear();
        FWSDL.reset();
    }
}

void THTTPRIO::SetWSDLLocation(std::string_view location)
{
    FWSDL.reset();
    FWSDLLocation = location;
    FService.clear();
    FPort.clear();
    if (FWSDLLocation.empty())
        return;
    FTransport.SetURL("");
    FURL.clear();
}

const TSOAPDocument& THTTPRIO::WSDLDocument()
{
    if (FWSDL)
        return *FWSDL;
    const std::string_view location = TrimBlanks(FWSDLLocation);
    try {
        const std::string bytes = FetchWSDL(location, FTransport);
        if (bytes.empty())
            throw Exception(texts::EmptyDocument);
        // Set only after the document has been built, so a failed load is tried again on the next
        // use. The empty-document error above is caught below too and gets the same wrapping.
        FWSDL = std::make_unique<TSOAPDocument>(bytes);
    } catch (const Exception& e) {
        throw Exception(Format(texts::UnableToLoadWSDL, {MaskedURL(FWSDLLocation), e.Message()}));
    }
    return *FWSDL;
}

void THTTPRIO::PrepareCall(const TIntfMetaData& intf, const TIntfMethEntry& method)
{
    if (FWSDLLocation.empty()) {
        auto& registry = InvRegistry();
        FTransport.SoapAction = registry.GetActionURIOfInfo(intf, registry.GetMethExternalName(intf, method.Name));
        return;
    }
    const TWSDLReader wsdl(WSDLDocument());
    const std::string operation = InvRegistry().GetMethExternalName(intf, method.Name);
    std::string action = wsdl.SoapAction(FService, FPort, operation);
    // A WSDL document that gives no action for the operation falls back to the registered one.
    if (action.empty())
        action = InvRegistry().GetActionURIOfInfo(intf, operation);
    const std::string endpoint = wsdl.SoapAddress(FService, FPort);
    if (endpoint.empty())
        throw ESOAPHTTPException(Format(texts::NoWSDLEndpoint, {FService, FPort, MaskedURL(FWSDLLocation)}));
    // This goes to the transport alone: the proxy's own SetURL would clear the WSDL location and
    // drop the loaded document.
    if (endpoint != FTransport.URL())
        FTransport.SetURL(endpoint);
    FTransport.SoapAction = std::move(action);
}

void THTTPRIO::MakeCall(int methodIndex, std::span<const TArgValue> args, std::string& request)
{
    // A successful QueryInterface must come first, since it sets FInterface.
    const TIntfMetaData& intf = *FInterface;
    const TIntfMethEntry& method = intf.Methods.at(static_cast<std::size_t>(methodIndex));
    // WSDL mode names the namespace of the operation element; direct mode
    // leaves it to the registration.
    std::string operationNamespace;
    if (!FWSDLLocation.empty())
        operationNamespace = TWSDLReader(WSDLDocument())
                                 .BodyNamespace(FService, FPort, InvRegistry().GetMethExternalName(intf, method.Name));
    FConverter.MakeRequest(intf, methodIndex, args, operationNamespace, request);
    // Done last, so that an encoding error leaves the transport's endpoint and action as they
    // were.
    PrepareCall(intf, method);
}

void THTTPRIO::ReadResponse(const THTTPReqResp& transport, std::string_view response, int methodIndex,
                            TResultValue& result)
{
    const std::string_view document = FirstMultipartBody(response, transport.MimeBoundary());
    FConverter.ProcessResponse(document, *FInterface, methodIndex, result);
}

void THTTPRIO::Invoke(int methodIndex, std::span<const TArgValue> args, TResultValue& result)
{
    // The streams are the proxy's, so later calls reuse their memory; they
    // are emptied again on every path.
    struct Release {
        std::string& Request;
        std::string& Response;
        ~Release()
        {
            Request.clear();
            Response.clear();
        }
    } release{FRequest, FResponse};
    // MakeCall must precede Execute, since it sets the endpoint and action the post uses; if any
    // step throws, `release` still empties both buffers.
    MakeCall(methodIndex, args, FRequest);
    FTransport.Execute(FRequest, FResponse);
    ReadResponse(FTransport, FResponse, methodIndex, result);
}

} // namespace soap
