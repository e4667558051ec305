/*
 * Turns the parsed tree of a WSDL document into resolved names, array shapes and flat field lists.
 * The small lookups pass a null node through as "nothing found", so the callers here chain them
 * and test only the last result. Every name read from an attribute value goes through
 * ResolveQName, which makes names comparable whatever prefixes the document uses. TSchemaTypes
 * indexes the complex types once, when it is constructed, and Fields then goes back to that index
 * for each base type it follows. Nodes are passed on as plain pointers into the tree, while names
 * are copied out as strings.
 */
#include "soap/wsdl/WSDLSchema.h"

#include "soap/remotable/RemClassRegistry.h"
#include "soap/base/TextCompare.h"
#include "soap/wsdl/WSDLReader.h"

#include <algorithm>

namespace soap::wsdl {

namespace {

// Base types reached through extensions deeper than this are not followed.
constexpr std::size_t ExtensionDepthLimit = 16;

// The namespace bound to `prefix` ("" for the default namespace) in the scope
// of `node`; nullopt when none is declared.
std::optional<std::string> LookupNamespace(const TSOAPNode* node, std::string_view prefix)
{
    // The xml prefix is bound by the XML standard itself and needs no declaration, so walking up
    // the tree could miss it.
    if (prefix == "xml")
        return std::string("http://www.w3.org/XML/1998/namespace");
    // Goes from the node outwards, so an inner declaration hides an outer one of the same prefix.
    for (; node; node = node->Parent())
        for (const TSOAPAttribute& a : node->Attributes()) {
            if (!a.IsNamespaceDeclaration())
                continue;
            // A default declaration is an unprefixed attribute called xmlns; xmlns:tns="..." has
            // the prefix xmlns and the local name tns.
            const bool matches = prefix.empty() ? a.Name->Prefix.empty() && a.Name->LocalName == "xmlns"
                                                : a.Name->Prefix == "xmlns" && a.Name->LocalName == prefix;
            if (matches)
                return std::string(a.Value);
        }
    // Without a default declaration an unprefixed name is simply in no namespace, which is a valid
    // answer; an undeclared prefix has none.
    return prefix.empty() ? std::optional<std::string>("") : std::nullopt;
}

} // namespace

bool Is(const TSOAPNode* node, std::string_view ns, std::string_view localName)
{
    return node && node->IsElement() && node->Namespace() == ns && node->LocalName() == localName;
}

std::optional<std::string_view> Attr(const TSOAPNode* node, std::string_view name)
{
    return node ? node->UnprefixedAttribute(name) : std::nullopt;
}

std::string AttrText(const TSOAPNode* node, std::string_view name)
{
    return std::string(Attr(node, name).value_or(std::string_view{}));
}

std::vector<const TSOAPNode*> Children(const TSOAPNode* parent, std::string_view ns, std::string_view localName)
{
    std::vector<const TSOAPNode*> out;
    for (const TSOAPNode* c = parent ? parent->FirstElementChild() : nullptr; c; c = c->NextElementSibling())
        if (Is(c, ns, localName))
            out.push_back(c);
    return out;
}

const TSOAPNode* Child(const TSOAPNode* parent, std::string_view ns, std::string_view localName)
{
    for (const TSOAPNode* c = parent ? parent->FirstElementChild() : nullptr; c; c = c->NextElementSibling())
        if (Is(c, ns, localName))
            return c;
    return nullptr;
}

const TSOAPNode* Named(const TSOAPNode* parent, std::string_view ns, std::string_view localName, std::string_view name)
{
    // An element without a name attribute gives nullopt, which equals no string, so it isn't found
    // even when the name sought is empty.
    for (const TSOAPNode* c : Children(parent, ns, localName))
        if (Attr(c, "name") == name)
            return c;
    return nullptr;
}

// A QName written in an attribute value of `node`, resolved; an undeclared
// prefix keeps the prefix in place of the namespace, so it matches nothing.
TQName ResolveQName(const TSOAPNode* node, std::string_view qname)
{
    qname = TrimBlanks(qname);
    const auto colon = qname.find(':');
    // "tns:invoice" splits into tns and invoice; "invoice" has the empty prefix and so takes the
    // default namespace.
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    const std::optional<std::string> ns = LookupNamespace(node, prefix);
    return TQName{ns ? *ns : "(undeclared prefix " + std::string(prefix) + ")", std::string(local)};
}

TArrayShape ArrayShape(const TSOAPNode* complexType)
{
    TArrayShape shape;
    const TSOAPNode* content = Child(complexType, XMLSchemaNamespace, "complexContent");
    const TSOAPNode* restriction = Child(content, XMLSchemaNamespace, "restriction");
    const auto repeatedItem = [](const TSOAPNode* sequence) -> const TSOAPNode* {
        const auto items = Children(sequence, XMLSchemaNamespace, "element");
        // Two or more elements make the sequence an ordinary record, even if one of them repeats.
        if (items.size() != 1)
            return nullptr;
        // An absent maxOccurs means 1 in XML Schema; "unbounded" or a number such as "5" counts as
        // repeated.
        const std::string_view max = Attr(items.front(), "maxOccurs").value_or("1");
        return max == "1" || max == "0" ? nullptr : items.front();
    };
    if (restriction && ResolveQName(restriction, AttrText(restriction, "base")) == TQName{SOAPEncodingNamespace, "Array"}) {
        for (const TSOAPNode* attribute : Children(restriction, XMLSchemaNamespace, "attribute")) {
            std::optional<std::string_view> arrayType = attribute->Attribute(WSDLNamespace, "arrayType");
            TArrayForm form = TArrayForm::WSDLArrayType;
            if (!arrayType) {
                arrayType = attribute->Attribute(SOAPEncodingNamespace, "arrayType");
                form = TArrayForm::SOAPEncArrayType;
            }
            // The restriction may declare other attributes; the first one that carries an array
            // type decides.
            if (!arrayType)
                continue;
            const std::string_view written = TrimBlanks(*arrayType);
            // "tns:invoice[]" has its bracket at 11, giving the item tns:invoice and the rank
            // "[]". Without a bracket the whole text is the item and the rank stays empty.
            const auto bracket = written.find('[');
            shape.Form = form;
            shape.Item = ResolveQName(attribute, written.substr(0, bracket));
            shape.Rank = bracket == std::string_view::npos ? "" : std::string(written.substr(bracket));
            return shape;
        }
        // Reached only when no attribute gave an array type, so a declared array type wins over
        // the item element.
        if (const TSOAPNode* item = repeatedItem(Child(restriction, XMLSchemaNamespace, "sequence"))) {
            shape.Form = TArrayForm::ItemSequence;
            shape.Item = ResolveQName(item, AttrText(item, "type"));
            shape.Rank = "[]";
        }
        return shape;
    }
    if (const TSOAPNode* item = repeatedItem(Child(complexType, XMLSchemaNamespace, "sequence"))) {
        shape.Form = TArrayForm::LiteralSequence;
        shape.Item = ResolveQName(item, AttrText(item, "type"));
    }
    return shape;
}

TSchemaTypes::TSchemaTypes(const TSOAPNode* definitions)
{
    for (const TSOAPNode* types : Children(definitions, WSDLNamespace, "types"))
        for (const TSOAPNode* schema : Children(types, XMLSchemaNamespace, "schema")) {
            const std::string ns = AttrText(schema, "targetNamespace");
            // Takes only direct children of the schema, so anonymous types nested in elements stay
            // out of the index. try_emplace keeps the first of two equal names.
            for (const TSOAPNode* type : Children(schema, XMLSchemaNamespace, "complexType"))
                FComplexTypes.try_emplace(TQName{ns, AttrText(type, "name")}, type);
        }
}

const TSOAPNode* TSchemaTypes::ComplexType(const TQName& name) const
{
    const auto found = FComplexTypes.find(name);
    return found == FComplexTypes.end() ? nullptr : found->second;
}

std::vector<TSchemaField> TSchemaTypes::Fields(const TSOAPNode* complexType, std::optional<TQName>* cycle) const
{
    // The chain of derivation, the type itself first, each type with the
    // group that holds its own fields (its extension, when it has one).
    struct TLink {
        const TSOAPNode* Type;
        const TSOAPNode* Group;
    };
    std::vector<TLink> chain;
    // The chain holds at most 17 links: the type itself and 16 bases. A base that isn't in the
    // index ends it too, as type becomes null.
    for (const TSOAPNode* type = complexType; type && chain.size() <= ExtensionDepthLimit;) {
        const TSOAPNode* extension =
            Child(Child(type, XMLSchemaNamespace, "complexContent"), XMLSchemaNamespace, "extension");
        chain.push_back({type, extension ? extension : type});
        if (!extension)
            break;
        const TQName baseName = ResolveQName(extension, AttrText(extension, "base"));
        const TSOAPNode* base = ComplexType(baseName);
        // Compares nodes with the whole chain, so a type that extends itself and a longer loop are
        // both caught before anything is added twice.
        if (base && std::any_of(chain.begin(), chain.end(), [&](const TLink& l) { return l.Type == base; })) {
            if (cycle)
                *cycle = baseName;
            break;
        }
        type = base;
    }
    std::vector<TSchemaField> out;
    // Runs backwards because an extension adds its fields after those of its base: if C extends B
    // and B extends A, the chain is C, B, A and the fields come out as A, B, C.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const TSOAPNode* list = Child(link->Group, XMLSchemaNamespace, "sequence");
        if (!list)
            list = Child(link->Group, XMLSchemaNamespace, "all");
        for (const TSOAPNode* element : Children(list, XMLSchemaNamespace, "element")) {
            TSchemaField field;
            const std::optional<std::string_view> ref = Attr(element, "ref");
            field.Name = ref ? ResolveQName(element, *ref).Name : AttrText(element, "name");
            if (const std::optional<std::string_view> type = Attr(element, "type")) {
                field.Type = ResolveQName(element, *type);
                field.HasType = true;
            }
            out.push_back(std::move(field));
        }
    }
    return out;
}

} // namespace soap::wsdl
