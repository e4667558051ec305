// How libxml2's parser is given a document held in memory, and run over it:
// the document a few kilobytes at a time, as the parser reads them, rather
// than as a copy of the whole document first (what libxml2's memory parser
// makes): less memory touched, and the bytes copied stay in the cache.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace soap {

// The bytes not yet handed to the parser.
struct TChunkReader {
    std::string_view Rest;

    // Copies up to `size` of the next bytes to `out`; the number copied, 0
    // at the end.
    static int Read(void* context, char* out, int size) noexcept;
};

// The value of an attribute that the parser hands over as `begin`..`end`.
// Without entity substitution libxml2 hands an ampersand in an attribute
// value on as the reference "&#38;" (every other reference is already
// replaced, and no other entity can exist without a DTD): such a value is
// written anew into `scratch`, and the view is into it.
std::string_view AttributeValue(const xmlChar* begin, const xmlChar* end, std::string& scratch);

// The callbacks of a parse (SAX2, with namespaces). Whitespace between
// markup comes as characters. ContextFreeError gets the errors libxml2
// raises without the parser context (a failed character conversion), some
// of them while the parser regrows its buffers, where it must not be
// stopped.
struct TParserEvents {
    startDocumentSAXFunc StartDocument;
    internalSubsetSAXFunc DocumentType;
    startElementNsSAX2Func StartElement;
    endElementNsSAX2Func EndElement;
    charactersSAXFunc Characters;
    cdataBlockSAXFunc CData;
    commentSAXFunc Comment;
    processingInstructionSAXFunc ProcessingInstruction;
    xmlStructuredErrorFunc Error;
    xmlStructuredErrorFunc ContextFreeError;

    // The events of `Handler`, whose static callbacks bear the names below
    // (private ones need `friend struct soap::TParserEvents`).
    template <class Handler>
    static constexpr TParserEvents Of() noexcept
    {
        return {&Handler::OnStartDocument,
                &Handler::OnDocumentType,
                &Handler::OnStartElement,
                &Handler::OnEndElement,
                &Handler::OnCharacters,
                &Handler::OnCData,
                &Handler::OnComment,
                &Handler::OnProcessingInstruction,
                &Handler::OnError,
                &Handler::OnContextFreeError};
    }
};

// What a reader keeps beside a parser context from one parse to the next:
// things keyed by the context's dictionary (its names), which live exactly
// as long as that dictionary.
class TParserCompanion {
public:
    virtual ~TParserCompanion() = default;
    // False when it has grown beyond what a thread should keep.
    virtual bool WorthKeeping() const noexcept { return true; }
};

// A parser context that reads its document from `reader`, which must outlive
// it. Each thread keeps the context of its last parse, reset, for its next
// one: making a context and its name dictionary costs a fifth of parsing a
// 20 KB message, and a message like the last one then finds its names in the
// dictionary instead of adding them. A context whose dictionary holds more
// than MaxKeptNames names, or more than MaxKeptNameBytes of them, or whose
// companion is no longer worth keeping, is freed instead of kept, its
// companion with it: a thread keeps no more than that of what it has read.
class TParserContext {
public:
    static constexpr std::size_t MaxKeptNames = 4096;
    static constexpr std::size_t MaxKeptNameBytes = 1024 * 1024;

    // Initializes libxml2 on first use. Throws std::bad_alloc when out of
    // memory.
    explicit TParserContext(TChunkReader& reader);
    ~TParserContext();
    TParserContext(const TParserContext&) = delete;
    TParserContext& operator=(const TParserContext&) = delete;

    xmlParserCtxtPtr get() const noexcept { return FCtxt; }

    // The companion of type T kept with this context's dictionary, made on
    // first use (replacing one of another type).
    template <class T>
    T& Companion()
    {
        if (auto* companion = dynamic_cast<T*>(FCompanion.get()))
            return *companion;
        FCompanion = std::make_unique<T>();
        return static_cast<T&>(*FCompanion);
    }

    // Parses the document, calling `events`; the callbacks find `owner` as
    // the context's _private, and ContextFreeError gets `owner` itself. No
    // network access; entities stay unexpanded and libxml2's limits hold
    // (no XML_PARSE_NOENT, DTDLOAD, DTDATTR or HUGE).
    void Parse(const TParserEvents& events, void* owner) const;

private:
    xmlParserCtxtPtr FCtxt;
    std::unique_ptr<TParserCompanion> FCompanion;
};

} // namespace soap
