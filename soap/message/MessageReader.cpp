#include "soap/message/MessageReader.h"

#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/HomeSlotOrder.h"
#include "soap/base/Namespaces.h"
#include "soap/base/SeededHash.h"
#include "soap/base/TextCompare.h"
#include "soap/base/XmlEscape.h"
#include "soap/message/FieldElementCache.h"
#include "soap/message/MessageTexts.h"
#include "soap/message/Recording.h"
#include "soap/message/SOAPEnvelope.h"
#include "soap/message/SOAPFault.h"
#include "soap/message/ValueText.h"
#include "soap/message/XMLText.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/xml/ParseFailure.h"
#include "soap/xml/ParserInput.h"
#include "soap/xml/ParserSource.h"
#include "soap/xml/XMLTexts.h"
#include "soap/xml/StartTagLimits.h"

#include <libxml/dict.h>
#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace soap {

namespace {

constexpr std::uint32_t None = UINT32_MAX;

std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view{};
}

// Thrown inside the one-pass read when the message needs the read in the
// order of the rules: it is read again from a recording of the whole document.
struct TReadAgain {};

// Whether the objects of `type` hold texts only.
bool TextFieldsOnly(const TTypeInfo& type)
{
    return std::all_of(type.Fields.begin(), type.Fields.end(),
                       [](const TFieldInfo& f) { return f.Type->Kind == TTypeKind::String; });
}

// Whether a copy of an object can stand for a child element with these
// marks read again: one with no id, reference or binary type.
bool CopyableChild(const TMarks& m)
{
    return !m.HasId && !m.HasHref && m.Binary == TBinaryType::None;
}

// How a reader takes its events.
enum class TMode : std::uint8_t {
    OnePass, // from the parser, into the objects, recording only what must wait
    Record,  // from the parser, recording the whole document and its ids
    Ordered, // from that recording, in the order of the rules
};

// Where a value goes once read: the result, a field of an object, or a slot
// of an array. Objects never move once made, and array slots are found by
// their place, so a destination stays valid while the result grows.
struct TDestination {
    enum class TWhere : std::uint8_t { Result, Field, Slot };
    TWhere Where = TWhere::Result;
    int Depth = 0;                   // objects and arrays around it
    const TTypeInfo* Type = nullptr; // the type of the value
    union {
        TRemotable* Object = nullptr; // Field: the object
        TRemotableArray* Array;       // Slot: the array
    };
    union {
        const TFieldInfo* Field = nullptr; // Field: the field
        std::size_t Index;                 // Slot: the slot's place
    };
};

// The targets of references, by id: met (the element was seen) or only
// referred to so far, what became of them, and the references waiting.
// References mostly come in a run before their targets, which mostly come
// in the same order: a reference to an id not met is only appended, and the
// ids appended are entered in the table all at once, in the order of their
// slots, when a target is met (references to one id then become one).
class TTargets {
public:
    enum class TState : std::uint8_t {
        Waiting,  // referred to, not met yet
        Recorded, // met and recorded: read from the recording when referred to
        Reading,  // being read from the parser
        Gone,     // read, and not kept: a further reference needs the ordered read
        Merged,   // referred to under an id entered before: see Canonical
        Read,     // met before any reference and read as the class it names: see Speculation
    };
    struct TTarget {
        std::uint32_t IdOffset = 0;
        std::uint32_t IdLength = 0;
        TState State = TState::Waiting;
        // Flags in one byte: an answer may hold a target for each of
        // hundreds of thousands of elements.
        bool Met : 1 = false;
        bool ReadBefore : 1 = false;     // an object or array was read from it: later reads are copies
        bool Open : 1 = false;           // its object or array is being read
        bool HoldsRecording : 1 = false; // its recording is its own (it is the recording's first element)
        // Waiting: the first and last reference waiting; met: its recording
        // and the place in it; Merged: the target it became; Read: the
        // object read from it.
        std::uint32_t A = None;
        std::uint32_t B = None;

        std::uint32_t& FirstWaiter() noexcept { return A; }
        std::uint32_t& LastWaiter() noexcept { return B; }
        std::uint32_t& Recording() noexcept { return A; }
        std::uint32_t& Offset() noexcept { return B; }
        std::uint32_t& Canonical() noexcept { return A; }
        std::uint32_t& Speculation() noexcept { return A; }
    };

    std::string_view Id(const TTarget& t) const noexcept { return std::string_view(FIds).substr(t.IdOffset, t.IdLength); }
    TTarget& operator[](std::uint32_t i) noexcept { return FTargets[i]; }

    // The target with id `id` among those entered, or the one after the
    // target found last (targets are mostly met in the order they were
    // referred to); None when neither is.
    std::uint32_t Find(std::string_view id) noexcept
    {
        if (FHint < FTargets.size() && Id(FTargets[FHint]) == id) {
            std::uint32_t found = FHint++;
            while (FTargets[found].State == TState::Merged)
                found = FTargets[found].Canonical();
            return found;
        }
        if (FSlots.empty())
            return None;
        const auto hash = static_cast<std::uint32_t>(SeededHash(id));
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const TSlot& s = FSlots[at];
            if (s.Target == None)
                return None;
            if (s.Hash == hash && Id(FTargets[s.Target]) == id) {
                FHint = s.Target + 1;
                return s.Target;
            }
        }
    }

    // A new target with id `id`, entered in the table; no target entered has it.
    std::uint32_t Add(std::string_view id)
    {
        EnterAll();
        if (2 * (FTargets.size() + 1) > FSlots.size())
            Grow(FTargets.size() + 1);
        const std::uint32_t index = Append(id);
        Enter(static_cast<std::uint32_t>(SeededHash(id)), index);
        FEntered = FTargets.size();
        FPendingMet = FPendingReferences = false;
        FHint = index + 1;
        return index;
    }

    // A new target with id `id`, only appended: entered with the next
    // EnterAll. `met`: the target is met, else only referred to.
    std::uint32_t Append(std::string_view id, bool met = false)
    {
        (met ? FPendingMet : FPendingReferences) = true;
        if (FTargets.size() >= None - 1 || FIds.size() + id.size() > UINT32_MAX)
            throw std::length_error("TTargets: too many ids");
        const auto index = static_cast<std::uint32_t>(FTargets.size());
        TTarget t;
        t.IdOffset = static_cast<std::uint32_t>(FIds.size());
        t.IdLength = static_cast<std::uint32_t>(id.size());
        FTargets.push_back(t);
        FIds.append(id);
        return index;
    }

    // Enters the targets appended since the last time; one whose id is
    // entered already becomes that target when both are only referred to
    // (their waiting references joined); false when a target was met twice,
    // or met and referred to under one id apart.
    bool EnterAll()
    {
        const std::size_t n = FTargets.size();
        if (FEntered == n)
            return true;
        if (2 * n > FSlots.size())
            Grow(n);
        // Entered by the order of their home slots; of equal ids the first is kept.
        std::vector<std::uint32_t> hashes(n - FEntered);
        for (std::size_t i = FEntered; i < n; ++i)
            hashes[i - FEntered] = static_cast<std::uint32_t>(SeededHash(Id(FTargets[i])));
        const std::size_t mask = FSlots.size() - 1;
        const std::size_t entered = FEntered;
        const std::vector<std::uint32_t> order =
            HomeSlotOrder(entered, n, FSlots.size(), [&](std::size_t i) { return hashes[i - entered]; });
        bool fine = true;
        for (const std::uint32_t i : order) {
            const std::uint32_t hash = hashes[i - FEntered];
            const std::string_view id = Id(FTargets[i]);
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                TSlot& s = FSlots[at];
                if (s.Target == None) {
                    s = TSlot{hash, i};
                    break;
                }
                if (s.Hash != hash || Id(FTargets[s.Target]) != id)
                    continue;
                TTarget& kept = FTargets[s.Target];
                TTarget& again = FTargets[i];
                if (kept.Met || again.Met) {
                    fine = false;
                } else {
                    Join(kept, again);
                    again.State = TState::Merged;
                    again.Canonical() = s.Target;
                }
                break;
            }
        }
        FEntered = n;
        FPendingMet = FPendingReferences = false;
        return fine;
    }

    // Whether targets met, or only referred to, were appended since the
    // last EnterAll.
    bool PendingMet() const noexcept { return FPendingMet; }
    bool PendingReferences() const noexcept { return FPendingReferences; }

    // Links the waiting references of `again` after those of `kept`.
    void Join(TTarget& kept, TTarget& again);

    std::size_t Size() const noexcept { return FTargets.size(); }

private:
    struct TSlot {
        std::uint32_t Hash = 0;
        std::uint32_t Target = None;
    };

    void Enter(std::uint32_t hash, std::uint32_t target)
    {
        const std::size_t mask = FSlots.size() - 1;
        std::size_t at = hash & mask;
        while (FSlots[at].Target != None)
            at = (at + 1) & mask;
        FSlots[at] = TSlot{hash, target};
    }

    void Grow(std::size_t count)
    {
        std::size_t size = FSlots.empty() ? 64 : FSlots.size();
        while (size < 2 * count)
            size *= 2;
        std::vector<TSlot> old(size);
        old.swap(FSlots);
        for (const TSlot& slot : old)
            if (slot.Target != None)
                Enter(slot.Hash, slot.Target);
    }

