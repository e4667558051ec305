/*
 * Answers questions about a service from a WSDL document parsed by libxml2. A query walks from the
 * root to the service and its port, follows the port's binding reference if it concerns an
 * operation, and ends at the SOAP element that holds the wanted attribute. A step that finds
 * nothing yields null, which the next step accepts, so the query ends in an empty string instead
 * of an error. Nothing is cached; each call searches the document again.
 */
#include "soap/WSDLReader.h"

#include <cstring>

namespace soap {

namespace {

// Compares the namespace URI, not the prefix, so a document may choose its prefixes freely. Text
// and comment nodes among the children fail the type test.
bool Is(xmlNodePtr node, const char* ns, std::string_view localName)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           localName == reinterpret_cast<const char*>(node->name);
}

std::string Attribute(xmlNodePtr node, const char* name)
{
    std::string value;
    // libxml2 returns a copy that the caller must free. A missing attribute and an empty one both
    // give an empty string.
    if (xmlChar* raw = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name))) {
        value = reinterpret_cast<const char*>(raw);
        xmlFree(raw);
    }
    return value;
}

// The child of `parent` in `ns` named `localName` whose "name" attribute is
// `name` (any child with that local name when `name` is null).
xmlNodePtr Child(xmlNodePtr parent, const char* ns, std::string_view localName, const std::string_view* name = nullptr)
{
    // Looks at direct children only; a null parent gives null, which lets lookups be nested.
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (Is(c, ns, localName) && (!name || Attribute(c, "name") == *name))
            return c;
    return nullptr;
}

// A QName attribute refers to a definition by its local part; the target
// namespace is that of this one document.
std::string_view LocalPart(std::string_view qname)
{
    // "tns:QuoteBinding" gives "QuoteBinding"; a name without a colon is returned whole.
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

} // namespace

xmlNodePtr TWSDLReader::FindPort(std::string_view service, std::string_view port) const
{
    xmlNodePtr definitions = FDocument ? xmlDocGetRootElement(FDocument) : nullptr;
    if (!Is(definitions, WSDLNamespace, "definitions"))
        return nullptr;
    return Child(Child(definitions, WSDLNamespace, "service", &service), WSDLNamespace, "port", &port);
}

xmlNodePtr TWSDLReader::FindBindingOperation(std::string_view service, std::string_view port,
                                             std::string_view operation) const
{
    xmlNodePtr portNode = FindPort(service, port);
    if (!portNode)
        return nullptr;
    // Kept in a named variable because bindingName is a view into it.
    const std::string bindingRef = Attribute(portNode, "binding");
    const std::string_view bindingName = LocalPart(bindingRef);
    xmlNodePtr binding = Child(xmlDocGetRootElement(FDocument), WSDLNamespace, "binding", &bindingName);
    return Child(binding, WSDLNamespace, "operation", &operation);
}

std::string TWSDLReader::SoapAddress(std::string_view service, std::string_view port) const
{
    xmlNodePtr address = Child(FindPort(service, port), WSDLSOAPNamespace, "address");
    return address ? Attribute(address, "location") : std::string{};
}

std::string TWSDLReader::SoapAction(std::string_view service, std::string_view port, std::string_view operation) const
{
    // Two elements are called operation: the WSDL one found first and the SOAP one inside it, told
    // apart by namespace.
    xmlNodePtr soapOperation = Child(FindBindingOperation(service, port, operation), WSDLSOAPNamespace, "operation");
    return soapOperation ? Attribute(soapOperation, "soapAction") : std::string{};
}

std::string TWSDLReader::BodyNamespace(std::string_view service, std::string_view port,
                                       std::string_view operation) const
{
    xmlNodePtr input = Child(FindBindingOperation(service, port, operation), WSDLNamespace, "input");
    xmlNodePtr body = Child(input, WSDLSOAPNamespace, "body");
    return body ? Attribute(body, "namespace") : std::string{};
}

} // namespace soap
