// Every fixed message text of the SOAP layer, defined once. Texts with %s/%d
// are filled with soap::Format.
#pragma once

namespace soap::texts {

// Transport
inline constexpr char InvalidURL[] = "Invalid url '%s' - only supports 'http' and 'https' schemes";
inline constexpr char OperationAborted[] = "Operation aborted";
inline constexpr char TransportError[] = "%s - URL:%s - SOAPAction:%s";
inline constexpr char StatusError[] = "%s (%d) - '%s'";
inline constexpr char InvalidContentType[] =
    "Received content of invalid Content-Type setting: %s - SOAP expects \"text/xml\"";
inline constexpr char InvalidHTTPRequestLength[] = "Invalid HTTP Request: Length is 0";
inline constexpr char NoURLForGet[] = "No URL was specified for 'GET'";
// Transport: the first part of TransportError when a limit ended the call,
// and when the server certificate failed verification for a known cause.
inline constexpr char ResponseTooLarge[] = "The response exceeds the size limit of %d bytes";
inline constexpr char ResponseHeadTooLarge[] = "The response head exceeds the size limit of %d bytes";
inline constexpr char ResponseHeadTimeLimit[] = "The response head was not complete within %d s of its status line";
inline constexpr char CallTimeLimit[] = "The call exceeded its time limit of %d s";
inline constexpr char ConnectTimeLimit[] = "No connection was established within the connect time limit of %d s";
inline constexpr char IdleTimeLimit[] = "No data was received within the idle time limit of %d s";
inline constexpr char CertificateNotVerified[] = "The server certificate could not be verified: %s";
inline constexpr char CertificateExpired[] = "it has expired";
inline constexpr char CertificateNotYetValid[] = "it is not yet valid";
inline constexpr char CertificateWrongHost[] = "it was issued for another host name";
inline constexpr char CertificateSelfSigned[] = "it is self-signed";
inline constexpr char CertificateUnknownIssuer[] = "its issuer is unknown";

// Encoding
inline constexpr char TypeNotRegistered[] = "Remotable Type %s not registered";

// Decoding
inline constexpr char DOMParseError[] = "%s%s%s: %d%s%s";
inline constexpr char InvalidSOAPResponseNoDoc[] = "Invalid SOAP Response";
inline constexpr char DocumentElementExpected[] = "DocumentElement %s:%s expected, %s:%s found";
inline constexpr char InvalidSOAPRequest[] = "Invalid SOAP request";
inline constexpr char InvalidSOAPResponse[] = "Invalid SOAP response";
inline constexpr char DuplicatesNotAllowed[] = "Duplicates not allowed";
inline constexpr char ReturnNotFound[] =
    "SOAP Response Packet: element matching function return not found, received \"%s\"";
inline constexpr char MustUnderstandNotHandled[] =
    "Soap header %s with attribute 'mustUnderstand' set to true was not handled";
inline constexpr char MustUnderstandFaultCode[] = "MustUnderstand";
inline constexpr char MultipartTruncated[] =
    "Multipart response truncated: no closing boundary \"--%s--\" after its parts";
inline constexpr char NotSingleTextNode[] = "Element \"%s\" does not contain a single text node";
// Decoding: the parser's reason for a document type declaration and for
// empty bytes; limits on what references may build from a response; values
// that are no integer or boolean.
inline constexpr char DTDProhibited[] = "DTD is prohibited";
inline constexpr char DocumentIsEmpty[] = "Document is empty";
inline constexpr char DocumentTooLarge[] = "Document is too large";
inline constexpr char TooManyAttributes[] = "Element with more than %d attributes (namespace declarations included)";
inline constexpr char TooManyNamespaceDeclarations[] = "More than %d namespace declarations in scope";
inline constexpr char ReferencesTooDeep[] = "References nested deeper than %d levels";
inline constexpr char ReferencedTextTooLarge[] = "Referenced texts exceed %d bytes";
inline constexpr char ReferenceCycle[] = "Reference cycle: the element with id '%s' refers back into itself";
inline constexpr char MissingReferenceTarget[] = "Reference '%s' names no element of the document";
inline constexpr char InvalidInteger[] = "'%s' is not a valid integer value";
inline constexpr char InvalidBoolean[] = "'%s' is not a valid boolean value";
// Decoding: a text sent as binary data (xsi:type base64Binary, hexBinary):
// the element's name and the type, both as written.
inline constexpr char InvalidBinaryContent[] = "The content of element \"%s\" is not valid %s";
inline constexpr char BinaryTextNotUTF8[] = "The content of element \"%s\" (%s) does not decode to UTF-8 text";

// Proxy, factory, WSDL
inline constexpr char InterfaceNotSupported[] = "Interface not supported";
inline constexpr char UnableToLoadWSDL[] = "Unable to load WSDL File/Location: %s.  Error [%s]";
inline constexpr char EmptyDocument[] = "Empty document";
inline constexpr char CannotOpenFile[] = "Cannot open file \"%s\". %s";
// Local input files (WSDL documents, jobs): path, limit as text, in bytes.
inline constexpr char LocalFileTooLarge[] = "File \"%s\" is larger than the limit of %s (%s bytes) for local files";
// Local input files: path, what the file is ("a FIFO", "a directory", ...).
inline constexpr char NotARegularFile[] = "File \"%s\" is %s, not a regular file; only a regular file is read";
inline constexpr char NoWSDLEndpoint[] =
    "Unable to retrieve the URL endpoint for Service/Port '%s'/'%s' from WSDL '%s'";

// Settings file and the application-wide error handler
inline constexpr char UnableToWriteTo[] = "Unable to write to %s";
inline constexpr char LineBreakInSetting[] =
    "Unable to write to %s: a line break (CR or LF) cannot be part of a section name, key or value";
inline constexpr char ApplicationErrorCaption[] = "Application Error";
inline constexpr char ExceptionInModule[] = "Exception %s in module %s at %p.\r\n%s%s\r\n";

} // namespace soap::texts