public:
    // The waiting references, linked by Next; a waiter's number counts from
    // the first one ever made.
    struct TWaiter {
        TDestination Destination;
        std::uint32_t Next = None;
    };
    std::deque<TWaiter> Waiters;
    std::uint32_t WaitersBase = 0;

private:
    std::vector<TSlot> FSlots;
    std::vector<TTarget> FTargets;
    std::string FIds;
    std::size_t FEntered = 0; // FTargets[0, FEntered) are in the table
    std::uint32_t FHint = 0;
    bool FPendingMet = false;
    bool FPendingReferences = false;
};

void TTargets::Join(TTarget& kept, TTarget& again)
{
    if (again.FirstWaiter() == None)
        return;
    if (kept.LastWaiter() == None)
        kept.FirstWaiter() = again.FirstWaiter();
    else
        Waiters[kept.LastWaiter() - WaitersBase].Next = again.FirstWaiter();
    kept.LastWaiter() = again.LastWaiter();
    again.FirstWaiter() = again.LastWaiter() = None;
}

class TReader;

// An element as the reader meets it, from the parser or from a recording.
struct TElement {
    const TMessageName* Name = nullptr;
    TMarks Marks;
    // From a recording: its attributes, namespace declarations first, as
    // written. From the parser they are made only when asked for, by
    // Attributes(), as few elements need them.
    std::span<const TSOAPAttribute> Recorded;
    bool AttributesLeftOut = false;
    TReader* Live = nullptr;
    // From a recording: where it starts, and (in the ordered read) the
    // number of its element children.
    std::uint32_t Begin = None;
    std::uint32_t ElementChildren = None;
    // One pass: the target it is, when met as one.
    std::uint32_t Target = None;

    // Makes this the element `live` has just started, named `name`: as a
    // new element would be, without clearing the whole of it (which the
    // compiler does with a string instruction slower than the fields'
    // own stores).
    void StartLive(const TMessageName* name, TReader* live) noexcept
    {
        Name = name;
        Marks.WrittenType = {};
        Marks.Binary = TBinaryType::None;
        Marks.HasId = Marks.HasHref = Marks.Nil = Marks.Mandatory = false;
        Recorded = {};
        AttributesLeftOut = false;
        Live = live;
        Begin = ElementChildren = Target = None;
    }
};
// StartLive sets every field (Marks.Id and Marks.Href count only with
// HasId and HasHref): a field added here must be added there.
static_assert(sizeof(TElement) == 112 && sizeof(TMarks) == 56);

// What a thread's reader keeps from one message to the next, with the
// parser context whose dictionary its names come from.
struct TReaderMemory : TParserCompanion {
    TMessageNames Names;
    TFieldElementCache<const TSOAPName*> FieldElements;
    bool WorthKeeping() const noexcept override { return Names.WorthKeeping(); }
};

class TReader {
public:
    // `ordered`: for the read in the order of the rules, whose recording
    // keeps every attribute; the one pass keeps only what its rules need.
    TReader(std::string_view bytes, const TPartChooser& choose, TSOAPConvertOptions options, TMissingTarget missing,
            bool ordered)
        : FBytes(bytes), FChoose(choose), FOptions(options), FMissing(missing), FTextLimit(TextLimit(bytes.size())),
          FChunks{bytes}, FContext(FChunks), FCtxt(FContext.get()), FMemory(FContext.Companion<TReaderMemory>()),
          FNames(FMemory.Names), FRecordings(FNames, ordered), FFailure(bytes), FFieldElements(FMemory.FieldElements)
    {
        FFieldElements.Refresh();
    }

    // The one pass; false when the message needs the ordered read.
    bool ReadInOnePass(TMessageRead& read);
    // The attributes of the element the parser just started.
    std::span<const TSOAPAttribute> LiveAttributes();
    // The ordered read, which raises every error.
    void ReadInOrder(TMessageRead& read);

private:
    friend struct soap::TParserEvents;

    enum class TKind : std::uint8_t { Document, Envelope, Header, Body, BodyElement, Skip, Object, Array, Text };

    // The content of the text value being read: at most one is, as a text
    // holds no values, only markup.
    struct TText {
        TDestination Destination;
        const TSOAPName* Referrer = nullptr; // named in a binary type's errors
        TBinaryType Binary = TBinaryType::None;
        std::string WrittenType;
        int Nodes = 0;
        bool InText = false;
        bool AsXML = false;
        TRecordedKind FirstKind = TRecordedKind::Text;
        std::string Value;
        std::string XML;
        TXMLText Markup{XML};
    };

    // One for each element open, pushed and popped as elements start and
    // end: 64 bytes, one cache line.
    struct TFrame {
        TKind Kind;
        bool ChildrenCharged = false; // the copy charge for the children was taken at the start
        bool Copy = false;
        bool RecordedAfter = false; // one pass: the target is kept recorded once it ends
        int Depth = 0;              // objects and arrays around the children
        union {
            TRemotable* Object = nullptr; // Object: the object read
            TRemotableArray* Array;       // Array: the array read
        };
        const TTypeInfo* Type = nullptr; // Object: its class; Array: the element type
        TFieldElementCache<const TSOAPName*>::TFields* Fields = nullptr;
        std::uint64_t Taken = 0;
        std::uint32_t Opened = None; // the target whose object or array this is
        // One pass: the target this element is, with the destinations after
        // the first still to get it; a recording begun at this element.
        std::uint32_t Target = None;
        std::uint32_t CopiesBegin = 0, CopiesEnd = 0;
        std::uint32_t BegunRecording = None;
        // One pass, a target whose copies are made from its object without
        // a recording: its element children counted, or NotCopyable once a
        // child a copy cannot stand for (an id, a reference, binary data)
        // came; None for any other element.
        std::uint32_t CopiedChildren = None;
    };
    static_assert(sizeof(TFrame) <= 64, "a new field of TFrame needs a place that keeps it in one cache line");
    static constexpr std::uint32_t NotCopyable = None - 1;

