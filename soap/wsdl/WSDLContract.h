// TWSDLContract: compares a WSDL 1.1 document with the contract of a
// registered invokable interface as our converter puts it on the wire: the
// service and port, the endpoint's path, each operation's binding (SOAP
// action, style, use, body namespace), the parts of its messages, and every
// complex type and array the operations reach. The interface's side is read
// from the registries and field tables, never from a second list.
//
// A difference is drift when a call or an answer would look different on the
// wire; it is a note when only the naming in the document differs and the
// wire form it implies is the same (another array type name, a SOAP-encoded
// array declared another way, another name for the result part where the
// client still finds the result, an operation the interface never calls).
// Namespace prefixes are resolved, so they never differ.
#pragma once

#include "soap/base/Exceptions.h"
#include "soap/remotable/Invokable.h"
#include "soap/base/Namespaces.h"
#include "soap/xml/SOAPDocument.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace soap {

// A document that is no WSDL 1.1 document (its element is not wsdl:definitions).
class ENotWSDL : public Exception {
public:
    using Exception::Exception;
};

// One difference between the interface and the document.
struct TWSDLDifference {
    bool IsNote = false;  // true: the wire form is the same
    std::string Group;    // "service ITorvexaservice", "operation ServiceTest", "type {urn:TorvexaIntf}invoice"
    std::string Where;    // "soapAction", "input part 1", "field 3 \"invoiceNo\""
    std::string Expected; // what the interface expects ("none" when it expects nothing there)
    std::string Found;    // what the document says ("none" when it says nothing)
};

// Where the interface is looked up in the document, as the factory does.
struct TWSDLContractTarget {
    const TIntfMetaData* Intf = nullptr; // registered with InvRegistry, its types with RemClassRegistry
    std::string Service;                 // the wsdl:service name
    std::string Port;                    // the wsdl:port name in it
    std::string EndpointPath;            // the path the soap:address must have ("/soap/ITorvexa")
    // The path a call to the address `location` goes to, as the transport
    // reads the URL; nothing when the transport refuses it. The address is
    // checked only with both this and a non-empty EndpointPath (this layer
    // has no URL reader of its own, so that the two cannot differ).
    std::function<std::optional<std::string>(const std::string& location)> AddressPath;
};

// The differences between `wsdl` and the contract of `target`, grouped: the
// service first, then the operations in method-table order (those the
// document adds last), then the types in the order first reached. Empty when
// nothing differs. Throws ENotWSDL when the document element is not
// wsdl:definitions; ESOAPDomConvertError when one of the interface's types is
// not registered.
std::vector<TWSDLDifference> CompareWSDLContract(const TSOAPDocument& wsdl, const TWSDLContractTarget& target);

// "{namespace}name", or "xs:name" in the XML Schema namespace: how the
// differences name XML types, whatever prefixes the document uses.
std::string TypeNameText(std::string_view ns, std::string_view name);

} // namespace soap
