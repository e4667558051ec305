#include "soap/message/StreamingDecoder.h"

#include "soap/message/FieldElementCache.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/xml/IdTable.h"
#include "soap/base/Namespaces.h"
#include "soap/xml/ParserInput.h"
#include "soap/xml/ParserSource.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/base/SeededHash.h"
#include "soap/xml/StartTagLimits.h"
#include "soap/message/ValueReader.h"

#include <libxml/dict.h>
#include <libxml/parser.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soap {

namespace {

std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view{};
}

// Where a value goes once read: the result, a field of an object, or a slot
// of an array. Objects never move once made, and array slots are found by
// their place, so a destination stays valid while the result grows.
struct TDestination {
    enum class TWhere : std::uint8_t { Result, Field, ArraySlot };
    TWhere Where = TWhere::Result;
    int Depth = 0;                   // objects and arrays around it, as TValueReader counts them
    const TTypeInfo* Type = nullptr; // the type of the value
    union {
        TRemotable* Object = nullptr; // Field: the object
        TRemotableArray* Array;       // ArraySlot: the array
    };
    union {
        const TFieldInfo* Field = nullptr; // Field: the field
        std::size_t Index;                 // ArraySlot: the slot's place
    };

    static TDestination Result(const TTypeInfo& type)
    {
        TDestination d;
        d.Type = &type;
        return d;
    }
    static TDestination FieldOf(TRemotable& object, const TFieldInfo& field, int depth)
    {
        TDestination d;
        d.Where = TWhere::Field;
        d.Depth = depth;
        d.Type = field.Type;
        d.Object = &object;
        d.Field = &field;
        return d;
    }
    static TDestination SlotOf(TRemotableArray& array, std::size_t index, const TTypeInfo& type, int depth)
    {
        TDestination d;
        d.Where = TWhere::ArraySlot;
        d.Depth = depth;
        d.Type = &type;
        d.Array = &array;
        d.Index = index;
        return d;
    }
};

class TEventReader {
public:
    TEventReader(std::string_view raw, const TTypeInfo& type, TSOAPConvertOptions options)
        : FRaw(raw), FType(type), FOptions(options)
    {
    }

    bool Run(TResultValue& result);

private:
    friend struct soap::TParserEvents;

    // What the element being read is, and how its children are taken.
    enum class TFrameKind : std::uint8_t {
        Envelope, // the document element
        Body,
        Response, // the first element of the Body
        Skip,     // not read; ids in it are still entered
        Object,
        Array,
        Text, // a text, integer, boolean or scalar value
    };
    struct TFrame {
        explicit TFrame(TFrameKind kind, int depth = 0) : Kind(kind), Depth(depth) {}

        TFrameKind Kind;
        int Depth; // objects and arrays around the children
        int Declarations = 0;
        TRemotable* Object = nullptr;
        const TTypeInfo* Type = nullptr; // Object: its class; Array: the element type
        TFieldElementCache<const xmlChar*>::TFields* Fields = nullptr; // Object: its field names
        std::uint64_t Taken = 0; // Object: the fields read
        TRemotableArray* Array = nullptr;
    };

