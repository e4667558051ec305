/*
 * Looks up attributes and namespace bindings by linear scans over a node's attribute array; only
 * the prefix lookup goes on to the ancestors.
 */
#include "soap/xml/SOAPNode.h"


namespace soap {

std::optional<std::string_view> TSOAPNode::UnprefixedAttribute(std::string_view localName) const noexcept
{
    // The namespace test keeps out a plain xmlns, which has no prefix but lies in XMLNSNamespace:
    // asking for "xmlns" gives nullopt.
    for (const TSOAPAttribute& a : Attributes())
        if (a.Name->Prefix.empty() && a.Name->Namespace.empty() && a.Name->LocalName == localName)
            return a.Value;
    return std::nullopt;
}

std::optional<std::string_view> TSOAPNode::Attribute(std::string_view ns, std::string_view localName) const noexcept
{
    // The prefix plays no part, so a:id and b:id both match when a and b are bound to `ns`.
    for (const TSOAPAttribute& a : Attributes())
        if (a.Name->LocalName == localName && a.Name->Namespace == ns)
            return a.Value;
    return std::nullopt;
}

std::optional<std::string_view> TSOAPNode::NamespaceOfPrefix(std::string_view prefix) const noexcept
{
    if (!IsElement())
        return std::nullopt;
    // Going outwards makes the inner declaration win: with xmlns:p="a" on the parent and
    // xmlns:p="b" here, "p" gives "b".
    for (const TSOAPNode* e = this; e; e = e->FParent) {
        for (const TSOAPAttribute& a : e->Attributes()) {
            if (!a.IsNamespaceDeclaration())
                continue;
            // xmlns:p is named p with prefix "xmlns"; xmlns is named xmlns.
            const bool declares = prefix.empty() ? a.Name->Prefix.empty()
                                                 : a.Name->Prefix == "xmlns" && a.Name->LocalName == prefix;
            // An xmlns="" ends the search too, so an outer default namespace does not show
            // through.
            if (declares)
                return a.Value;
        }
    }
    if (prefix.empty())
        return std::string_view{};
    return std::nullopt;
}

} // namespace soap
