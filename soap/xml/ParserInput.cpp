#include "soap/xml/ParserInput.h"

#include <libxml/dict.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace soap {

namespace {

// libxml2 makes a document of its own for entity declarations that it
// reads while SAX is already disabled by an earlier error; it is the
// context owner's to free.
struct TCtxtDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const noexcept
    {
        if (ctxt->myDoc)
            xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt);
    }
};
using TOwnedCtxt = std::unique_ptr<xmlParserCtxt, TCtxtDeleter>;

// Routes the errors libxml2 raises without a parser context to `handler`
// while it lives; libxml2 keeps that routing per thread.
class TContextFreeErrors {
public:
    TContextFreeErrors(void* context, xmlStructuredErrorFunc handler)
        : FHandler(xmlStructuredError), FContext(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(context, handler);
    }
    ~TContextFreeErrors() { xmlSetStructuredErrorFunc(FContext, FHandler); }
    TContextFreeErrors(const TContextFreeErrors&) = delete;
    TContextFreeErrors& operator=(const TContextFreeErrors&) = delete;

private:
    xmlStructuredErrorFunc FHandler;
    void* FContext;
};

// The context this thread's last parse left, reset, with its companion; or
// none.
struct TKeptContext {
    TOwnedCtxt Ctxt;
    std::unique_ptr<TParserCompanion> Companion;
};
thread_local TKeptContext kept;

} // namespace

std::string_view AttributeValue(const xmlChar* begin, const xmlChar* end, std::string& scratch)
{
    const std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    if (raw.find('&') == std::string_view::npos)
        return raw;
    scratch.clear();
    scratch.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        scratch += raw[i];
        if (raw[i] == '&' && raw.substr(i).starts_with("&#38;"))
            i += 4;
    }
    return scratch;
}

int TChunkReader::Read(void* context, char* out, int size) noexcept
{
    TChunkReader& reader = *static_cast<TChunkReader*>(context);
    const std::size_t count = std::min(reader.Rest.size(), static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(out, reader.Rest.data(), count);
    reader.Rest.remove_prefix(count);
    return static_cast<int>(count);
}

TParserContext::TParserContext(TChunkReader& reader)
{
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
    TOwnedCtxt ctxt = std::move(kept.Ctxt);
    FCompanion = std::move(kept.Companion);
    if (!ctxt)
        ctxt.reset(xmlNewParserCtxt());
    if (!ctxt)
        throw std::bad_alloc();
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(&TChunkReader::Read, nullptr, &reader, XML_CHAR_ENCODING_NONE);
    if (!buffer)
        throw std::bad_alloc();
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        throw std::bad_alloc();
    }
    inputPush(ctxt.get(), input);
    FCtxt = ctxt.release();
}

void TParserContext::Parse(const TParserEvents& events, void* owner) const
{
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = events.StartDocument;
    sax.internalSubset = events.DocumentType;
    sax.startElementNs = events.StartElement;
    sax.endElementNs = events.EndElement;
    sax.characters = events.Characters;
    sax.ignorableWhitespace = events.Characters;
    sax.cdataBlock = events.CData;
    sax.comment = events.Comment;
    sax.processingInstruction = events.ProcessingInstruction;
    sax.serror = events.Error;
    *FCtxt->sax = sax;
    FCtxt->userData = FCtxt;
    FCtxt->_private = owner;
    const TContextFreeErrors contextFree(owner, events.ContextFreeError);
    xmlCtxtUseOptions(FCtxt, XML_PARSE_NONET);
    xmlParseDocument(FCtxt);
}

TParserContext::~TParserContext()
{
    TOwnedCtxt ctxt(FCtxt);
    if (kept.Ctxt || (FCompanion && !FCompanion->WorthKeeping()) ||
        xmlDictSize(ctxt->dict) > static_cast<int>(MaxKeptNames) || xmlDictGetUsage(ctxt->dict) > MaxKeptNameBytes)
        return;
    // Frees the input (which reads from a reader about to go) and the state
    // of this parse, open elements and namespace bindings of a parse stopped
    // half-way included; the dictionary stays.
    xmlCtxtReset(ctxt.get());
    kept.Ctxt = std::move(ctxt);
    kept.Companion = std::move(FCompanion);
}

} // namespace soap
