// The WSDL document the mock serves, for tests and test peers that need it
// as a file or a text.
#pragma once

#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/wsdl/WSDLWriter.h"

#include <string>

namespace support {

// The SOAP address the document names (the mock's default one).
inline constexpr char MockWSDLAddress[] = "http://127.0.0.1:8080/soap/ITorvexa";

// The document the mock serves, naming MockWSDLAddress.
inline std::string MockWSDL()
{
    ITorvexa1::InitITorvexa1();
    return soap::WSDLDocument(ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc, ITorvexa1::defPrt,
                              MockWSDLAddress);
}

} // namespace support
