#include "soap/xml/SOAPDocument.h"

#include "soap/xml/XMLTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/xml/IdTable.h"
#include "soap/xml/NameTable.h"
#include "soap/xml/ParserInput.h"
#include "soap/xml/ParseFailure.h"
#include "soap/xml/ParserSource.h"
#include "soap/base/Platform.h"
#include "soap/xml/StartTagLimits.h"

#include <libxml/parser.h>
#include <libxml/encoding.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace soap {

namespace {

std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view{};
}

} // namespace

// Nodes, attributes and texts live in the blocks of one arena, which never
// move, so the pointers between them stay valid while the document grows;
// this is what keeps a parsed response at a small multiple of its size. The
// blocks are sized from the document, so that a large one is built in a
// few large blocks (backed by huge pages where the system has them) rather
// than in many small ones that each fault their pages in.
struct TSOAPDocument::TStore {
    // Small enough for a short message to take a few kilobytes, not 64.
    static constexpr std::size_t MinBlock = 8 * 1024;
    static constexpr std::size_t MaxBlock = 64 * 1024 * 1024;
    static constexpr std::size_t HugePage = platform::HugePageSize;

    struct TBlockDeleter {
        std::size_t Size;
        void operator()(std::byte* block) const noexcept { platform::FreeBlock(block, Size); }
    };
    using TBlock = std::unique_ptr<std::byte, TBlockDeleter>;
    std::vector<TBlock> Blocks;
    std::byte* Next = nullptr;
    std::size_t Left = 0;
    std::size_t BlockSize = MinBlock;
    const TSOAPName* EmptyName = nullptr;

    const TSOAPNode* DocumentElement = nullptr;
    TIdTable Targets; // id value -> element
    std::size_t SourceSize = 0;

    // Blocks of an eighth of the document: the tree of a SOAP message is one
    // to three times its size, and at most one block is left partly unused.
    void SizeBlocksFor(std::size_t documentSize)
    {
        BlockSize = std::clamp(documentSize / 8, MinBlock, MaxBlock);
        // Past a huge page, whole huge pages (such a block is aligned to
        // them, platform::AllocateBlock).
        if (BlockSize > HugePage)
            BlockSize = (BlockSize + HugePage - 1) / HugePage * HugePage;
    }

    // `n` bytes aligned to `align` (a power of two, at most 8); uninitialized.
    void* Allocate(std::size_t n, std::size_t align = 8)
    {
        const std::size_t padding = (0 - reinterpret_cast<std::uintptr_t>(Next)) & (align - 1);
        if (n + padding > Left)
            return AllocateInNewBlock(n);
        std::byte* p = Next + padding;
        Next = p + n;
        Left -= n + padding;
        return p;
    }

    // Grows the last allocation, which ends at `end`, by `n` bytes in place;
    // false (and nothing changed) when it is not the last or there is no room.
    bool Extend(const char* end, std::size_t n) noexcept
    {
        if (reinterpret_cast<const std::byte*>(end) != Next || n > Left)
            return false;
        Next += n;
        Left -= n;
        return true;
    }

    std::byte* NewBlock(std::size_t size)
    {
        Blocks.reserve(Blocks.size() + 1);
        auto* block = static_cast<std::byte*>(platform::AllocateBlock(size));
        Blocks.emplace_back(block, TBlockDeleter{size});
        return block;
    }

    [[gnu::noinline]] void* AllocateInNewBlock(std::size_t n)
    {
        // A request larger than a block gets a block of its own; the current
        // block goes on being filled.
        if (n > BlockSize / 4)
            return NewBlock(n);
        Next = NewBlock(BlockSize);
        Left = BlockSize;
        std::byte* p = Next;
        Next += n;
        Left -= n;
        return p;
    }

    TSOAPNode& NewNode(TSOAPNodeKind kind, const TSOAPName* name = nullptr)
    {
        auto* node = ::new (Allocate(sizeof(TSOAPNode))) TSOAPNode;
        node->SetName(name ? name : EmptyName, kind);
        return *node;
    }

