/*
 * Builds a SOAP 1.1 envelope with one fault as text, setting two escaped strings between fixed
 * markup.
 */
#include "tools/SOAPFault.h"

#include "soap/XmlEscape.h"

namespace tools {

std::string SOAPFaultDocument(std::string_view faultCode, std::string_view faultString)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>";
    // Unescaped, a "<" or "&" in either argument would make the document ill-formed.
    soap::AppendEscapedText(out, faultCode);
    out += "</faultcode><faultstring>";
    soap::AppendEscapedText(out, faultString);
    out += "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    return out;
}

} // namespace tools