    // --- the parser's events ---
    static TReader& Of(void* ctx) { return *static_cast<TReader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }
    template <class F>
    static void Guarded(void* ctx, F&& f) noexcept
    {
        TReader& r = Of(ctx);
        if (r.FStopped)
            return;
        try {
            f(r);
        } catch (const TReadAgain&) {
            r.Stop();
        } catch (...) {
            // In one pass any failure is left to the ordered read, which
            // meets it again; in the recording pass it is raised afterwards.
            if (r.FMode == TMode::Record)
                r.FException = std::current_exception();
            r.Stop();
        }
    }
    void Stop()
    {
        FStopped = true;
        xmlStopParser(FCtxt);
    }
    static void OnStartDocument(void* ctx)
    {
        Guarded(ctx, [](TReader& r) {
            if (r.FMode == TMode::Record)
                return r.FFailure.CheckStartTags(r.FCtxt);
            std::string converted;
            if (FindStartTagBreach(SourceText(r.FCtxt, r.FBytes, converted)))
                throw TReadAgain{};
        });
    }
    static void OnDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TReader& r) {
            if (r.FMode == TMode::Record)
                return r.FFailure.DocumentType(r.FCtxt);
            throw TReadAgain{};
        });
    }
    static void OnError(void* ctx, xmlErrorPtr error)
    {
        Guarded(ctx, [&](TReader& r) {
            if (r.FMode == TMode::Record)
                return r.FFailure.Error(r.FCtxt, error);
            if (error && error->level >= XML_ERR_ERROR)
                throw TReadAgain{};
        });
    }
    // Possibly while the parser regrows its buffers: it is not stopped here.
    static void OnContextFreeError(void* reader, xmlErrorPtr error)
    {
        auto& r = *static_cast<TReader*>(reader);
        if (!r.FCtxt || !error || error->level < XML_ERR_ERROR)
            return;
        if (r.FMode == TMode::Record)
            r.FFailure.ContextFreeError(r.FCtxt, error);
        else
            r.FContextFreeError = true;
    }
    static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                               int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int,
                               const xmlChar** attributes)
    {
        Guarded(ctx, [&](TReader& r) {
            r.LiveStart(localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, attributes);
        });
    }
    static void OnEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Guarded(ctx, [](TReader& r) { r.LiveEnd(); });
    }
    static void OnCharacters(void* ctx, const xmlChar* ch, int len)
    {
        Guarded(ctx, [&](TReader& r) {
            if (len > 0)
                r.LiveLeaf(TRecordedKind::Text, nullptr,
                           std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
        });
    }
    static void OnCData(void* ctx, const xmlChar* value, int len)
    {
        Guarded(ctx, [&](TReader& r) {
            r.LiveLeaf(TRecordedKind::CData, nullptr,
                       std::string_view(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len)));
        });
    }
    static void OnComment(void* ctx, const xmlChar* value)
    {
        Guarded(ctx, [&](TReader& r) { r.LiveLeaf(TRecordedKind::Comment, nullptr, View(value)); });
    }
    static void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
    {
        Guarded(ctx, [&](TReader& r) {
            r.LiveLeaf(TRecordedKind::ProcessingInstruction, r.FNames.Name(target, nullptr, nullptr), View(data));
        });
    }

    void Parse(TMode mode);
    void LiveStart(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                   const xmlChar** namespaces, int nbAttributes, const xmlChar** attributes);
    void LiveEnd();
    void LiveLeaf(TRecordedKind kind, const TMessageName* target, std::string_view value);
    // The namespace the prefix of `qname` stands for where the live element
    // stands (a QName without a prefix: the default namespace, or none).
    std::optional<std::string_view> NamespaceOfQName(std::string_view qname) const;

    // --- the rules, on events from the parser or from a recording ---
    TFrame& Top() { return FFrames.back(); }
    TFrame& Push(TKind kind, int depth = 0)
    {
        FFrames.emplace_back();
        FFrames.back().Kind = kind;
        FFrames.back().Depth = depth;
        return FFrames.back();
    }
    bool Live() const { return FReplaying == 0 && FMode == TMode::OnePass; }
    void Start(const TElement& e, const TFieldInfo* assigned = nullptr);
    void End();
    void Leaf(TRecordedKind kind, const TMessageName* target, std::string_view value);

    void EnvelopeChild(const TElement& e);
    void BodyElement(const TElement& e);
    void PartChild(const TElement& e);
    void EndBodyElement();
    void NotRead(const TElement& e);
    void ReadInPlace(const TElement& e, const TDestination& d);
    void Meet(const TElement& e, const TDestination* inPlace, bool candidate);
    void BeginRecording(const TElement& e, std::uint32_t& recording, std::uint32_t& offset);
    const TTypeInfo* SpeculativeClass(const TElement& e);
    void ReadAhead(std::uint32_t target, const TTypeInfo& type);
    void GiveRead(std::uint32_t target, const TDestination& d);
    void ReadElement(const TElement& e, const TDestination& d, bool followReference, const TSOAPName* referrer);
    void ReadValue(const TElement& e, const TDestination& d, const TSOAPName* referrer);
    void OpenTarget(const TElement& e, TFrame& frame);
    void Wait(std::uint32_t target, const TDestination& d);
    // One pass: the target with id `id`, the targets met since the last look
    // entered first; None when there is none.
    std::uint32_t FindTarget(std::string_view id)
    {
        if (FTargets.PendingMet() && !FTargets.EnterAll())
            throw TReadAgain{}; // two elements with one id
        return FTargets.Find(id);
    }
    void EndText();
    void TextNode(TText& text, TRecordedKind kind);
    void Put(const TDestination& d, std::unique_ptr<TRemotable> object);
    [[gnu::noinline]] void GiveCopies(const TFrame& frame);
    bool CopiedWithoutRecording(const TElement& e, std::uint32_t copiesBegin) const;
    std::optional<std::uint32_t> PlainChildren(std::uint32_t recording, std::uint32_t at, const TTypeInfo& type);
    void CopyPlain(const TRemotable& object, const TTypeInfo& type, std::uint32_t children, const TDestination& d);
    void PutText(const TDestination& d, std::string_view text);
    void Charge(std::size_t bytes)
    {
        FTextRead += bytes;
        if (FTextRead > FTextLimit)
            throw ESOAPDomConvertError(Format(texts::ReferencedTextTooLarge, {static_cast<std::int64_t>(FTextLimit)}));
    }
    void ChargeCopy(std::size_t bytes)
    {
        if (FCopies > 0)
            Charge(bytes);
    }

    // --- reading back recordings ---
    void ReplayTarget(std::uint32_t target, const TDestination& d, const TSOAPName* referrer);
    void Replay(std::uint32_t recording, std::uint32_t at, const TDestination& d, bool followReference,
                const TSOAPName* referrer, std::uint32_t target = None);
    void ReplayContent(TRecordReader& reader, const TRecordedNode& node);
    TElement ElementOf(const TRecordedNode& node, TRecordReader& reader);
    std::vector<TRecordedNode> ElementChildren(std::uint32_t recording, const TRecordedNode& node);

    std::string_view FBytes;
    const TPartChooser& FChoose;
    TSOAPConvertOptions FOptions;
    TMissingTarget FMissing;
    std::uint64_t FTextLimit;
    TMode FMode = TMode::OnePass;

    // The context (one parse), and what is kept with its dictionary.
    TChunkReader FChunks;
    TParserContext FContext;
    xmlParserCtxtPtr FCtxt;
    TReaderMemory& FMemory;
    TMessageNames& FNames;
    bool FStopped = false;
    bool FContextFreeError = false;
    std::exception_ptr FException;

    TRecordings FRecordings;
    TTargets FTargets;
    TParseFailure FFailure;
    bool FDuplicates = false;
    std::uint32_t FRoot = None; // the ordered read: the recording of the whole document

    // The live element's attributes and the namespace declarations in scope.
    // Records the start of `e`, with its attributes when the recordings keep them.
    void Record(const TElement& e)
    {
        FRecordings.Element(*e.Name, FRecordings.WithAttributes() ? Attributes(e) : std::span<const TSOAPAttribute>{},
                            e.Marks);
    }
    // A text's markup from a recording of the one pass, which leaves
    // attributes out, is written in the ordered read.
    static std::span<const TSOAPAttribute> Attributes(const TElement& e)
    {
        if (e.AttributesLeftOut)
            throw TReadAgain{};
        return e.Live ? e.Live->LiveAttributes() : e.Recorded;
    }
    int FLiveNamespaces = 0;
    const xmlChar** FLiveNamespaceList = nullptr;
    int FLiveAttributeCount = 0;
    const xmlChar** FLiveAttributeList = nullptr;
    bool FAttributesMade = false;
    std::vector<TSOAPAttribute> FAttributes;
    std::deque<std::string> FDecoded;
    std::string FScratch;
    std::vector<std::pair<std::string, std::string>> FScope;
    std::vector<std::size_t> FScopeCounts;
    std::string_view FEnvelopeNamespace;
    std::string FEnvelopeNamespaceText;
    const xmlChar* FId = nullptr;
    const xmlChar* FHref = nullptr;
    const xmlChar* FNil = nullptr;
    const xmlChar* FNULL = nullptr;
    const xmlChar* FType = nullptr;
    const xmlChar* FMustUnderstand = nullptr;

    std::vector<TFrame> FFrames;
    TElement FLive; // the element the parser just started
    TText FText;
    int FReplaying = 0;
    bool FEnvelopeHasChild = false;
    bool FHeaderSeen = false;
    bool FBodySeen = false;
    bool FBodyElementSeen = false;
    std::uint32_t FBodyElement = None; // the ordered read: where it starts

    // The part.
    TPartChoice FChoice;
    std::uint32_t FPartChildren = 0;
    bool FPartFound = false;
    std::uint32_t FCandidate = None; // one pass: the recording of a first child that may be the part
    const TSOAPName* FCandidateName = nullptr;
    TResultValue FResult;

    // References waiting for their targets (FTargets.Waiters).
    std::size_t FWaiting = 0; // waiters not yet met
    std::vector<TDestination> FCopyDestinations;

    // Objects read from targets met before any reference, as the class
    // their xsi:type names, each until a reference takes it.
    struct TSpeculation {
        std::unique_ptr<TRemotable> Object;
        const TTypeInfo* Type = nullptr;
    };
    std::vector<TSpeculation> FSpeculations;
    // The class the last xsi:type looked up names (nullptr: none).
    std::string FSpeculatedType;
    const TTypeInfo* FSpeculatedClass = nullptr;

    std::uint64_t FTextRead = 0;
    int FCopies = 0;
    std::vector<std::uint32_t> FOpen;
    TFieldElementCache<const TSOAPName*>& FFieldElements;
};

// --- the parser's side ---

void TReader::Parse(TMode mode)
{
    FMode = mode;
    const auto lookup = [&](const char* name) {
        const xmlChar* p = xmlDictLookup(FCtxt->dict, BAD_CAST name, -1);
        if (!p)
            throw std::bad_alloc();
        return p;
    };
    FId = lookup("id");
    FHref = lookup("href");
    FNil = lookup("nil");
    FNULL = lookup("NULL");
    FType = lookup("type");
    FMustUnderstand = lookup("mustUnderstand");
    FContext.Parse(TParserEvents::Of<TReader>(), this);
    if (mode == TMode::Record) {
        if (FException)
            std::rethrow_exception(FException);
        FFailure.RaiseIfFailed(FCtxt);
    } else if (!FStopped && (!FCtxt->wellFormed || FContextFreeError)) {
        FStopped = true;
    }
    FCtxt = nullptr;
}