    // `n` attributes side by side, to be assigned.
    TSOAPAttribute* NewAttributes(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        auto* count = static_cast<std::uint64_t*>(Allocate(sizeof(std::uint64_t) + n * sizeof(TSOAPAttribute)));
        *count = n;
        auto* first = reinterpret_cast<TSOAPAttribute*>(count + 1);
        std::uninitialized_default_construct_n(first, n);
        return first;
    }

    std::string_view CopyText(std::string_view s)
    {
        if (s.empty())
            return {};
        char* p = static_cast<char*>(Allocate(s.size(), 1));
        std::memcpy(p, s.data(), s.size());
        return {p, s.size()};
    }

    // Room for a node's text of `n` bytes (n > 0) after the length it is
    // stored with, which WriteLength sets.
    char* NewText(std::size_t n) { return static_cast<char*>(Allocate(sizeof(std::uint32_t) + n, 1)) + sizeof(std::uint32_t); }
    static void WriteLength(char* text, std::size_t n) noexcept
    {
        const auto length = static_cast<std::uint32_t>(n);
        std::memcpy(text - sizeof length, &length, sizeof length);
    }
    // A node's text, stored with its length; nullptr for "".
    const char* NodeText(std::string_view s)
    {
        if (s.empty())
            return nullptr;
        char* p = NewText(s.size());
        std::memcpy(p, s.data(), s.size());
        WriteLength(p, s.size());
        return p;
    }

    // A name and its texts, in the arena: the qualified name once, with the
    // prefix and the local name as its parts.
    const TSOAPName& AddName(std::string_view local, std::string_view prefix, std::string_view ns)
    {
        auto* name = ::new (Allocate(sizeof(TSOAPName))) TSOAPName;
        if (prefix.empty()) {
            name->QualifiedName = name->LocalName = CopyText(local);
        } else {
            char* p = static_cast<char*>(Allocate(prefix.size() + 1 + local.size(), 1));
            std::memcpy(p, prefix.data(), prefix.size());
            p[prefix.size()] = ':';
            std::memcpy(p + prefix.size() + 1, local.data(), local.size());
            name->QualifiedName = {p, prefix.size() + 1 + local.size()};
            name->Prefix = name->QualifiedName.substr(0, prefix.size());
            name->LocalName = name->QualifiedName.substr(prefix.size() + 1);
        }
        name->Namespace = CopyText(ns);
        return *name;
    }
};

// Builds the tree from libxml2's SAX2 events. libxml2 calls back through C
// frames, so nothing may be thrown across them: a failure is kept and the
// parser stopped, and the failure is raised once libxml2 has returned.
class TSOAPDocument::TBuilder {
public:
    TBuilder(TStore& store, std::string_view raw) : FStore(store), FRaw(raw), FFailure(raw) {}

