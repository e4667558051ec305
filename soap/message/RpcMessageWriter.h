// Writes one SOAP 1.1 RPC-style message with SOAP-encoded values: a request
// (operation element named after the operation) or a response (named after
// the operation followed by "Response", with a "return" part).
//
// The document, without white space between elements:
//   <?xml version="1.0"?>LF
//   <SOAP-ENV:Envelope xmlns:SOAP-ENV=.. xmlns:xsd=.. xmlns:xsi=.. xmlns:SOAP-ENC=..>
//    <SOAP-ENV:Body xmlns:NS1=operation namespace SOAP-ENV:encodingStyle=SOAP-ENC
//                   [xmlns:NS2=.. further namespaces in the order first needed]>
//     <NS1:operation>one element per part, without namespace</NS1:operation>
//     one multi-reference element per object, in identifier order
//    </SOAP-ENV:Body>
//   </SOAP-ENV:Envelope>
// Parts and fields: texts, integers and booleans as typed elements
// (xsi:type="xsd:int"); TXSDecimal/TXSDateTime objects as their text typed
// with the declared type, or xsi:nil="true" when absent; objects of classes as
// href="#n" references (nil when absent), each object written once as a
// multi-reference element <NSk:name id="n" xsi:type="NSk:class"> (the
// object's own class) appended to the Body, numbered from 1 in depth-first
// pre-order of the tree, named after the field that holds it (after its
// class for a part or an array slot); an object met again is referenced by
// its first identifier and not written twice;
// arrays in place as SOAP-ENC:Array with SOAP-ENC:arrayType="NSk:class[n]"
// and one "item" per slot (nil for an empty slot). Element names of fields
// come from RemClassRegistry().GetElementName, namespaces and type names
// from RemClassRegistry().TypeToURI. Elements without content are written
// as empty-element tags; attribute values are double-quoted.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/TypeInfo.h"

#include <span>
#include <string>
#include <string_view>

namespace soap {

// One part of the message: a parameter of a request or the "return" of a
// response.
struct TRpcPart {
    // The part's element name ("ImpExpInterface", "return").
    std::string Name;
    // The declared type: a simple type, or a scalar or class type whose value
    // is an object (or null for none). Array types cannot be parts.
    const TTypeInfo* Type;
    // The value; its alternative must match Type (a text for "string", an
    // object pointer for a scalar or class type). Objects are only read.
    TArgValue Value;
};

// The complete UTF-8 document of the message `operationName` in
// `operationNamespace` (an empty namespace gives an unprefixed operation
// element) with `parts` in order. Numbering of prefixes (NS1..) and of
// identifiers (1..) starts afresh for every document.
// Raises ESOAPDomConvertError "Remotable Type %s not registered" for a value
// whose type (or an array's element class) RemClassRegistry does not know.
// Throws std::invalid_argument when a part's value does not match its type
// or its type is an array, and when `options` ask for another form than
// RPC/encoded SOAP 1.1 with typed values, multi-reference objects and
// in-place arrays (soDocument, soLiteralParams, soSOAP12, soSendUntyped,
// soDontSendEmptyNodes, soSendMultiRefArray set or soSendMultiRefObj clear).
std::string WriteRpcMessage(std::string_view operationNamespace, std::string_view operationName,
                            std::span<const TRpcPart> parts,
                            TSOAPConvertOptions options = DefaultConvertOptions);
// The same, written into `document` in place of its content. Its capacity is
// kept, so a caller that writes again and again spares the allocation and
// the kernel's zeroing of fresh pages; after a failure its content is
// unspecified.
void WriteRpcMessage(std::string& document, std::string_view operationNamespace, std::string_view operationName,
                     std::span<const TRpcPart> parts, TSOAPConvertOptions options = DefaultConvertOptions);

} // namespace soap