    static TEventReader& Of(void* ctx)
    {
        return *static_cast<TEventReader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    // libxml2 calls back through C frames: nothing may be thrown across them.
    // The parser is stopped once a callback that declined has returned:
    // stopping it frees its input, into which the callback's texts point.
    template <class F>
    static void Guarded(void* ctx, F&& f) noexcept
    {
        TEventReader& d = Of(ctx);
        if (!d.FDeclined) {
            try {
                f(d);
            } catch (...) {
                d.FDeclined = true;
            }
        }
        if (d.FDeclined)
            xmlStopParser(d.FCtxt);
    }

    void Decline() noexcept { FDeclined = true; }

    static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri,
                               int nbNamespaces, const xmlChar**, int nbAttributes, int, const xmlChar** attributes)
    {
        Guarded(ctx, [&](TEventReader& d) {
            d.StartElement(localname, uri, nbNamespaces, nbAttributes, attributes);
        });
    }
    static void OnEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TEventReader& d) { d.EndElement(); });
    }
    static void OnCharacters(void* ctx, const xmlChar* ch, int len)
    {
        Guarded(ctx, [&](TEventReader& d) {
            if (!d.FFrames.empty() && d.FFrames.back().Kind == TFrameKind::Text && len > 0) {
                if (!d.FInText)
                    ++d.FTextNodes;
                d.FInText = true;
                d.FText.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
            }
        });
    }
    static void OnCData(void* ctx, const xmlChar* value, int len)
    {
        Guarded(ctx, [&](TEventReader& d) {
            if (!d.FFrames.empty() && d.FFrames.back().Kind == TFrameKind::Text) {
                ++d.FTextNodes;
                d.FInText = false;
                d.FText.append(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len));
            }
        });
    }
    // A comment or processing instruction is part of a value's text only
    // as markup, which the tree decoder writes out.
    static void OnMarkup(void* ctx)
    {
        Guarded(ctx, [](TEventReader& d) {
            if (!d.FFrames.empty() && d.FFrames.back().Kind == TFrameKind::Text)
                d.Decline();
        });
    }
    static void OnComment(void* ctx, const xmlChar*) { OnMarkup(ctx); }
    static void OnProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*) { OnMarkup(ctx); }
    static void OnStartDocument(void* ctx)
    {
        Guarded(ctx, [](TEventReader& d) {
            std::string converted;
            if (FindStartTagBreach(SourceText(d.FCtxt, d.FRaw, converted)))
                d.Decline();
        });
    }
    static void OnDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TEventReader& d) { d.Decline(); });
    }
    static void OnError(void* ctx, xmlErrorPtr error)
    {
        if (error && error->level >= XML_ERR_ERROR)
            Guarded(ctx, [](TEventReader& d) { d.Decline(); });
    }
    // Raised without the parser context, such as a failed character
    // conversion, possibly while the parser regrows its buffers: the parser
    // is stopped by the next callback, not from here.
    static void OnContextFreeError(void* decoder, xmlErrorPtr error)
    {
        if (error && error->level >= XML_ERR_ERROR)
            static_cast<TEventReader*>(decoder)->Decline();
    }

    // What the attributes of an element say to the reader.
    struct TMarks {
        std::optional<std::string_view> Id;   // unprefixed id
        std::optional<std::string_view> Href; // unprefixed href
        bool Nil = false;                     // xsi:nil or xsi:NULL set
    };

    // Attribute names come from the parser's dictionary, so the ones that
    // matter are known by their addresses. A value with an ampersand comes
    // as "&#38;" without entity substitution: an id or href with one is
    // left to the tree. So is a text that may be typed as binary data: its
    // type's prefix is resolved through the declarations in scope, which
    // only the tree keeps.
    TMarks Marks(int nbAttributes, const xmlChar** attributes)
    {
        TMarks marks;
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            const std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
            if (a[0] == FNil || a[0] == FNULL) {
                marks.Nil = marks.Nil || MarksNil(View(a[0]), View(a[2]), value, FOptions);
                continue;
            }
            if (a[0] == FXSIType) {
                if (MayNameBinaryType(value))
                    Decline();
                continue;
            }
            if (a[1] || (a[0] != FId && a[0] != FHref))
                continue;
            if (value.find('&') != std::string_view::npos)
                Decline();
            auto& mark = a[0] == FId ? marks.Id : marks.Href;
            if (!mark)
                mark = value;
        }
        return marks;
    }

    // Keeps `id` for the check made at the end.
    std::uint32_t KeepId(std::string_view id)
    {
        if (FIdTexts.size() + id.size() > UINT32_MAX)
            throw std::bad_alloc();
        const auto offset = static_cast<std::uint32_t>(FIdTexts.size());
        FIdTexts.append(id);
        return offset;
    }
    std::string_view IdText(std::uint32_t offset, std::uint32_t length) const noexcept
    {
        return std::string_view(FIdTexts).substr(offset, length);
    }

    void Push(TFrame frame, int declarations)
    {
        frame.Declarations = declarations;
        FFrames.push_back(frame);
    }

    void StartElement(const xmlChar* localname, const xmlChar* uri, int nbNamespaces, int nbAttributes,
                      const xmlChar** attributes);
    void EndElement();
    // Where a child element of the innermost frame goes when it is read as
    // a value; false when it is not read.
    bool ChildDestination(const xmlChar* localname, TDestination& destination);
    void ReadElement(const TDestination& destination, int nbNamespaces, const TMarks& marks, bool followReference);
    // Whether every id kept differs from every other.
    bool IdsDiffer() const;
    void Put(const TDestination& destination, std::unique_ptr<TRemotable> object);
    void PutText(const TDestination& destination, std::string_view text);

    std::string_view FRaw;
    const TTypeInfo& FType;
    TSOAPConvertOptions FOptions;
    xmlParserCtxtPtr FCtxt = nullptr;
    bool FDeclined = false;

    std::vector<TFrame> FFrames;
    std::size_t FInScope = 0; // namespace declarations on the open elements
    bool FBodySeen = false;
    bool FResponseSeen = false;
    bool FReturnSeen = false;
    TResultValue FResult;

    // The names of the attributes that matter, from the parser's dictionary.
    const xmlChar* FId = nullptr;
    const xmlChar* FHref = nullptr;
    const xmlChar* FNil = nullptr;
    const xmlChar* FNULL = nullptr;
    const xmlChar* FXSIType = nullptr; // "type", in whatever namespace

    // References wait for their targets, which must come after them.
    // Encoders mostly write targets in the order of their references, so
    // an element with an id is first compared with the oldest reference not
    // yet met; only when targets come in another order are the waiting
    // references looked up by id (FById, made then). Every id that is no
    // target is only kept, and at the end all ids kept must differ: an id
    // referred to twice, or back, or met twice, or met in place and
    // referred to as well, is the tree's.
    struct TWaiting {
        std::uint32_t Offset; // the id, in FIdTexts
        std::uint32_t Length;
        bool Met;
        TDestination Destination;
    };
    struct TIdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return SeededHash(id); }
    };
    using TIdPlaces = std::unordered_map<std::string, std::size_t, TIdHash, std::equal_to<>>;
    // The target of FWaiting[i] is met: the waiting reference it stood for.
    const TDestination& Meet(std::size_t i)
    {
        FWaiting[i].Met = true;
        while (FNextWaiting < FWaiting.size() && FWaiting[FNextWaiting].Met)
            ++FNextWaiting;
        return FWaiting[i].Destination;
    }
    // The waiting reference whose target is the element with `id`, or nullptr.
    const TDestination* TargetOf(std::string_view id);
    void Wait(std::string_view id, const TDestination& destination);

    std::vector<TWaiting> FWaiting;
    std::size_t FNextWaiting = 0; // the oldest reference whose target is not met
    std::unique_ptr<TIdPlaces> FById; // id -> waiting place
    std::vector<std::pair<std::uint32_t, std::uint32_t>> FOtherIds; // ids that are no target
    std::string FIdTexts;

    // The text of the Text frame (there is at most one, innermost), the
    // nodes it was made of, and where it goes.
    std::string FText;
    TDestination FTextDestination;
    std::size_t FTextNodes = 0;
    bool FInText = false;

    // Names come from the parser's dictionary: a field's name met again is
    // known by its address.
    TFieldElementCache<const xmlChar*> FFieldElements;
};

