// The fixed texts of the proxy and its WSDL mode. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char InterfaceNotSupported[] = "Interface not supported";
inline constexpr char UnableToLoadWSDL[] = "Unable to load WSDL File/Location: %s.  Error [%s]";
inline constexpr char EmptyDocument[] = "Empty document";
inline constexpr char NoWSDLEndpoint[] =
    "Unable to retrieve the URL endpoint for Service/Port '%s'/'%s' from WSDL '%s'";

} // namespace soap::texts
