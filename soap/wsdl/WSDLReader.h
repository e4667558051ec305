// TWSDLReader: what WSDL mode needs from a WSDL 1.1 document with a SOAP 1.1
// binding: the SOAP address of a port, and the soapAction and body namespace
// that the port's binding gives an operation.
#pragma once

#include "soap/base/Namespaces.h"
#include "soap/xml/SOAPDocument.h"

#include <string>
#include <string_view>

namespace soap {

class TWSDLReader {
public:
    // Reads the definitions of `document` (not owned; must outlive the reader).
    explicit TWSDLReader(const TSOAPDocument& document) : FDocument(document) {}

    // The location of the soap:address of port `port` of service `service`;
    // "" when the service, the port or its SOAP address is missing.
    std::string SoapAddress(std::string_view service, std::string_view port) const;
    // The soapAction that the binding of the port gives `operation`; "" when
    // there is none (or no such port, binding or operation).
    std::string SoapAction(std::string_view service, std::string_view port, std::string_view operation) const;
    // The namespace attribute of the soap:body of the operation's input in
    // the port's binding; "" when there is none.
    std::string BodyNamespace(std::string_view service, std::string_view port, std::string_view operation) const;

private:
    const TSOAPNode* FindPort(std::string_view service, std::string_view port) const;
    const TSOAPNode* FindBindingOperation(std::string_view service, std::string_view port,
                                          std::string_view operation) const;

    const TSOAPDocument& FDocument;
};

} // namespace soap