std::optional<std::string_view> TReader::NamespaceOfQName(std::string_view qname) const
{
    const auto colon = qname.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
    for (auto d = FScope.rbegin(); d != FScope.rend(); ++d)
        if (d->first == prefix)
            return std::string_view(d->second);
    if (prefix.empty())
        return std::string_view{};
    return std::nullopt;
}

void TReader::LiveStart(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                        const xmlChar** namespaces, int nbAttributes, const xmlChar** attributes)
{
    // The declarations in scope, for a binary type's prefix.
    FScopeCounts.push_back(static_cast<std::size_t>(nbNamespaces));
    for (int i = 0; i < nbNamespaces; ++i)
        FScope.emplace_back(std::string(View(namespaces[2 * i])), std::string(View(namespaces[2 * i + 1])));
    if (FScope.size() > MaxNamespaceDeclarationsInScope) {
        if (FMode == TMode::Record)
            return FFailure.TooManyDeclarations(FCtxt);
        throw TReadAgain{};
    }

    TElement& e = FLive;
    e.StartLive(FNames.Name(localname, prefix, uri), this);
    const bool root = FFrames.empty() && (FMode != TMode::Record || !FRecordings.Active());
    if (root && FEnvelopeNamespace.empty()) {
        FEnvelopeNamespaceText = std::string(View(uri));
        FEnvelopeNamespace = FEnvelopeNamespaceText;
    }
    if (!FDecoded.empty())
        FDecoded.clear();
    FLiveNamespaces = nbNamespaces;
    FLiveNamespaceList = namespaces;
    FLiveAttributeCount = nbAttributes;
    FLiveAttributeList = attributes;
    std::optional<std::string_view> unprefixedMustUnderstand, envelopeMustUnderstand;
    bool typeSeen = false;
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        const xmlChar* local = a[0];
        // Only the attributes that say something to the reader are looked at.
        if (local != FNil && local != FNULL && local != FType && local != FMustUnderstand && local != FId &&
            local != FHref)
            continue;
        if (local == FType && (typeSeen || !MayNameBinaryType(std::string_view(
                                                reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])))))
            continue;
        std::string_view value = AttributeValue(a[3], a[4], FScratch);
        if (value.data() == FScratch.data())
            value = FDecoded.emplace_back(value);
        TMarks& m = e.Marks;
        if (local == FNil || local == FNULL) {
            m.Nil = m.Nil || MarksNil(View(a[0]), View(a[2]), value, FOptions);
        } else if (local == FType) {
            if (!IsSchemaInstanceNamespace(View(a[2]), FOptions) || !MayNameBinaryType(value))
                continue;
            // A QName: its prefix stands for the namespace declared for it.
            typeSeen = true;
            m.WrittenType = TrimBlanks(value);
            if (const auto ns = NamespaceOfQName(m.WrittenType))
                m.Binary = BinaryTypeNamed(LocalPart(m.WrittenType), *ns, FOptions);
        } else if (a[0] == FMustUnderstand) {
            if (!a[1])
                unprefixedMustUnderstand = value;
            else if (View(a[2]) == FEnvelopeNamespace)
                envelopeMustUnderstand = value;
        } else if (!a[1] && a[0] == FId && !m.HasId) {
            m.HasId = true;
            m.Id = value;
        } else if (!a[1] && a[0] == FHref && !m.HasHref) {
            m.HasHref = true;
            m.Href = value;
        }
    }
    e.Marks.Mandatory = (unprefixedMustUnderstand || envelopeMustUnderstand) &&
                        IsMandatoryHeaderEntry(unprefixedMustUnderstand, envelopeMustUnderstand, FEnvelopeNamespace);
    FAttributesMade = false;

    if (FMode == TMode::Record) {
        if (!FRecordings.Active()) {
            if (FRoot != None)
                return; // never: the parser reads one document element
            FRoot = FRecordings.Begin();
        }
        if (e.Marks.HasId) {
            if (FTargets.Find(e.Marks.Id) != None) {
                FDuplicates = true;
            } else {
                TTargets::TTarget& t = FTargets[FTargets.Add(e.Marks.Id)];
                t.Met = true;
                t.State = TTargets::TState::Recorded;
                t.Recording() = FRoot;
                t.Offset() = FRecordings.Offset();
            }
        }
        Record(e);
        return;
    }
    const bool recording = FRecordings.Active();
    Start(e);
    // An element that began a recording was recorded as it began.
    if (recording && FRecordings.Active())
        Record(e);
}

void TReader::LiveEnd()
{
    const std::size_t declarations = FScopeCounts.back();
    FScopeCounts.pop_back();
    FScope.resize(FScope.size() - declarations);
    if (FMode == TMode::Record) {
        if (FRecordings.Active())
            FRecordings.End();
        return;
    }
    if (FRecordings.Active())
        FRecordings.End();
    End();
}

void TReader::LiveLeaf(TRecordedKind kind, const TMessageName* target, std::string_view value)
{
    if (FRecordings.Active()) {
        if (kind == TRecordedKind::ProcessingInstruction)
            FRecordings.ProcessingInstruction(*target, value);
        else
            FRecordings.Leaf(kind, value);
    }
    if (FMode != TMode::Record)
        Leaf(kind, target, value);
}

std::span<const TSOAPAttribute> TReader::LiveAttributes()
{
    if (FAttributesMade)
        return FAttributes;
    FAttributes.clear();
    for (int i = 0; i < FLiveNamespaces; ++i)
        FAttributes.push_back(
            TSOAPAttribute{FNames.Declaration(FLiveNamespaceList[2 * i]), View(FLiveNamespaceList[2 * i + 1])});
    for (int i = 0; i < FLiveAttributeCount; ++i) {
        const xmlChar** a = FLiveAttributeList + 5 * i;
        std::string_view value = AttributeValue(a[3], a[4], FScratch);
        if (value.data() == FScratch.data())
            value = FDecoded.emplace_back(value);
        FAttributes.push_back(TSOAPAttribute{FNames.Name(a[0], a[1], a[2]), value});
    }
    FAttributesMade = true;
    return FAttributes;
}

// --- the rules ---

void TReader::Start(const TElement& e, const TFieldInfo* assigned)
{
    if (FFrames.empty()) {
        // The document element.
        const TSOAPName& name = *e.Name;
        if (!IsEnvelope(name.LocalName, name.Namespace))
            throw ESOAPDomConvertError(Format(texts::DocumentElementExpected,
                                              {SOAP11EnvelopeNamespace, "Envelope", name.Namespace, name.LocalName}));
        if (Live() && e.Marks.HasId)
            throw TReadAgain{};
        Push(TKind::Envelope);
        return;
    }
    TFrame& parent = Top();
    switch (parent.Kind) {
    case TKind::Document:
        break;
    case TKind::Envelope:
        return EnvelopeChild(e);
    case TKind::Header:
        if (e.Marks.Mandatory)
            throw ERemotableException(Format(texts::MustUnderstandNotHandled, {e.Name->LocalName}),
                                      texts::MustUnderstandFaultCode);
        return NotRead(e);
    case TKind::Body:
        if (FBodyElementSeen)
            return NotRead(e);
        FBodyElementSeen = true;
        return BodyElement(e);
    case TKind::BodyElement:
        return PartChild(e);
    case TKind::Skip:
        return NotRead(e);
    case TKind::Object: {
        // Each child goes to the first field not yet read that bears its
        // name: "each field takes the first child not yet taken that bears
        // its name", seen from the children.
        if (!parent.ChildrenCharged)
            ChargeCopy(ChildCharge);
        if (parent.CopiedChildren != None && parent.CopiedChildren != NotCopyable)
            parent.CopiedChildren = CopyableChild(e.Marks) ? parent.CopiedChildren + 1 : NotCopyable;
        const TFieldInfo* field = assigned;
        if (!field) {
            const std::size_t count = parent.Type->Fields.size();
            for (std::size_t i = 0; i < count && !field; ++i) {
                if ((parent.Taken >> i) & 1u)
                    continue;
                if (!parent.Fields->Named(i, e.Name, [](const TSOAPName* n) { return n->LocalName; }))
                    continue;
                parent.Taken |= std::uint64_t{1} << i;
                field = &parent.Type->Fields[i];
            }
        }
        if (!field)
            return NotRead(e);
        TDestination d;
        d.Where = TDestination::TWhere::Field;
        d.Depth = parent.Depth;
        d.Type = field->Type;
        d.Object = parent.Object;
        d.Field = field;
        return ReadInPlace(e, d);
    }
    case TKind::Array: {
        if (!parent.ChildrenCharged)
            ChargeCopy(ChildCharge);
        parent.Array->AppendSlot(nullptr);
        TDestination d;
        d.Where = TDestination::TWhere::Slot;
        d.Depth = parent.Depth;
        d.Type = parent.Type;
        d.Array = parent.Array;
        d.Index = parent.Array->Length() - 1;
        return ReadInPlace(e, d);
    }
    case TKind::Text: {
        // Markup in a text: it is written out. An id in it is a target that
        // the one pass does not follow into a text.
        if (Live() && e.Marks.HasId)
            throw TReadAgain{};
        TextNode(FText, TRecordedKind::Element);
        FText.Markup.Start(*e.Name, Attributes(e));
        return;
    }
    }
}