    void Parse();

private:
    friend struct soap::TParserEvents;
    struct TOpen {
        TSOAPNode* Element;
        TSOAPNode* LastChild;
        std::size_t Declarations; // the namespace declarations it carries
    };
    static TBuilder& Of(void* ctx) { return *static_cast<TBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    template <class F>
    static void Guarded(void* ctx, F&& f) noexcept
    {
        TBuilder& b = Of(ctx);
        if (b.FException)
            return;
        try {
            f(b);
        } catch (...) {
            b.FException = std::current_exception();
            xmlStopParser(b.FCtxt);
        }
    }

    static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                               int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int /*nbDefaulted*/,
                               const xmlChar** attributes)
    {
        Guarded(ctx, [&](TBuilder& b) {
            b.StartElement(localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, attributes);
        });
    }
    static void OnEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TBuilder& b) {
            b.FlushText();
            b.FInScope -= b.FOpen.back().Declarations;
            b.FOpen.pop_back();
        });
    }
    static void OnCharacters(void* ctx, const xmlChar* ch, int len)
    {
        Guarded(ctx, [&](TBuilder& b) {
            if (!b.FOpen.empty() && len > 0)
                b.AppendText(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
        });
    }
    static void OnCData(void* ctx, const xmlChar* value, int len)
    {
        Guarded(ctx, [&](TBuilder& b) {
            b.AddLeaf(TSOAPNodeKind::CData, nullptr,
                      std::string_view(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len)));
        });
    }
    static void OnComment(void* ctx, const xmlChar* value)
    {
        Guarded(ctx, [&](TBuilder& b) { b.AddLeaf(TSOAPNodeKind::Comment, nullptr, View(value)); });
    }
    static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
    {
        Guarded(ctx, [&](TBuilder& b) { b.AddLeaf(TSOAPNodeKind::ProcessingInstruction, target, View(data)); });
    }
    // Once the encoding is settled, and before the first start tag is read.
    static void OnStartDocument(void* ctx)
    {
        Guarded(ctx, [](TBuilder& b) { b.FFailure.CheckStartTags(b.FCtxt); });
    }
    static void OnDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TBuilder& b) { b.FFailure.DocumentType(b.FCtxt); });
    }
    static void OnError(void* ctx, xmlErrorPtr error)
    {
        Guarded(ctx, [&](TBuilder& b) { b.FFailure.Error(b.FCtxt, error); });
    }
    // Errors that libxml2 raises without the parser context, such as a
    // failed character conversion: they belong to this parse too, and are
    // not to be printed on the process's standard error.
    static void OnContextFreeError(void* builder, xmlErrorPtr error)
    {
        auto* b = static_cast<TBuilder*>(builder);
        if (!b->FCtxt)
            return;
        Guarded(b->FCtxt, [&](TBuilder& self) { self.FFailure.ContextFreeError(self.FCtxt, error); });
    }

    // libxml2 hands names over from its dictionary, one pointer for each
    // distinct text, so pointers are the key.
    const TSOAPName* Name(const xmlChar* local, const xmlChar* prefix, const xmlChar* ns)
    {
        return FNames.Find(TNameKey{local, prefix, ns},
                           [&] { return &FStore.AddName(View(local), View(prefix), View(ns)); });
    }

    // The name of a namespace declaration of `prefix` (nullptr: the default
    // namespace), kept apart from element and attribute names by a key no
    // dictionary can hand over.
    const TSOAPName* DeclarationName(const xmlChar* prefix)
    {
        const auto* marker = reinterpret_cast<const xmlChar*>(&FNames);
        return FNames.Find(TNameKey{prefix, marker, marker}, [&] {
            return prefix ? &FStore.AddName(View(prefix), "xmlns", XMLNSNamespace)
                          : &FStore.AddName("xmlns", "", XMLNSNamespace);
        });
    }

    std::string_view AttributeText(const xmlChar* begin, const xmlChar* end)
    {
        return FStore.CopyText(AttributeValue(begin, end, FScratch));
    }

    void Link(TSOAPNode& node)
    {
        TOpen& parent = FOpen.back();
        node.FParent = parent.Element;
        if (parent.LastChild)
            parent.LastChild->FNextSibling = &node;
        else
            parent.Element->FFirstChild = &node;
        parent.LastChild = &node;
    }

    // The text between two pieces of markup comes in one or more pieces; it
    // is gathered at the top of the arena, where it can grow in place, and
    // only when the block runs out in a buffer of its own.
    void AppendText(const char* ch, std::size_t n)
    {
        if (FSpilled) {
            FPendingText.append(ch, n);
        } else if (FPendingSize == 0) {
            FPendingData = FStore.NewText(n);
            std::memcpy(FPendingData, ch, n);
            FPendingSize = n;
        } else if (FStore.Extend(FPendingData + FPendingSize, n)) {
            std::memcpy(FPendingData + FPendingSize, ch, n);
            FPendingSize += n;
        } else {
            FPendingText.assign(FPendingData, FPendingSize);
            FPendingText.append(ch, n);
            FSpilled = true;
        }
    }

    void FlushText()
    {
        if (FPendingSize == 0)
            return;
        const char* text;
        if (FSpilled) {
            text = FStore.NodeText(FPendingText);
        } else {
            TStore::WriteLength(FPendingData, FPendingSize);
            text = FPendingData;
        }
        TSOAPNode& node = FStore.NewNode(TSOAPNodeKind::Text);
        node.FData.Text = text;
        Link(node);
        FPendingData = nullptr;
        FPendingSize = 0;
        if (FSpilled) {
            FPendingText.clear();
            FSpilled = false;
        }
    }

    // Comments and processing instructions outside the document element are
    // not part of the tree.
    void AddLeaf(TSOAPNodeKind kind, const xmlChar* target, std::string_view value)
    {
        if (FOpen.empty())
            return;
        FlushText();
        TSOAPNode& node = FStore.NewNode(kind);
        if (target)
            node.SetName(Name(target, nullptr, nullptr), kind);
        node.FData.Text = FStore.NodeText(value);
        Link(node);
    }

    void StartElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                      const xmlChar** namespaces, int nbAttributes, const xmlChar** attributes)
    {
        FlushText();
        TSOAPNode& node = FStore.NewNode(TSOAPNodeKind::Element, Name(localname, prefix, uri));
        const std::size_t count = static_cast<std::size_t>(nbNamespaces) + static_cast<std::size_t>(nbAttributes);
        TSOAPAttribute* out = FStore.NewAttributes(count);
        std::size_t k = 0;
        for (int i = 0; i < nbNamespaces; ++i) {
            const xmlChar* declared = namespaces[2 * i];
            const xmlChar* name = namespaces[2 * i + 1];
            out[k++] = TSOAPAttribute{DeclarationName(declared), FStore.CopyText(View(name))};
        }
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            const TSOAPAttribute attribute{Name(a[0], a[1], a[2]), AttributeText(a[3], a[4])};
            out[k++] = attribute;
            if (!a[1] && a[0][0] == 'i' && a[0][1] == 'd' && a[0][2] == 0)
                FStore.Targets.Append(attribute.Value, &node);
        }
        node.FData.Attributes = out;
        if (FOpen.empty()) {
            if (!FStore.DocumentElement)
                FStore.DocumentElement = &node;
        } else {
            Link(node);
        }
        FOpen.push_back(TOpen{&node, nullptr, static_cast<std::size_t>(nbNamespaces)});
        FInScope += static_cast<std::size_t>(nbNamespaces);
        if (FInScope > MaxNamespaceDeclarationsInScope)
            FFailure.TooManyDeclarations(FCtxt);
    }

    TStore& FStore;
    std::string_view FRaw;
    TChunkReader FReader;
    xmlParserCtxtPtr FCtxt = nullptr;
    std::vector<TOpen> FOpen;
    std::size_t FInScope = 0; // namespace declarations on the open elements
    // The text being gathered: at the top of the arena, or in FPendingText
    // once it has spilled out of its block.
    char* FPendingData = nullptr;
    std::size_t FPendingSize = 0;
    bool FSpilled = false;
    std::string FPendingText;
    TNameTable<const TSOAPName*> FNames;
    std::exception_ptr FException;
    TParseFailure FFailure;
    std::string FScratch;
};

