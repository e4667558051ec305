#include "tools/cli/WSDLCheck.h"

#include "binding/GetITorvexa.h"
#include "client/ServiceEndpoint.h"
#include "binding/ITorvexa.h"
#include "soap/base/MaskedURL.h"
#include "soap/base/PrintableText.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/wsdl/WSDLContract.h"

#include <optional>
#include <ostream>

namespace tools {

namespace {

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

int RunWSDLCheck(const TServiceTarget& target, std::ostream& out, std::ostream& err)
{
    std::vector<soap::TWSDLDifference> differences;
    try {
        const std::shared_ptr<const soap::TSOAPDocument> wsdl = LoadServiceWSDL(target);
        // The path the endpoint rule puts below every service address.
        // The address is read as a call reads it: its path is where the
        // call goes, whatever a query, a fragment or an odd authority hides.
        const auto addressPath = [](const std::string& location) -> std::optional<std::string> {
            try {
                soap::THTTPReqResp transport;
                transport.SetURL(location);
                return transport.Path();
            } catch (const soap::Exception&) {
                return std::nullopt;
            }
        };
        const soap::TWSDLContractTarget contract{&ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc,
                                                 ITorvexa1::defPrt, client::ServiceEndpoint(""), addressPath};
        differences = soap::CompareWSDLContract(*wsdl, contract);
    } catch (const soap::ENotWSDL& e) {
        err << "HATA: " << soap::PrintableText(soap::MaskedURL(target.WSDLLocation)) << ": not a WSDL 1.1 document: "
            << soap::PrintableMessage(e) << '\n'
            << std::flush;
        return 2;
    } catch (const soap::Exception& e) {
        err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }

    std::size_t drift = 0;
    const std::string* group = nullptr;
    for (const soap::TWSDLDifference& d : differences) {
        if (!group || *group != d.Group)
            out << soap::PrintableText(d.Group) << '\n';
        group = &d.Group;
        drift += d.IsNote ? 0 : 1;
        out << (d.IsNote ? "  note: " : "  drift: ") << soap::PrintableText(d.Where) << ": the binding expects "
            << soap::PrintableText(d.Expected) << ", the WSDL says " << soap::PrintableText(d.Found)
            << (d.IsNote ? " (same on the wire)" : "") << '\n';
    }
    const std::size_t notes = differences.size() - drift;
    if (drift == 0)
        out << "wsdl-check: the WSDL matches the ITorvexa binding";
    else
        out << "wsdl-check: " << Count(drift, "difference", "differences") << " from the ITorvexa binding";
    if (notes > 0)
        out << " (" << Count(notes, "note", "notes") << ")";
    out << '\n' << std::flush;
    return drift == 0 ? 0 : 1;
}

} // namespace tools