// Fields of a class are at most 64, so that the fields taken fit one word.
static_assert(sizeof(std::uint64_t) * 8 == 64);

void TReader::EnvelopeChild(const TElement& e)
{
    FEnvelopeHasChild = true;
    const std::string_view name = e.Name->LocalName;
    const bool header = name == "Header";
    if (!header && name != "Body")
        return NotRead(e);
    bool& seen = header ? FHeaderSeen : FBodySeen;
    if (seen)
        throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
    seen = true;
    if (Live() && e.Marks.HasId)
        throw TReadAgain{};
    Push(header ? TKind::Header : TKind::Body);
}

void TReader::BodyElement(const TElement& e)
{
    if (FMode == TMode::Ordered) {
        // Read once the envelope is judged in full.
        FBodyElement = e.Begin;
        Push(TKind::Skip);
        return;
    }
    if (e.Marks.HasId)
        throw TReadAgain{};
    FChoice = FChoose(e.Name->LocalName, e.Name->Namespace);
    if (FChoice.Fault || (FChoice.Type && FChoice.Type->Kind == TTypeKind::Array))
        throw TReadAgain{};
    Push(FChoice.Type ? TKind::BodyElement : TKind::Skip);
}

// One pass: the first child is the part when its name says so, or when it
// turns out to be the only one; until then it is recorded.
void TReader::PartChild(const TElement& e)
{
    const std::uint32_t k = FPartChildren++;
    if (k == 1 && FCandidate != None) {
        FRecordings.Release(FCandidate);
        FCandidate = None;
    }
    const bool named = FChoice.IsPartName && FChoice.IsPartName(e.Name->LocalName);
    if (!FPartFound && (named || k == 0)) {
        if (named) {
            FPartFound = true;
            TDestination d;
            d.Type = FChoice.Type;
            return ReadInPlace(e, d);
        }
        FCandidateName = e.Name;
        if (e.Marks.HasId)
            return Meet(e, nullptr, true);
        std::uint32_t recording = None, offset = 0;
        Push(TKind::Skip);
        BeginRecording(e, recording, offset);
        FCandidate = recording;
        FRecordings.Hold(FCandidate);
        return;
    }
    NotRead(e);
}

void TReader::EndBodyElement()
{
    if (FCandidate != None) {
        const std::uint32_t candidate = FCandidate;
        FCandidate = None;
        FPartFound = true;
        TDestination d;
        d.Type = FChoice.Type;
        Replay(candidate, 0, d, true, FCandidateName);
        FRecordings.Release(candidate);
    }
    if (!FPartFound && FChoice.WantXMLWhenMissing)
        throw TReadAgain{};
}

// An element that is not read where it stands; in one pass, one with an id
// is a target that references may need.
void TReader::NotRead(const TElement& e)
{
    if (Live() && e.Marks.HasId)
        return Meet(e, nullptr, false);
    Push(TKind::Skip);
}

void TReader::ReadInPlace(const TElement& e, const TDestination& d)
{
    if (Live() && e.Marks.HasId)
        return Meet(e, &d, false);
    ReadElement(e, d, true, e.Name);
}

void TReader::BeginRecording(const TElement& e, std::uint32_t& recording, std::uint32_t& offset)
{
    if (FRecordings.Active()) {
        // Within an element already being recorded.
        recording = FRecordings.ActiveRecording();
        offset = FRecordings.Offset();
        return;
    }
    recording = FRecordings.Begin();
    offset = 0;
    Top().BegunRecording = recording;
    Record(e);
}

// One pass: an element with an id met. It is read for the references
// waiting for it and where it stands; it is recorded when another read of it
// follows (several destinations, or a first child that may be the part), and
// when no reference waited for it, for those that may come.
void TReader::Meet(const TElement& e, const TDestination* inPlace, bool candidate)
{
    // Two elements with one id: EListError, in the ordered read. References
    // waiting are entered first, to be found; targets met before any
    // reference are only appended, and entered all at once when a
    // reference or a target read again looks for one (targets mostly come
    // in a run).
    if (FTargets.PendingReferences() && !FTargets.EnterAll())
        throw TReadAgain{};
    std::uint32_t index = FTargets.Find(e.Marks.Id);
    if (index == None)
        index = FTargets.Append(e.Marks.Id, true);
    else if (FTargets[index].Met)
        throw TReadAgain{};
    TTargets::TTarget& t = FTargets[index];
    t.Met = true;

    const std::uint32_t copiesBegin = static_cast<std::uint32_t>(FCopyDestinations.size());
    std::optional<TDestination> first;
    if (inPlace)
        first = *inPlace;
    for (std::uint32_t w = t.FirstWaiter(); w != None;) {
        TTargets::TWaiter& waiter = FTargets.Waiters[w - FTargets.WaitersBase];
        if (!first)
            first = waiter.Destination;
        else
            FCopyDestinations.push_back(waiter.Destination);
        waiter.Destination.Type = nullptr; // met
        --FWaiting;
        w = waiter.Next;
    }
    const bool waited = t.FirstWaiter() != None;
    t.FirstWaiter() = t.LastWaiter() = None;
    if (!first && !candidate) {
        if (const TTypeInfo* type = SpeculativeClass(e))
            return ReadAhead(index, *type);
    }
    const bool copies = FCopyDestinations.size() > copiesBegin;
    const bool countsChildren = copies && waited && !candidate && CopiedWithoutRecording(e, copiesBegin);
    const bool record = (!waited || copies || candidate) && !countsChildren;

    t.State = TTargets::TState::Reading;
    if (!first) {
        Push(TKind::Skip);
    } else {
        TElement met = e;
        met.Target = index;
        ReadElement(met, *first, true, e.Name);
    }
    TFrame& frame = Top();
    frame.Target = index;
    frame.CopiesBegin = copiesBegin;
    frame.CopiesEnd = static_cast<std::uint32_t>(FCopyDestinations.size());
    frame.RecordedAfter = record && !waited;
    if (countsChildren)
        frame.CopiedChildren = 0;
    if (record) {
        std::uint32_t recording = None, offset = 0;
        BeginRecording(e, recording, offset);
        // Reading the element may have added targets, and moved them.
        TTargets::TTarget& kept = FTargets[index];
        kept.Recording() = recording;
        kept.Offset() = offset;
        if (!waited && offset == 0) {
            kept.HoldsRecording = true;
            FRecordings.Hold(recording);
        }
        if (candidate) {
            FCandidate = recording;
            FRecordings.Hold(recording);
        }
    }
    // Waiters are met mostly in the order they came: those met go from the front.
    auto& waiters = FTargets.Waiters;
    while (!waiters.empty() && waiters.front().Destination.Type == nullptr) {
        waiters.pop_front();
        ++FTargets.WaitersBase;
    }
}

// One pass: whether the copies of the target `e`, met after the references
// that wait for it, can do without a recording of it: when they will be made
// from its object, as its class is one of text fields only and every
// destination after the first wants that class, and no recording of an
// element around it is made anyway. Should the element turn out otherwise
// (its class another, a child a copy cannot stand for), the ordered read
// reads it.
bool TReader::CopiedWithoutRecording(const TElement& e, std::uint32_t copiesBegin) const
{
    if (e.Marks.Nil || e.Marks.HasHref || e.Marks.Binary != TBinaryType::None || FRecordings.Active() || !Live())
        return false;
    const TTypeInfo* type = FCopyDestinations[copiesBegin].Type;
    if (type->Kind != TTypeKind::Class || !TextFieldsOnly(*type))
        return false;
    for (std::size_t i = copiesBegin + 1; i < FCopyDestinations.size(); ++i)
        if (FCopyDestinations[i].Type != type)
            return false;
    return true;
}

// One pass: the class an element with an id met before any reference is
// read as at once, instead of being recorded: the class its xsi:type names
// when that is a class of text, integer and boolean fields only, and the
// element is no nil, no reference and not inside a recording. Reading such
// an element makes the object any reference of that class would make from
// a recording of it; its texts are charged as they are read. `e` is the
// element the parser has just started.
const TTypeInfo* TReader::SpeculativeClass(const TElement& e)
{
    if (e.Marks.Nil || e.Marks.HasHref || FRecordings.Active())
        return nullptr;
    std::string_view written;
    for (int i = 0; i < FLiveAttributeCount; ++i) {
        const xmlChar** a = FLiveAttributeList + 5 * i;
        if (a[0] == FType && IsSchemaInstanceNamespace(View(a[2]), FOptions)) {
            written = TrimBlanks(AttributeValue(a[3], a[4], FScratch));
            break;
        }
    }
    if (written.empty())
        return nullptr;
    const std::optional<std::string_view> ns = NamespaceOfQName(written);
    if (!ns)
        return nullptr;
    // Keyed by the namespace and the local name: the messages that send
    // targets first send many of one class.
    const std::string_view local = LocalPart(written);
    if (FSpeculatedType.size() != ns->size() + 1 + local.size() ||
        std::string_view(FSpeculatedType).substr(0, ns->size()) != *ns ||
        std::string_view(FSpeculatedType).substr(ns->size() + 1) != local) {
        FSpeculatedType.assign(*ns).append(1, ' ').append(local);
        FSpeculatedClass = nullptr;
        const TTypeInfo* type = RemClassRegistry().URIToType(*ns, local);
        if (type && type->Kind == TTypeKind::Class && type->Create && type->Fields.size() <= 64 &&
            std::all_of(type->Fields.begin(), type->Fields.end(), [](const TFieldInfo& f) {
                return f.Type->Kind == TTypeKind::String || f.Type->Kind == TTypeKind::Integer ||
                       f.Type->Kind == TTypeKind::Boolean;
            }))
            FSpeculatedClass = type;
    }
    return FSpeculatedClass;
}

