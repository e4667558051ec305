// Every namespace URI of SOAP 1.1/1.2, XML Schema, XML and WSDL 1.1 that the
// SOAP layer reads or writes, spelled once.
#pragma once

namespace soap {

// The envelope namespaces of SOAP 1.1 and SOAP 1.2.
inline constexpr char SOAP11EnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char SOAP12EnvelopeNamespace[] = "http://www.w3.org/2003/05/soap-envelope";
// SOAP 1.1 section 5 encoding: encodingStyle, Array, arrayType, root.
inline constexpr char SOAPEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
// The transport of a WSDL SOAP binding over HTTP.
inline constexpr char SOAPHTTPTransport[] = "http://schemas.xmlsoap.org/soap/http";

// XML Schema's types, and its instance attributes (xsi:type, xsi:nil) in the
// 2001 recommendation and the 1999 and 2000 drafts that older services write.
inline constexpr char XMLSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char XMLSchemaNamespace1999[] = "http://www.w3.org/1999/XMLSchema";
inline constexpr char XMLSchemaNamespace2000[] = "http://www.w3.org/2000/10/XMLSchema";
inline constexpr char XMLSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char XMLSchemaInstanceNamespace1999[] = "http://www.w3.org/1999/XMLSchema-instance";
inline constexpr char XMLSchemaInstanceNamespace2000[] = "http://www.w3.org/2000/10/XMLSchema-instance";

// The namespace that namespace declarations (xmlns, xmlns:p) are bound to.
inline constexpr char XMLNSNamespace[] = "http://www.w3.org/2000/xmlns/";

// WSDL 1.1 and its SOAP 1.1 binding.
inline constexpr char WSDLNamespace[] = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr char WSDLSOAPNamespace[] = "http://schemas.xmlsoap.org/wsdl/soap/";

} // namespace soap
