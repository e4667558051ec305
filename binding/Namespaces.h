// The namespaces and the SOAP action template of the Torvexa service.
#pragma once

namespace ITorvexa1 {

// The namespace of the ITorvexa interface: of its operation elements.
inline constexpr char IntfNamespace[] = "urn:TorvexaIntf-ITorvexa";
// The namespace of the message types and their arrays.
inline constexpr char TypesNamespace[] = "urn:TorvexaIntf";
// The SOAP action of an ITorvexa call; "%operationName%" stands for the operation.
inline constexpr char SOAPActionTemplate[] = "urn:TorvexaIntf-ITorvexa#%operationName%";

} // namespace ITorvexa1