bool TEventReader::ChildDestination(const xmlChar* localname, TDestination& destination)
{
    TFrame& frame = FFrames.back();
    switch (frame.Kind) {
    case TFrameKind::Response:
        // The return element must be the only element child; with more, the
        // tree decoder picks it by name.
        if (FReturnSeen) {
            Decline();
            return false;
        }
        FReturnSeen = true;
        destination = TDestination::Result(FType);
        return true;
    case TFrameKind::Object: {
        // Each child goes to the first field not yet read that bears its
        // name: the tree decoder's "each field takes the first child not
        // yet taken that bears its name", seen from the children.
        const std::size_t count = frame.Type->Fields.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (frame.Taken & (std::uint64_t{1} << i))
                continue;
            if (!frame.Fields->Named(i, localname, View))
                continue;
            frame.Taken |= std::uint64_t{1} << i;
            const TFieldInfo& field = frame.Type->Fields[i];
            destination = TDestination::FieldOf(*frame.Object, field, frame.Depth);
            return true;
        }
        return false;
    }
    case TFrameKind::Array:
        frame.Array->AppendSlot(nullptr);
        destination = TDestination::SlotOf(*frame.Array, frame.Array->Length() - 1, *frame.Type, frame.Depth);
        return true;
    case TFrameKind::Text:
        // Markup in a text: the tree decoder writes it out.
        Decline();
        return false;
    case TFrameKind::Envelope:
    case TFrameKind::Body:
    case TFrameKind::Skip:
        return false;
    }
    return false;
}

