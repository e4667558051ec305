// The fixed texts of reading SOAP messages: the envelope, the return
// element, faults, mandatory headers, references and values. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char InvalidSOAPResponseNoDoc[] = "Invalid SOAP Response";
inline constexpr char DocumentElementExpected[] = "DocumentElement %s:%s expected, %s:%s found";
inline constexpr char InvalidSOAPRequest[] = "Invalid SOAP request";
inline constexpr char InvalidSOAPResponse[] = "Invalid SOAP response";
inline constexpr char ReturnNotFound[] =
    "SOAP Response Packet: element matching function return not found, received \"%s\"";
inline constexpr char MustUnderstandNotHandled[] =
    "Soap header %s with attribute 'mustUnderstand' set to true was not handled";
inline constexpr char MustUnderstandFaultCode[] = "MustUnderstand";
inline constexpr char NotSingleTextNode[] = "Element \"%s\" does not contain a single text node";

// Limits on what references may build from a message; values that are no
// integer or boolean.
inline constexpr char ReferencesTooDeep[] = "References nested deeper than %d levels";
inline constexpr char ReferencedTextTooLarge[] = "Referenced texts exceed %d bytes";
inline constexpr char ReferenceCycle[] = "Reference cycle: the element with id '%s' refers back into itself";
inline constexpr char MissingReferenceTarget[] = "Reference '%s' names no element of the document";
inline constexpr char InvalidInteger[] = "'%s' is not a valid integer value";
inline constexpr char InvalidBoolean[] = "'%s' is not a valid boolean value";

// A text sent as binary data (xsi:type base64Binary, hexBinary): the
// element's name and the type, both as written.
inline constexpr char InvalidBinaryContent[] = "The content of element \"%s\" is not valid %s";
inline constexpr char BinaryTextNotUTF8[] = "The content of element \"%s\" (%s) does not decode to UTF-8 text";

} // namespace soap::texts
