/*
 * Answers three questions about a WSDL document by walking from its definitions element to a
 * service, its port, the binding that port refers to, and an operation in that binding. The public
 * methods chain the two Find methods with Child and Attribute, which take null and pass the miss
 * on, so a break at any step comes out as an empty string. Nothing is cached: each call walks the
 * document again.
 */
#include "soap/wsdl/WSDLReader.h"

namespace soap {

namespace {

bool Is(const TSOAPNode* node, std::string_view ns, std::string_view localName)
{
    return node && node->IsElement() && node->Namespace() == ns && node->LocalName() == localName;
}

std::string Attribute(const TSOAPNode* node, std::string_view name)
{
    return std::string(node ? node->UnprefixedAttribute(name).value_or(std::string_view{}) : std::string_view{});
}

// The child of `parent` in `ns` named `localName` whose "name" attribute is
// `name` (the first child with that local name when `name` is null).
const TSOAPNode* Child(const TSOAPNode* parent, std::string_view ns, std::string_view localName,
                       const std::string_view* name = nullptr)
{
    // An element without a name attribute yields nullopt, which equals no string, so it can't
    // match even an empty wanted name. Of several elements with the same name the first in
    // document order wins.
    for (const TSOAPNode* c = parent ? parent->FirstElementChild() : nullptr; c; c = c->NextElementSibling())
        if (Is(c, ns, localName) && (!name || c->UnprefixedAttribute("name") == *name))
            return c;
    return nullptr;
}

// A QName attribute refers to a definition by its local part; the target
// namespace is that of this one document.
std::string_view LocalPart(std::string_view qname)
{
    // "tns:Xbinding" gives "Xbinding"; a value without a colon is returned whole. The result is a
    // view into the argument.
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

} // namespace

const TSOAPNode* TWSDLReader::FindPort(std::string_view service, std::string_view port) const
{
    const TSOAPNode* definitions = FDocument.DocumentElement();
    if (!Is(definitions, WSDLNamespace, "definitions"))
        return nullptr;
    return Child(Child(definitions, WSDLNamespace, "service", &service), WSDLNamespace, "port", &port);
}

const TSOAPNode* TWSDLReader::FindBindingOperation(std::string_view service, std::string_view port,
                                                   std::string_view operation) const
{
    const TSOAPNode* portNode = FindPort(service, port);
    if (!portNode)
        return nullptr;
    // Kept in a local string because bindingName is a view into it and is used by the lookup
    // below.
    const std::string bindingRef = Attribute(portNode, "binding");
    const std::string_view bindingName = LocalPart(bindingRef);
    // The document element needs no second check here: FindPort returns a port only under
    // wsdl:definitions.
    const TSOAPNode* binding = Child(FDocument.DocumentElement(), WSDLNamespace, "binding", &bindingName);
    return Child(binding, WSDLNamespace, "operation", &operation);
}

std::string TWSDLReader::SoapAddress(std::string_view service, std::string_view port) const
{
    return Attribute(Child(FindPort(service, port), WSDLSOAPNamespace, "address"), "location");
}

std::string TWSDLReader::SoapAction(std::string_view service, std::string_view port, std::string_view operation) const
{
    return Attribute(Child(FindBindingOperation(service, port, operation), WSDLSOAPNamespace, "operation"),
                     "soapAction");
}

std::string TWSDLReader::BodyNamespace(std::string_view service, std::string_view port,
                                       std::string_view operation) const
{
    const TSOAPNode* input = Child(FindBindingOperation(service, port, operation), WSDLNamespace, "input");
    return Attribute(Child(input, WSDLSOAPNamespace, "body"), "namespace");
}

} // namespace soap