void TEventReader::StartElement(const xmlChar* localname, const xmlChar* uri, int nbNamespaces, int nbAttributes,
                                const xmlChar** attributes)
{
    FInScope += static_cast<std::size_t>(nbNamespaces);
    if (FInScope > MaxNamespaceDeclarationsInScope)
        return Decline();

    const TMarks marks = Marks(nbAttributes, attributes);
    if (FDeclined)
        return;
    // Ids count wherever they are, the Envelope's and the Body's included:
    // two equal ones anywhere make the tree refuse the response.
    if (FFrames.empty()) {
        const std::string_view ns = View(uri);
        if (View(localname) != "Envelope" || (ns != SOAP11EnvelopeNamespace && ns != SOAP12EnvelopeNamespace))
            return Decline();
        if (marks.Id)
            FOtherIds.emplace_back(KeepId(*marks.Id), static_cast<std::uint32_t>(marks.Id->size()));
        return Push(TFrame{TFrameKind::Envelope}, nbNamespaces);
    }
    const TFrameKind parent = FFrames.back().Kind;
    TDestination destination;
    bool read = false;
    if (parent == TFrameKind::Envelope) {
        // Header entries may have to be understood: the tree's to read.
        const std::string_view name = View(localname);
        if (name == "Header" || (name == "Body" && FBodySeen))
            return Decline();
        if (name == "Body") {
            FBodySeen = true;
            if (marks.Id)
                FOtherIds.emplace_back(KeepId(*marks.Id), static_cast<std::uint32_t>(marks.Id->size()));
            return Push(TFrame{TFrameKind::Body}, nbNamespaces);
        }
    } else if (parent == TFrameKind::Body && !FResponseSeen) {
        // The first element of the Body is the response element, unless it
        // is a fault; the others are read only as the targets of references.
        FResponseSeen = true;
        if (View(localname) == "Fault" || marks.Id)
            return Decline();
        return Push(TFrame{TFrameKind::Response}, nbNamespaces);
    } else if (parent != TFrameKind::Body) {
        read = ChildDestination(localname, destination);
        if (FDeclined)
            return;
    }

    if (marks.Id) {
        if (!read) {
            // A target's own reference is not followed.
            if (const TDestination* target = TargetOf(*marks.Id))
                return ReadElement(*target, nbNamespaces, marks, false);
            if (FDeclined)
                return;
        }
        FOtherIds.emplace_back(KeepId(*marks.Id), static_cast<std::uint32_t>(marks.Id->size()));
    }
    if (!read)
        return Push(TFrame{TFrameKind::Skip}, nbNamespaces);
    ReadElement(destination, nbNamespaces, marks, true);
}