// Reads the target `target`, met before any reference, as an object of
// `type` kept until a reference takes it.
void TReader::ReadAhead(std::uint32_t target, const TTypeInfo& type)
{
    TTargets::TTarget& t = FTargets[target];
    t.State = TTargets::TState::Read;
    t.Speculation() = static_cast<std::uint32_t>(FSpeculations.size());
    TSpeculation& read = FSpeculations.emplace_back(TSpeculation{type.Create(), &type});
    TFrame& frame = Push(TKind::Object, 1);
    frame.Object = read.Object.get();
    frame.Type = &type;
    frame.Fields = &FFieldElements.Of(type);
}

// A reference of destination `d` to a target read ahead takes its object,
// as reading the target from a recording would make it, charged as that
// reading charges it beyond the texts. One of another class, or one that
// would make a copy, needs the ordered read, as a reference to a target
// already read does.
void TReader::GiveRead(std::uint32_t target, const TDestination& d)
{
    TTargets::TTarget& t = FTargets[target];
    TSpeculation& read = FSpeculations[t.Speculation()];
    if (d.Type != read.Type || FCopies > 0 || d.Depth >= MaxDepth)
        throw TReadAgain{};
    Charge(CopyCharge);
    t.ReadBefore = true;
    t.State = TTargets::TState::Gone;
    Put(d, std::move(read.Object));
}

void TReader::Wait(std::uint32_t target, const TDestination& d)
{
    TTargets::TTarget& t = FTargets[target];
    auto& waiters = FTargets.Waiters;
    if (waiters.size() + FTargets.WaitersBase >= None)
        throw std::length_error("TReader: too many references");
    const auto index = static_cast<std::uint32_t>(FTargets.WaitersBase + waiters.size());
    waiters.push_back(TTargets::TWaiter{d, None});
    if (t.LastWaiter() == None)
        t.FirstWaiter() = index;
    else
        waiters[t.LastWaiter() - FTargets.WaitersBase].Next = index;
    t.LastWaiter() = index;
    ++FWaiting;
}

// A reference to a missing target reads the referrer, or is refused; the
// target's own reference is not followed.
void TReader::ReadElement(const TElement& e, const TDestination& d, bool followReference, const TSOAPName* referrer)
{
    const TTypeInfo& type = *d.Type;
    // What cannot be read at all is refused before anything is looked up.
    if (d.Where == TDestination::TWhere::Result && type.Kind == TTypeKind::Array)
        throw std::invalid_argument("ReadValue: array type " + type.Name + " has no result form");
    const bool object = type.Kind == TTypeKind::Scalar || (type.Kind == TTypeKind::Class && type.Create);
    if ((d.Where == TDestination::TWhere::Slot && !object) || (type.Kind == TTypeKind::Class && !type.Create))
        throw std::invalid_argument("ReadObject: " + type.Name + " is no scalar or class type");

    if (followReference && e.Marks.HasHref) {
        const std::string_view href = e.Marks.Href;
        if (href.starts_with('#')) {
            if (FMode == TMode::Ordered) {
                const std::uint32_t target = FTargets.Find(href.substr(1));
                if (target != None) {
                    ReplayTarget(target, d, referrer);
                    Push(TKind::Skip);
                    return;
                }
            } else {
                std::uint32_t target = FindTarget(href.substr(1));
                if (target == None)
                    target = FTargets.Append(href.substr(1));
                TTargets::TTarget& t = FTargets[target];
                if (t.State == TTargets::TState::Waiting) {
                    Wait(target, d);
                } else if (t.State == TTargets::TState::Recorded && FRecordings.Kept(t.Recording())) {
                    ReplayTarget(target, d, referrer);
                } else if (t.State == TTargets::TState::Read) {
                    GiveRead(target, d);
                } else {
                    throw TReadAgain{}; // a reference back, or into itself
                }
                Push(TKind::Skip);
                return;
            }
        }
        if (FMissing == TMissingTarget::Refuse) {
            if (FMode != TMode::Ordered)
                throw TReadAgain{};
            throw ESOAPDomConvertError(Format(texts::MissingReferenceTarget, {href}));
        }
    }
    ReadValue(e, d, referrer);
}

void TReader::ReadValue(const TElement& e, const TDestination& d, const TSOAPName* referrer)
{
    const TTypeInfo& type = *d.Type;
    const bool nil = e.Marks.Nil;
    switch (type.Kind) {
    case TTypeKind::String:
    case TTypeKind::Integer:
    case TTypeKind::Boolean:
    case TTypeKind::Scalar: {
        if (nil) {
            if (type.Kind == TTypeKind::Scalar)
                Put(d, nullptr);
            else
                PutText(d, "");
            Push(TKind::Skip);
            return;
        }
        if (type.Kind == TTypeKind::Scalar)
            ChargeCopy(CopyCharge);
        TText& text = FText;
        text.Destination = d;
        text.Referrer = referrer;
        text.Binary = type.Kind == TTypeKind::String ? e.Marks.Binary : TBinaryType::None;
        text.WrittenType.assign(text.Binary != TBinaryType::None ? e.Marks.WrittenType : std::string_view{});
        text.Nodes = 0;
        text.InText = false;
        text.AsXML = false;
        text.Value.clear();
        text.XML.clear();
        text.Markup.Reset();
        Push(TKind::Text);
        return;
    }
    case TTypeKind::Class: {
        if (nil) {
            Put(d, nullptr);
            Push(TKind::Skip);
            return;
        }
        TFrame frame;
        frame.Kind = TKind::Object;
        OpenTarget(e, frame);
        if (d.Depth >= MaxDepth)
            throw ESOAPDomConvertError(Format(texts::ReferencesTooDeep, {std::int64_t{MaxDepth}}));
        if (FCopies > 0) {
            std::size_t size = CopyCharge;
            for (const TFieldInfo& field : type.Fields)
                size += StorageSize(field.Type->Kind);
            Charge(size);
        }
        if (type.Fields.size() > 64)
            throw std::length_error("TReader: a class with more than 64 fields");
        std::unique_ptr<TRemotable> object = type.Create();
        frame.Object = object.get();
        frame.Type = &type;
        frame.Fields = &FFieldElements.Of(type);
        frame.Depth = d.Depth + 1;
        Put(d, std::move(object));
        if (e.ElementChildren != None) {
            ChargeCopy(std::size_t{e.ElementChildren} * ChildCharge);
            frame.ChildrenCharged = true;
        }
        FFrames.push_back(std::move(frame));
        return;
    }
    case TTypeKind::Array: {
        TRemotableArray& array = ArrayField(*d.Field, *d.Object);
        array.Clear();
        if (nil || !type.ElementType) {
            Push(TKind::Skip);
            return;
        }
        TFrame frame;
        frame.Kind = TKind::Array;
        OpenTarget(e, frame);
        if (d.Depth >= MaxDepth)
            throw ESOAPDomConvertError(Format(texts::ReferencesTooDeep, {std::int64_t{MaxDepth}}));
        frame.Array = &array;
        frame.Type = type.ElementType;
        frame.Depth = d.Depth + 1;
        if (e.ElementChildren != None) {
            ChargeCopy(std::size_t{e.ElementChildren} * ChildCharge);
            array.Reserve(e.ElementChildren);
            frame.ChildrenCharged = true;
        }
        FFrames.push_back(std::move(frame));
        return;
    }
    }
}

// An element with an id whose object or array is read: reaching it again
// while it is read is a cycle; everything read from it after its first
// reading is a copy.
void TReader::OpenTarget(const TElement& e, TFrame& frame)
{
    if (!e.Marks.HasId)
        return;
    const std::uint32_t index =
        e.Target != None ? e.Target : FMode == TMode::Ordered ? FTargets.Find(e.Marks.Id) : FindTarget(e.Marks.Id);
    if (index == None)
        return;
    TTargets::TTarget& t = FTargets[index];
    if (t.Open)
        throw ESOAPDomConvertError(Format(texts::ReferenceCycle, {e.Marks.Id}));
    Charge(CopyCharge);
    frame.Copy = t.ReadBefore;
    t.ReadBefore = true;
    t.Open = true;
    frame.Opened = index;
    FCopies += frame.Copy;
}