void TSOAPDocument::TBuilder::Parse()
{
    TParseFailure::CheckSize(FRaw);
    FReader.Rest = FRaw;
    const TParserContext context(FReader);
    xmlParserCtxtPtr ctxt = context.get();
    FCtxt = ctxt;

    context.Parse(TParserEvents::Of<TBuilder>(), this);

    if (FException)
        std::rethrow_exception(FException);
    FFailure.RaiseIfFailed(ctxt);
    FCtxt = nullptr;
    if (!FStore.Targets.Seal())
        throw EListError(texts::DuplicatesNotAllowed);
}

TSOAPDocument::TSOAPDocument(std::string_view bytes) : FStore(std::make_unique<TStore>())
{
    FStore->EmptyName = &FStore->AddName("", "", "");
    FStore->SourceSize = bytes.size();
    FStore->SizeBlocksFor(bytes.size());
    TBuilder(*FStore, bytes).Parse();
}

TSOAPDocument::~TSOAPDocument() = default;

const TSOAPNode* TSOAPDocument::DocumentElement() const noexcept { return FStore->DocumentElement; }

const TSOAPNode* TSOAPDocument::Target(std::string_view href) const noexcept
{
    if (!href.starts_with('#'))
        return nullptr;
    return FStore->Targets.Find(href.substr(1));
}

std::size_t TSOAPDocument::TargetCount() const noexcept { return FStore->Targets.Size(); }

std::optional<std::size_t> TSOAPDocument::TargetPlace(std::string_view id) const noexcept
{
    return FStore->Targets.Place(id);
}

std::size_t TSOAPDocument::SourceSize() const noexcept { return FStore->SourceSize; }

} // namespace soap