const TDestination* TEventReader::TargetOf(std::string_view id)
{
    if (FNextWaiting == FWaiting.size())
        return nullptr;
    const TWaiting& next = FWaiting[FNextWaiting];
    if (IdText(next.Offset, next.Length) == id) {
        if (const auto found = FById ? FById->find(id) : TIdPlaces::iterator{}; FById && found != FById->end())
            FById->erase(found);
        return &Meet(FNextWaiting);
    }
    if (!FById) {
        FById = std::make_unique<TIdPlaces>();
        for (std::size_t i = FNextWaiting; i < FWaiting.size(); ++i)
            if (!FWaiting[i].Met && !FById->emplace(IdText(FWaiting[i].Offset, FWaiting[i].Length), i).second)
                Decline(); // a second reference to one id: the tree makes copies
    }
    const auto found = FById->find(id);
    if (found == FById->end())
        return nullptr;
    const std::size_t i = found->second;
    FById->erase(found);
    return &Meet(i);
}

void TEventReader::Wait(std::string_view id, const TDestination& destination)
{
    FWaiting.push_back(TWaiting{KeepId(id), static_cast<std::uint32_t>(id.size()), false, destination});
    if (FById && !FById->emplace(id, FWaiting.size() - 1).second)
        Decline();
}

void TEventReader::ReadElement(const TDestination& destination, int nbNamespaces, const TMarks& marks,
                               bool followReference)
{
    // An href that names no id ("#" missing) leaves the referrer to be read
    // itself; otherwise the value is the target's, and the referrer's own
    // content is not read.
    if (followReference && marks.Href && marks.Href->starts_with('#')) {
        Wait(marks.Href->substr(1), destination);
        return Push(TFrame{TFrameKind::Skip}, nbNamespaces);
    }

    const TTypeInfo& type = *destination.Type;
    const bool nil = marks.Nil;
    switch (type.Kind) {
    case TTypeKind::String:
    case TTypeKind::Integer:
    case TTypeKind::Boolean:
    case TTypeKind::Scalar:
        if (nil) {
            if (type.Kind == TTypeKind::Scalar)
                Put(destination, nullptr);
            else
                PutText(destination, "");
            return Push(TFrame{TFrameKind::Skip}, nbNamespaces);
        }
        FText.clear();
        FTextNodes = 0;
        FInText = false;
        FTextDestination = destination;
        return Push(TFrame{TFrameKind::Text}, nbNamespaces);
    case TTypeKind::Class: {
        if (!type.Create || type.Fields.size() > 64)
            return Decline();
        if (nil) {
            Put(destination, nullptr);
            return Push(TFrame{TFrameKind::Skip}, nbNamespaces);
        }
        if (destination.Depth >= TValueReader::MaxDepth)
            return Decline();
        std::unique_ptr<TRemotable> object = type.Create();
        TFrame frame{TFrameKind::Object, destination.Depth + 1};
        frame.Object = object.get();
        frame.Type = &type;
        frame.Fields = &FFieldElements.Of(type);
        Put(destination, std::move(object));
        return Push(frame, nbNamespaces);
    }
    case TTypeKind::Array: {
        // Arrays are fields (a result or an array slot cannot be one).
        if (destination.Where != TDestination::TWhere::Field)
            return Decline();
        TRemotableArray& array = ArrayField(*destination.Field, *destination.Object);
        array.Clear();
        if (nil || !type.ElementType)
            return Push(TFrame{TFrameKind::Skip}, nbNamespaces);
        const TTypeKind element = type.ElementType->Kind;
        if ((element != TTypeKind::Class && element != TTypeKind::Scalar) || destination.Depth >= TValueReader::MaxDepth)
            return Decline();
        TFrame frame{TFrameKind::Array, destination.Depth + 1};
        frame.Array = &array;
        frame.Type = type.ElementType;
        return Push(frame, nbNamespaces);
    }
    }
    Decline();
}