void TReader::End()
{
    TFrame& top = Top();
    if (top.Kind == TKind::Text && FText.Markup.Open() > 0) {
        FText.Markup.End();
        FText.InText = false;
        return;
    }
    switch (top.Kind) {
    case TKind::Envelope:
        if (!FEnvelopeHasChild)
            throw ESOAPDomConvertError(texts::InvalidSOAPRequest);
        break;
    case TKind::BodyElement:
        // It may read, and move the frames; its own is no target.
        EndBodyElement();
        FFrames.pop_back();
        return;
    case TKind::Text:
        EndText();
        break;
    case TKind::Object:
    case TKind::Array:
        if (top.Opened != None) {
            FTargets[top.Opened].Open = false;
            FCopies -= top.Copy;
        }
        if (top.Kind == TKind::Array)
            top.Array->ReleaseSpareRoom();
        break;
    default:
        break;
    }
    if (top.Target == None && top.BegunRecording == None) {
        FFrames.pop_back();
        return;
    }
    // Giving copies may push frames, and move these: this one is taken out.
    TFrame frame = std::move(FFrames.back());
    FFrames.pop_back();
    if (frame.Target != None) {
        // One pass: the element with an id ends; the destinations after the
        // first get it as copies.
        if (frame.CopiesEnd > frame.CopiesBegin)
            GiveCopies(frame);
        // Reading may add targets, and move them: they are found anew.
        TTargets::TTarget& t = FTargets[frame.Target];
        if (t.State == TTargets::TState::Reading)
            t.State = frame.RecordedAfter ? TTargets::TState::Recorded : TTargets::TState::Gone;
    }
    if (frame.BegunRecording != None)
        FRecordings.Release(frame.BegunRecording);
}

// The destinations after the first of the target that the element of
// `frame` is get it as copies: made from the object read when it is plain,
// else read again from the element's recording.
void TReader::GiveCopies(const TFrame& frame)
{
    const bool recorded = frame.CopiedChildren == None;
    std::uint32_t recording = None, offset = 0;
    std::optional<std::uint32_t> plain;
    if (recorded) {
        // Reading may add targets, and move them: they are found anew.
        recording = FTargets[frame.Target].Recording();
        offset = FTargets[frame.Target].Offset();
        if (frame.Kind == TKind::Object)
            plain = PlainChildren(recording, offset, *frame.Type);
    } else if (frame.Kind == TKind::Object && frame.CopiedChildren != NotCopyable && TextFieldsOnly(*frame.Type)) {
        plain = frame.CopiedChildren;
    }
    for (std::uint32_t i = frame.CopiesBegin; i < frame.CopiesEnd; ++i) {
        const TDestination d = FCopyDestinations[i];
        if (plain && d.Type == frame.Type)
            CopyPlain(*frame.Object, *frame.Type, *plain, d);
        else if (!recorded)
            throw TReadAgain{}; // the ordered read reads it
        else
            Replay(recording, offset, d, false, nullptr, frame.Target);
    }
    FCopyDestinations.resize(frame.CopiesBegin);
}

void TReader::TextNode(TText& text, TRecordedKind kind)
{
    // A text goes on while characters follow characters.
    if (kind == TRecordedKind::Text && text.InText)
        return;
    text.InText = kind == TRecordedKind::Text;
    if (text.Markup.Open() > 0)
        return;
    ++text.Nodes;
    if (text.AsXML)
        return;
    const bool single = kind == TRecordedKind::Text || kind == TRecordedKind::CData;
    if (text.Nodes == 1 && single) {
        text.FirstKind = kind;
        return;
    }
    // Its XML text, then, beginning with the first node.
    text.AsXML = true;
    if (text.Nodes > 1) {
        if (text.FirstKind == TRecordedKind::Text) {
            AppendEscapedText(text.XML, text.Value);
        } else {
            text.XML += "<![CDATA[";
            text.XML += text.Value;
            text.XML += "]]>";
        }
        text.Value.clear();
    }
}

void TReader::Leaf(TRecordedKind kind, const TMessageName* target, std::string_view value)
{
    if (FFrames.empty())
        return; // outside the document element: not part of it
    TFrame& top = Top();
    if (top.Kind == TKind::Envelope) {
        FEnvelopeHasChild = true;
        return;
    }
    if (top.Kind != TKind::Text)
        return;
    TText& text = FText;
    TextNode(text, kind);
    if (!text.AsXML) {
        text.Value += value;
        return;
    }
    TXMLText& xml = text.Markup;
    switch (kind) {
    case TRecordedKind::Text:
        xml.Characters(value);
        break;
    case TRecordedKind::CData:
        xml.CData(value);
        break;
    case TRecordedKind::Comment:
        xml.Comment(value);
        break;
    case TRecordedKind::ProcessingInstruction:
        xml.ProcessingInstruction(*target, value);
        break;
    default:
        break;
    }
}

void TReader::EndText()
{
    TText& text = FText;
    text.Markup.Flush();
    const std::string& content = text.AsXML ? text.XML : text.Value;
    Charge(content.size());
    const TDestination& d = text.Destination;
    if (d.Type->Kind == TTypeKind::Scalar) {
        std::unique_ptr<TRemotable> object = d.Type->Create();
        static_cast<TRemotableXS&>(*object).XSToNative(content);
        return Put(d, std::move(object));
    }
    if (text.Binary == TBinaryType::None)
        return PutText(d, content);
    bool notUTF8 = false;
    const std::optional<std::string> bytes = DecodeBinaryText(content, text.Binary, notUTF8);
    if (!bytes)
        throw ESOAPDomConvertError(Format(notUTF8 ? texts::BinaryTextNotUTF8 : texts::InvalidBinaryContent,
                                          {text.Referrer->QualifiedName, text.WrittenType}));
    PutText(d, *bytes);
}

void TReader::Put(const TDestination& d, std::unique_ptr<TRemotable> object)
{
    switch (d.Where) {
    case TDestination::TWhere::Result:
        FResult = std::move(object);
        break;
    case TDestination::TWhere::Field:
        ObjectField(*d.Field, *d.Object).Replace(std::move(object));
        break;
    case TDestination::TWhere::Slot:
        d.Array->ReplaceSlot(d.Index, std::move(object));
        break;
    }
}

// Whether the object of class `type` just read from the recorded element at
// `at` is plain: a class of text fields only, and an element whose children
// carry no id, reference or binary type, so that reading the element again
// makes the same object. Its number of element children when it is.
std::optional<std::uint32_t> TReader::PlainChildren(std::uint32_t recording, std::uint32_t at, const TTypeInfo& type)
{
    if (!TextFieldsOnly(type))
        return std::nullopt;
    TRecordReader reader(FRecordings, FRecordings.Bytes(recording), at);
    TRecordedNode node;
    reader.Next(node);
    std::uint32_t children = 0;
    for (reader.Next(node); node.Kind != TRecordedKind::End; reader.Next(node)) {
        if (node.Kind != TRecordedKind::Element)
            continue;
        if (!CopyableChild(node.Marks))
            return std::nullopt;
        ++children;
        reader.MoveTo(node.After);
    }
    return children;
}

// A copy of the plain `object` read from an element with `children` element
// children, for a further destination `d` of its class: what reading the
// element again would make, charged as that read charges it (the target's
// share, the object's, each child's and each text's: a text field holds its
// text as read, and one no child filled is as made, which charges no less),
// without reading it again.
void TReader::CopyPlain(const TRemotable& object, const TTypeInfo& type, std::uint32_t children,
                        const TDestination& d)
{
    if (d.Depth >= MaxDepth)
        throw TReadAgain{}; // too deep: the ordered read says so
    std::unique_ptr<TRemotable> copy = type.Create();
    std::size_t charge = 2 * CopyCharge + std::size_t{children} * ChildCharge;
    for (const TFieldInfo& field : type.Fields) {
        const std::string& text = TextField(field, object);
        charge += StorageSize(TTypeKind::String) + text.size();
        TextField(field, *copy) = text;
    }
    Charge(charge);
    Put(d, std::move(copy));
}

void TReader::PutText(const TDestination& d, std::string_view text)
{
    const bool result = d.Where == TDestination::TWhere::Result;
    switch (d.Type->Kind) {
    case TTypeKind::String:
        if (result)
            FResult = std::string(text);
        else
            TextField(*d.Field, *d.Object).assign(text);
        return;
    case TTypeKind::Integer: {
        const auto n = IntegerFromText(text);
        if (!n)
            throw ESOAPDomConvertError(Format(texts::InvalidInteger, {text}));
        if (result)
            FResult = *n;
        else
            IntegerField(*d.Field, *d.Object) = *n;
        return;
    }
    case TTypeKind::Boolean: {
        const auto b = BooleanFromText(text);
        if (!b)
            throw ESOAPDomConvertError(Format(texts::InvalidBoolean, {text}));
        if (result)
            FResult = *b;
        else
            BooleanField(*d.Field, *d.Object) = *b;
        return;
    }
    default:
        return;
    }
}

