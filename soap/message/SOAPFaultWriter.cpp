/*
 * Builds the fault document by appending to one string in document order, escaping the plain texts
 * and copying the detail markup unchanged.
 */
#include "soap/message/SOAPFaultWriter.h"

#include "soap/base/Namespaces.h"
#include "soap/base/XmlEscape.h"

namespace soap {

std::string SOAPFaultDocument(std::string_view faultCode, std::string_view faultString, std::string_view faultActor,
                              std::optional<std::string_view> detailMarkup)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    out += SOAP11EnvelopeNamespace;
    out += "\"><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>";
    // A code such as SOAP-ENV:Client relies on the prefix declared on the Envelope above.
    AppendEscapedText(out, faultCode);
    out += "</faultcode><faultstring>";
    AppendEscapedText(out, faultString);
    out += "</faultstring>";
    if (!faultActor.empty()) {
        out += "<faultactor>";
        AppendEscapedText(out, faultActor);
        out += "</faultactor>";
    }
    if (detailMarkup && detailMarkup->empty()) {
        out += "<detail/>";
    } else if (detailMarkup) {
        out += "<detail>";
        // Copied raw, so the caller must pass well-formed content that declares its own prefixes;
        // the elements around it declare only SOAP-ENV.
        out += *detailMarkup;
        out += "</detail>";
    }
    out += "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    return out;
}

} // namespace soap