void TEventReader::EndElement()
{
    const TFrameKind kind = FFrames.back().Kind;
    FInScope -= static_cast<std::size_t>(FFrames.back().Declarations);
    FFrames.pop_back();
    if (kind != TFrameKind::Text)
        return;
    // The tree decoder's text of an element: that of its single text or
    // CDATA child, "" without one.
    if (FTextNodes > 1)
        return Decline();
    const TDestination& d = FTextDestination;
    if (d.Type->Kind == TTypeKind::Scalar) {
        std::unique_ptr<TRemotable> object = d.Type->Create();
        static_cast<TRemotableXS&>(*object).XSToNative(FText);
        return Put(d, std::move(object));
    }
    PutText(d, FText);
}

void TEventReader::Put(const TDestination& d, std::unique_ptr<TRemotable> object)
{
    switch (d.Where) {
    case TDestination::TWhere::Result:
        FResult = std::move(object);
        break;
    case TDestination::TWhere::Field:
        ObjectField(*d.Field, *d.Object).Replace(std::move(object));
        break;
    case TDestination::TWhere::ArraySlot:
        d.Array->ReplaceSlot(d.Index, std::move(object));
        break;
    }
}

void TEventReader::PutText(const TDestination& d, std::string_view text)
{
    // Texts, integers and booleans are fields or the result, never slots.
    const auto put = [&](auto value, auto& (*field)(const TFieldInfo&, TRemotable&)) {
        if (d.Where == TDestination::TWhere::Result)
            FResult = std::move(value);
        else
            field(*d.Field, *d.Object) = std::move(value);
    };
    switch (d.Type->Kind) {
    case TTypeKind::String:
        if (d.Where == TDestination::TWhere::Field)
            TextField(*d.Field, *d.Object).assign(text);
        else
            FResult = std::string(text);
        return;
    case TTypeKind::Integer:
        if (const auto n = IntegerFromText(text))
            return put(*n, IntegerField);
        break;
    case TTypeKind::Boolean:
        if (const auto b = BooleanFromText(text))
            return put(*b, BooleanField);
        break;
    default:
        break;
    }
    Decline();
}

bool TEventReader::IdsDiffer() const
{
    TIdTable ids;
    for (const TWaiting& w : FWaiting)
        ids.Append(IdText(w.Offset, w.Length), nullptr);
    for (const auto& [offset, length] : FOtherIds)
        ids.Append(IdText(offset, length), nullptr);
    return ids.Seal();
}

bool TEventReader::Run(TResultValue& result)
{
    if (FRaw.empty() || FRaw.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    TChunkReader reader{FRaw};
    const TParserContext context(reader);
    FCtxt = context.get();

    FId = xmlDictLookup(FCtxt->dict, BAD_CAST "id", -1);
    FHref = xmlDictLookup(FCtxt->dict, BAD_CAST "href", -1);
    FNil = xmlDictLookup(FCtxt->dict, BAD_CAST "nil", -1);
    FNULL = xmlDictLookup(FCtxt->dict, BAD_CAST "NULL", -1);
    FXSIType = xmlDictLookup(FCtxt->dict, BAD_CAST "type", -1);
    if (!FId || !FHref || !FNil || !FNULL || !FXSIType)
        throw std::bad_alloc();
    context.Parse(TParserEvents::Of<TEventReader>(), this);
    const bool read = !FDeclined && FCtxt->wellFormed && FReturnSeen && FNextWaiting == FWaiting.size() && IdsDiffer();
    FCtxt = nullptr;
    if (!read)
        return false;
    result = std::move(FResult);
    return true;
}

} // namespace

bool TStreamingDecoder::Decode(std::string_view bytes, const TTypeInfo& type, TResultValue& result,
                               TSOAPConvertOptions options)
{
    if (type.Kind == TTypeKind::Array)
        return false;
    return TEventReader(bytes, type, options).Run(result);
}

} // namespace soap