// --- reading back ---

void TReader::ReplayTarget(std::uint32_t target, const TDestination& d, const TSOAPName* referrer)
{
    TTargets::TTarget& t = FTargets[target];
    const std::uint32_t recording = t.Recording();
    const bool owns = t.HoldsRecording;
    if (FMode != TMode::Ordered) {
        // One pass: a recorded target is read back once; a further
        // reference needs the ordered read.
        t.State = TTargets::TState::Gone;
        t.HoldsRecording = false;
    }
    Replay(recording, t.Offset(), d, false, referrer, target);
    if (FMode != TMode::Ordered && owns)
        FRecordings.Release(recording);
}

TElement TReader::ElementOf(const TRecordedNode& node, TRecordReader&)
{
    return TElement{.Name = node.Name,
                    .Marks = node.Marks,
                    .Recorded = node.Attributes,
                    .AttributesLeftOut = node.AttributesLeftOut,
                    .Begin = node.Begin};
}

std::vector<TRecordedNode> TReader::ElementChildren(std::uint32_t recording, const TRecordedNode& node)
{
    std::vector<TRecordedNode> children;
    TRecordReader reader(FRecordings, FRecordings.Bytes(recording), node.ContentBegin);
    for (TRecordedNode child = reader.Next(); child.Kind != TRecordedKind::End; child = reader.Next()) {
        if (child.Kind != TRecordedKind::Element)
            continue;
        child.Attributes = {}; // not kept: the reader's buffer is reused
        children.push_back(child);
        reader.MoveTo(child.After);
    }
    return children;
}

// Reads the recorded element at `at` back into `d`: the part itself, read
// where it stands (its reference followed), or a target or copy read for a
// reference (`followReference` false: the target's own is not followed),
// `referrer` the element named in a binary type's errors (the element
// itself when null).
void TReader::Replay(std::uint32_t recording, std::uint32_t at, const TDestination& d, bool followReference,
                     const TSOAPName* referrer, std::uint32_t target)
{
    ++FReplaying;
    struct TLeave {
        int& Count;
        ~TLeave() { --Count; }
    } leave{FReplaying};
    TRecordReader reader(FRecordings, FRecordings.Bytes(recording), at);
    const TRecordedNode node = reader.Next();
    TElement e = ElementOf(node, reader);
    e.Target = target;
    if (FMode == TMode::Ordered && (d.Type->Kind == TTypeKind::Class || d.Type->Kind == TTypeKind::Array))
        e.ElementChildren = static_cast<std::uint32_t>(ElementChildren(recording, node).size());
    ReadElement(e, d, followReference, referrer ? referrer : node.Name);
    ReplayContent(reader, node);
}

// The content and the end of the element `node` whose start was just given.
void TReader::ReplayContent(TRecordReader& reader, const TRecordedNode& node)
{
    TFrame& frame = Top();
    if (frame.Kind == TKind::Skip) {
        reader.MoveTo(node.After);
        return End();
    }
    if (FMode == TMode::Ordered && frame.Kind == TKind::Object) {
        // The fields in their order, each from the first child not yet
        // taken that bears its name.
        const std::uint32_t recording = FRoot;
        std::vector<TRecordedNode> children = ElementChildren(recording, node);
        std::vector<std::pair<std::size_t, std::uint32_t>> order; // field, child
        for (std::uint32_t c = 0; c < children.size(); ++c) {
            const std::size_t count = frame.Type->Fields.size();
            for (std::size_t i = 0; i < count; ++i) {
                if ((frame.Taken >> i) & 1u)
                    continue;
                if (!frame.Fields->Named(i, children[c].Name, [](const TSOAPName* n) { return n->LocalName; }))
                    continue;
                frame.Taken |= std::uint64_t{1} << i;
                order.emplace_back(i, c);
                break;
            }
        }
        std::sort(order.begin(), order.end());
        const TTypeInfo* type = frame.Type;
        for (const auto& [field, c] : order) {
            TRecordReader child(FRecordings, FRecordings.Bytes(recording), children[c].Begin);
            const TRecordedNode start = child.Next();
            TElement e = ElementOf(start, child);
            const TTypeKind kind = type->Fields[field].Type->Kind;
            if (kind == TTypeKind::Class || kind == TTypeKind::Array)
                e.ElementChildren = static_cast<std::uint32_t>(ElementChildren(recording, start).size());
            ++FReplaying;
            Start(e, &type->Fields[field]);
            ReplayContent(child, start);
            --FReplaying;
        }
        reader.MoveTo(node.After);
        return End();
    }
    int markup = 0; // elements of a text's markup open: they push no frame
    TRecordedNode child;
    for (;;) {
        reader.Next(child);
        switch (child.Kind) {
        case TRecordedKind::End:
            End();
            if (markup == 0)
                return;
            --markup;
            break;
        case TRecordedKind::Element: {
            TElement e = ElementOf(child, reader);
            if (FMode == TMode::Ordered && Top().Kind == TKind::Array) {
                const TTypeKind kind = Top().Type->Kind;
                if (kind == TTypeKind::Class)
                    e.ElementChildren = static_cast<std::uint32_t>(ElementChildren(FRoot, child).size());
            }
            const std::size_t before = FFrames.size();
            Start(e);
            if (FFrames.size() > before)
                ReplayContent(reader, child);
            else
                ++markup;
            break;
        }
        case TRecordedKind::Text:
        case TRecordedKind::CData:
        case TRecordedKind::Comment:
        case TRecordedKind::ProcessingInstruction:
            Leaf(child.Kind, child.Name, child.Value);
            break;
        }
    }
}

// --- the two reads ---

bool TReader::ReadInOnePass(TMessageRead& read)
{
    if (FBytes.empty() || FBytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    Parse(TMode::OnePass);
    if (FStopped || FWaiting > 0 || !FTargets.EnterAll())
        return false;
    read.OnePass = true;
    read.HasBodyElement = FBodyElementSeen;
    read.PartFound = FPartFound;
    if (FPartFound)
        read.Value = std::move(FResult);
    return true;
}

void TReader::ReadInOrder(TMessageRead& read)
{
    TParseFailure::CheckSize(FBytes);
    Parse(TMode::Record);
    if (FDuplicates)
        throw EListError(texts::DuplicatesNotAllowed);
    if (FRoot == None)
        throw ESOAPDomConvertError(texts::InvalidSOAPResponseNoDoc);
    FMode = TMode::Ordered;

    // The envelope, judged in full before anything in the Body is read.
    {
        ++FReplaying;
        TRecordReader reader(FRecordings, FRecordings.Bytes(FRoot), 0);
        const TRecordedNode root = reader.Next();
        Start(ElementOf(root, reader));
        for (TRecordedNode child = reader.Next(); child.Kind != TRecordedKind::End; child = reader.Next()) {
            if (child.Kind != TRecordedKind::Element) {
                Leaf(child.Kind, child.Name, child.Value);
                continue;
            }
            Start(ElementOf(child, reader));
            ReplayContent(reader, child);
        }
        End();
        --FReplaying;
    }
    if (FBodyElement == None)
        return;
    read.HasBodyElement = true;

    TRecordReader reader(FRecordings, FRecordings.Bytes(FRoot), FBodyElement);
    const TRecordedNode element = reader.Next();
    const TPartChoice choice = FChoose(element.Name->LocalName, element.Name->Namespace);
    if (choice.Fault)
        RaiseFault(FRecordings, FRecordings.Bytes(FRoot), FBodyElement);
    if (!choice.Type)
        return;
    // The only element child, whatever its name; else the first whose name
    // names the part.
    const std::vector<TRecordedNode> children = ElementChildren(FRoot, element);
    const TRecordedNode* part = nullptr;
    if (children.size() == 1) {
        part = &children.front();
    } else {
        for (const TRecordedNode& child : children) {
            if (choice.IsPartName && choice.IsPartName(child.Name->LocalName)) {
                part = &child;
                break;
            }
        }
    }
    if (!part) {
        if (choice.WantXMLWhenMissing)
            AppendRecordedXML(read.BodyElementXML, FRecordings, FRecordings.Bytes(FRoot), FBodyElement);
        return;
    }
    Push(TKind::Document);
    TDestination d;
    d.Type = choice.Type;
    Replay(FRoot, part->Begin, d, true, nullptr);
    read.PartFound = true;
    read.Value = std::move(FResult);
}

} // namespace

TMessageRead ReadMessage(std::string_view bytes, const TPartChooser& choose, TSOAPConvertOptions options,
                         TMissingTarget missing)
{
    {
        TMessageRead read;
        TReader reader(bytes, choose, options, missing, false);
        if (reader.ReadInOnePass(read))
            return read;
    }
    TMessageRead read;
    TReader reader(bytes, choose, options, missing, true);
    reader.ReadInOrder(read);
    return read;
}

} // namespace soap
