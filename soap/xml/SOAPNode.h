// TSOAPNode: a node of a parsed SOAP document (TSOAPDocument): an element,
// a text, a CDATA section, a comment or a processing instruction. Nodes are
// read-only, owned by their document and valid as long as it lives; names and
// texts are UTF-8 and views into the document.
#pragma once

#include "soap/base/Namespaces.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace soap {

// The name of an element, attribute or processing instruction, as written
// and as resolved against the namespace declarations in scope.
struct TSOAPName {
    std::string_view LocalName;
    std::string_view Prefix;        // "" without prefix
    std::string_view Namespace;     // the namespace name the prefix is bound to; "" for none
    std::string_view QualifiedName; // as written: "prefix:local", or "local"
};

// An attribute of an element. Namespace declarations are attributes too
// (xmlns:NS1 has prefix "xmlns" and local name "NS1", xmlns has local name
// "xmlns"); their Name->Namespace is XMLNSNamespace and Value the declared name.
struct TSOAPAttribute {
    const TSOAPName* Name;
    std::string_view Value;

    // Whether this is a namespace declaration rather than an attribute.
    bool IsNamespaceDeclaration() const noexcept { return Name->Namespace == XMLNSNamespace; }
};

enum class TSOAPNodeKind : std::uint8_t { Element, Text, CData, Comment, ProcessingInstruction };

class TSOAPNode {
public:
    // An unlinked element without name; only a document makes nodes.
    TSOAPNode() = default;
    TSOAPNode(const TSOAPNode&) = delete;
    TSOAPNode& operator=(const TSOAPNode&) = delete;

    // What the node is.
    TSOAPNodeKind Kind() const noexcept { return static_cast<TSOAPNodeKind>(FNameAndKind & KindBits); }
    // Whether the node is an element.
    bool IsElement() const noexcept { return Kind() == TSOAPNodeKind::Element; }
    // The name of an element, or the target of a processing instruction (as
    // its local name); an empty name for the other kinds.
    const TSOAPName& Name() const noexcept { return *NamePointer(); }
    // Shorthands for Name().LocalName and Name().Namespace.
    std::string_view LocalName() const noexcept { return NamePointer()->LocalName; }
    std::string_view Namespace() const noexcept { return NamePointer()->Namespace; }
    // The content of a text, CDATA section, comment or processing instruction
    // (character and entity references replaced); "" for an element.
    std::string_view Value() const noexcept
    {
        if (IsElement() || !FData.Text)
            return {};
        std::uint32_t length;
        std::memcpy(&length, FData.Text - sizeof length, sizeof length);
        return {FData.Text, length};
    }

    // The parent element; nullptr for the document element.
    const TSOAPNode* Parent() const noexcept { return FParent; }
    // The first child node; nullptr when there is none (always for non-elements).
    const TSOAPNode* FirstChild() const noexcept { return FFirstChild; }
    // The next node with the same parent; nullptr after the last one.
    const TSOAPNode* NextSibling() const noexcept { return FNextSibling; }
    // The first child that is an element; nullptr when there is none.
    const TSOAPNode* FirstElementChild() const noexcept { return FirstElementFrom(FFirstChild); }
    // The next sibling that is an element; nullptr when there is none.
    const TSOAPNode* NextElementSibling() const noexcept { return FirstElementFrom(FNextSibling); }

    // The attributes of an element in document order, namespace declarations
    // first; empty for the other kinds.
    std::span<const TSOAPAttribute> Attributes() const noexcept
    {
        if (!IsElement() || !FData.Attributes)
            return {};
        return {FData.Attributes, static_cast<std::size_t>(reinterpret_cast<const std::uint64_t*>(FData.Attributes)[-1])};
    }
    // The value of the attribute named exactly `localName` without prefix;
    // nullopt when the element has none.
    std::optional<std::string_view> UnprefixedAttribute(std::string_view localName) const noexcept;
    // The value of the attribute `localName` in namespace `ns` (exact
    // comparisons); nullopt when the element has none.
    std::optional<std::string_view> Attribute(std::string_view ns, std::string_view localName) const noexcept;
    // The namespace name that `prefix` ("": the default namespace) is bound
    // to at this element, by the declarations on it and its ancestors: the
    // nearest one counts. "" for the default namespace when none is declared
    // (or it is undeclared with xmlns=""); nullopt for a prefix that no
    // declaration binds, and for any prefix on a node that is no element.
    std::optional<std::string_view> NamespaceOfPrefix(std::string_view prefix) const noexcept;

private:
    friend class TSOAPDocument;

    const TSOAPNode* FParent = nullptr;
    const TSOAPNode* FFirstChild = nullptr;
    const TSOAPNode* FNextSibling = nullptr;
    // Names are aligned to at least eight bytes, which leaves the low bits
    // of their address to the kind: a node is five words.
    static constexpr std::uintptr_t KindBits = 7;
    static_assert(alignof(TSOAPName) > KindBits);

    // `n` or the first element among its next siblings.
    static const TSOAPNode* FirstElementFrom(const TSOAPNode* n) noexcept
    {
        while (n && !n->IsElement())
            n = n->FNextSibling;
        return n;
    }

    const TSOAPName* NamePointer() const noexcept
    {
        return reinterpret_cast<const TSOAPName*>(FNameAndKind & ~KindBits);
    }
    void SetName(const TSOAPName* name, TSOAPNodeKind kind) noexcept
    {
        FNameAndKind = reinterpret_cast<std::uintptr_t>(name) | static_cast<std::uintptr_t>(kind);
    }

    std::uintptr_t FNameAndKind = 0; // the name's address | the kind
    // A text is preceded by its length (four bytes, unaligned), an attribute
    // array by its count (eight bytes); nullptr for none.
    union {
        const char* Text;                  // non-elements: the content
        const TSOAPAttribute* Attributes;  // elements
    } FData{nullptr};
};

} // namespace soap
