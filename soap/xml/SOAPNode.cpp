#include "soap/xml/SOAPNode.h"

#include "soap/base/XmlEscape.h"

namespace soap {

namespace {

void AppendOpening(std::string& out, const TSOAPNode& node)
{
    switch (node.Kind()) {
    case TSOAPNodeKind::Element:
        out += '<';
        out += node.Name().QualifiedName;
        for (const TSOAPAttribute& a : node.Attributes()) {
            out += ' ';
            out += a.Name->QualifiedName;
            out += "=\"";
            AppendEscapedAttribute(out, a.Value);
            out += '"';
        }
        out += node.FirstChild() ? ">" : "/>";
        break;
    case TSOAPNodeKind::Text:
        AppendEscapedText(out, node.Value());
        break;
    case TSOAPNodeKind::CData:
        out += "<![CDATA[";
        out += node.Value();
        out += "]]>";
        break;
    case TSOAPNodeKind::Comment:
        out += "<!--";
        out += node.Value();
        out += "-->";
        break;
    case TSOAPNodeKind::ProcessingInstruction:
        out += "<?";
        out += node.Name().QualifiedName;
        if (!node.Value().empty()) {
            out += ' ';
            out += node.Value();
        }
        out += "?>";
        break;
    }
}

void AppendClosing(std::string& out, const TSOAPNode& element)
{
    if (!element.FirstChild())
        return;
    out += "</";
    out += element.Name().QualifiedName;
    out += '>';
}

} // namespace

std::optional<std::string_view> TSOAPNode::UnprefixedAttribute(std::string_view localName) const noexcept
{
    for (const TSOAPAttribute& a : Attributes())
        if (a.Name->Prefix.empty() && a.Name->Namespace.empty() && a.Name->LocalName == localName)
            return a.Value;
    return std::nullopt;
}

std::optional<std::string_view> TSOAPNode::Attribute(std::string_view ns, std::string_view localName) const noexcept
{
    for (const TSOAPAttribute& a : Attributes())
        if (a.Name->LocalName == localName && a.Name->Namespace == ns)
            return a.Value;
    return std::nullopt;
}

std::optional<std::string_view> TSOAPNode::NamespaceOfPrefix(std::string_view prefix) const noexcept
{
    if (!IsElement())
        return std::nullopt;
    for (const TSOAPNode* e = this; e; e = e->FParent) {
        for (const TSOAPAttribute& a : e->Attributes()) {
            if (!a.IsNamespaceDeclaration())
                continue;
            // xmlns:p is named p with prefix "xmlns"; xmlns is named xmlns.
            const bool declares = prefix.empty() ? a.Name->Prefix.empty()
                                                 : a.Name->Prefix == "xmlns" && a.Name->LocalName == prefix;
            if (declares)
                return a.Value;
        }
    }
    if (prefix.empty())
        return std::string_view{};
    return std::nullopt;
}

std::string TSOAPNode::XML() const
{
    std::string out;
    AppendXML(out);
    return out;
}

// A walk along the parent links rather than recursion: the depth of the
// subtree is the document's, which is not ours to choose.
void TSOAPNode::AppendXML(std::string& out) const
{
    const TSOAPNode* n = this;
    for (;;) {
        AppendOpening(out, *n);
        if (n->FFirstChild) {
            n = n->FFirstChild;
            continue;
        }
        while (n != this && !n->FNextSibling) {
            n = n->FParent;
            AppendClosing(out, *n);
        }
        if (n == this)
            return;
        n = n->FNextSibling;
    }
}

} // namespace soap
