// GetITorvexa: the one place that yields a callable ITorvexa.
#pragma once

#include "binding/ITorvexa.h"
#include "soap/proxy/HTTPRIO.h"

#include <memory>
#include <string>

namespace ITorvexa1 {

// Default WSDL location, endpoint URL, WSDL service and port.
inline constexpr char defWSDL[] = "https://localhost:8080/wsdl/ITorvexa";
inline constexpr char defURL[] = "https://localhost:8080/soap/ITorvexa";
inline constexpr char defSvc[] = "ITorvexaservice";
inline constexpr char defPrt[] = "ITorvexaPort";

// An ITorvexa reference to `HTTPRIO`, or to a new proxy when none is given.
// Direct mode (UseWSDL false): the proxy posts to `Addr` (defURL when empty),
// which is checked at once (ESOAPHTTPException for a scheme other than http
// or https). WSDL mode: `Addr` (defWSDL when empty) is the WSDL location with
// service defSvc and port defPrt; nothing is fetched before the first call.
// A failed cast raises EIntfCastError "Interface not supported". No proxy the
// factory created outlives a failed call; a caller's proxy is never destroyed.
std::shared_ptr<ITorvexa> GetITorvexa(bool UseWSDL = false, const std::string& Addr = {},
                                      std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace ITorvexa1
