// Reading a WSDL 1.1 document for a comparison: element lookups, QName
// values resolved against the namespace declarations in scope, and the XML
// Schema complex types of its types section with their element fields and
// the way a SOAP-encoded array is declared. Every lookup takes a null node
// and then finds nothing.
#pragma once

#include "soap/base/Namespaces.h"
#include "soap/xml/SOAPNode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soap::wsdl {

// A resolved XML name.
struct TQName {
    std::string Namespace;
    std::string Name;
    bool operator==(const TQName&) const = default;
    auto operator<=>(const TQName&) const = default;
};

// How a complex type of the document declares a SOAP-encoded array.
enum class TArrayForm {
    None,                 // not a SOAP-encoded array
    WSDLArrayType,        // restriction of soapenc:Array with wsdl:arrayType="q[]" (our own form)
    SOAPEncArrayType,     // the same with a soapenc:arrayType attribute instead
    ItemSequence,         // restriction of soapenc:Array with a sequence of one repeated item element
    LiteralSequence,      // no restriction of soapenc:Array: a literal sequence of repeated items
};

// A SOAP-encoded array as a complex type declares it.
struct TArrayShape {
    TArrayForm Form = TArrayForm::None;
    TQName Item;
    std::string Rank; // "[]" as written after the item type
};

// An element field of a complex type.
struct TSchemaField {
    std::string Name;
    TQName Type;
    bool HasType = false; // false: no type attribute (an anonymous type)
};

// Whether `node` is an element `localName` in `ns`.
bool Is(const TSOAPNode* node, std::string_view ns, std::string_view localName);
// The unprefixed attribute `name`; nullopt without it.
std::optional<std::string_view> Attr(const TSOAPNode* node, std::string_view name);
// The unprefixed attribute `name`; "" without it.
std::string AttrText(const TSOAPNode* node, std::string_view name);
// The element children `localName` in `ns`, in document order.
std::vector<const TSOAPNode*> Children(const TSOAPNode* parent, std::string_view ns, std::string_view localName);
// The first element child `localName` in `ns`; nullptr without one.
const TSOAPNode* Child(const TSOAPNode* parent, std::string_view ns, std::string_view localName);
// The first element child `localName` in `ns` whose name attribute is `name`; nullptr without one.
const TSOAPNode* Named(const TSOAPNode* parent, std::string_view ns, std::string_view localName, std::string_view name);

// The QName `qname` (as written in an attribute of `node`) resolved against
// the declarations in scope of `node`, a name without prefix against the
// default namespace. An undeclared prefix gives the namespace "(undeclared
// prefix p)", which matches nothing.
TQName ResolveQName(const TSOAPNode* node, std::string_view qname);

// How the complex type `complexType` declares a SOAP-encoded array; Form
// None when it declares none.
TArrayShape ArrayShape(const TSOAPNode* complexType);

// The named complex types of every schema in the types section of a
// document (not owned; must outlive this). Imported and included schemas
// are not read.
class TSchemaTypes {
public:
    explicit TSchemaTypes(const TSOAPNode* definitions);
    // The complex type of that target namespace and name (the first one
    // declared); nullptr when there is none.
    const TSOAPNode* ComplexType(const TQName& name) const;
    // The element fields of `complexType` in order, those of its base types
    // (complexContent/extension, up to 16 levels) first; from a sequence or
    // an all group. A field declared by ref takes the local part as name.
    // A base type met again on the way (a derivation cycle) is not read
    // again: `cycle`, when given, is then set to its name.
    std::vector<TSchemaField> Fields(const TSOAPNode* complexType, std::optional<TQName>* cycle = nullptr) const;

private:
    std::map<TQName, const TSOAPNode*> FComplexTypes;
};

} // namespace soap::wsdl
