// Writing the WSDL 1.1 description of an invokable interface as a service
// offers it (the counterpart of WSDLReader.h): XML Schema types of every
// message type it uses, messages, port type, an RPC/encoded SOAP 1.1 binding
// and one service with one port.
#pragma once

#include "soap/remotable/Invokable.h"

#include <string>
#include <string_view>

namespace soap {

// The UTF-8 WSDL document of `intf` with service `serviceName`, whose port
// `portName` has the SOAP address `address`. Operation names, SOAP actions
// and the body namespace come from InvRegistry, type names, namespaces and
// element names from RemClassRegistry. Raises ESOAPDomConvertError "Remotable
// Type %s not registered" for a type used by the interface that is not registered.
std::string WSDLDocument(const TIntfMetaData& intf, std::string_view serviceName, std::string_view portName,
                         std::string_view address);

} // namespace soap
