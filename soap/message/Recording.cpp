/*
 * Packs elements of a message into compact byte strings and decodes them back into the same
 * sequence of nodes. Names live in a separate table, so a recording carries their numbers.
 * TRecordings gathers one recording at a time in a scratch buffer, from Begin to the End that
 * closes its first element, then copies it into a block that lasts while recordings in it are
 * held. TRecordReader walks those bytes and must read the fields in the order, and under the
 * conditions, in which they were written, so a change to one side needs its counterpart in the
 * other.
 */
#include "soap/message/Recording.h"

#include "soap/base/Namespaces.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace soap {

namespace {

std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view{};
}

// The bits of an element's marks in its recording.
enum : std::uint8_t {
    HasIdBit = 1,
    HasHrefBit = 2,
    NilBit = 4,
    MandatoryBit = 8,
    BinaryShift = 4, // two bits: the binary type
    LeftOutBit = 64, // the attributes are not recorded
};

// Blocks hold many small recordings; a larger one gets a block of its own.
constexpr std::size_t BlockSize = 64 * 1024;
// Attribute values up to this size are kept once, up to this many of them.
constexpr std::size_t InternedValueSize = 64;
constexpr std::size_t MaxInterned = 4096;

} // namespace

TMessageNames::TMessageNames() = default;

// The parts of a name are views into strings held by FTexts. Both deques leave their elements in
// place as they grow, so these views and the returned pointer stay valid. For "xsi:type" the
// prefix is the first 3 characters and the local name starts at 4.
const TMessageName* TMessageNames::Add(std::string_view local, std::string_view prefix, std::string_view ns)
{
    TMessageName& name = FNames.emplace_back();
    const std::string& qualified =
        FTexts.emplace_back(prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local));
    const std::string& nsText = FTexts.emplace_back(ns);
    name.QualifiedName = qualified;
    name.Prefix = name.QualifiedName.substr(0, prefix.size());
    name.LocalName = prefix.empty() ? name.QualifiedName : name.QualifiedName.substr(prefix.size() + 1);
    name.Namespace = nsText;
    name.Index = static_cast<std::uint32_t>(FByIndex.size());
    FByIndex.push_back(&name);
    return &name;
}

const TMessageName* TMessageNames::Name(const xmlChar* local, const xmlChar* prefix, const xmlChar* ns)
{
    return FTable.Find(TNameKey{local, prefix, ns}, [&] { return Add(View(local), View(prefix), View(ns)); });
}

const TMessageName* TMessageNames::Declaration(const xmlChar* prefix)
{
    // Kept apart from element and attribute names by a key no dictionary
    // can hand over.
    const auto* marker = reinterpret_cast<const xmlChar*>(this);
    return FTable.Find(TNameKey{prefix, marker, marker}, [&] {
        return prefix ? Add(View(prefix), "xmlns", XMLNSNamespace) : Add("xmlns", "", XMLNSNamespace);
    });
}

// Needs the previous recording to be finished, since all share FScratch and FOpen.
std::uint32_t TRecordings::Begin()
{
    if (FRecordings.size() >= NoRecording - 1)
        throw std::length_error("TRecordings: too many recordings");
    FScratch.clear();
    FOpen.clear();
    FActive = static_cast<std::uint32_t>(FRecordings.size());
    FRecordings.emplace_back();
    return FActive;
}

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// AC 02.
void TRecordings::PutNumber(std::uint64_t n)
{
    while (n >= 0x80) {
        PutByte(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    PutByte(static_cast<std::uint8_t>(n));
}

void TRecordings::PutText(std::string_view text)
{
    PutNumber(text.size());
    Put(text);
}

// An attribute is its number among those kept once, plus one; or 0, its
// name's number and its value.
void TRecordings::PutAttribute(const TSOAPAttribute& attribute)
{
    // The cast holds only for attributes whose names came from a TMessageNames.
    const auto index = static_cast<const TMessageName*>(attribute.Name)->Index;
    const std::string_view value = attribute.Value;
    if (!value.empty() && value.size() <= InternedValueSize) {
        // The mask works because the cache size, 256, is a power of two. With name number 3 and
        // value "xsd:string" the sum is 93 + 70 + 120 + 1339 = 1622, which gives slot 86.
        const std::size_t slot = (index * 31 + value.size() * 7 + static_cast<unsigned char>(value.front()) +
                                  static_cast<unsigned char>(value.back()) * 13u) &
                                 (FAttributeCache.size() - 1);
        // The cache holds an attribute's number plus one; 0 for none.
        const std::uint32_t cached = FAttributeCache[slot];
        if (cached != 0) {
            const TSOAPAttribute& known = FAttributes[cached - 1];
            if (known.Name == attribute.Name && known.Value == value)
                return PutNumber(cached);
        }
        if (FAttributes.size() < MaxInterned) {
            const std::string& kept = FAttributeValues.emplace_back(value);
            FAttributes.push_back(TSOAPAttribute{attribute.Name, kept});
            // A newcomer takes over the slot of another attribute, but the displaced one stays in
            // FAttributes, so numbers already written still decode. If met again, it may be stored
            // a second time.
            FAttributeCache[slot] = static_cast<std::uint32_t>(FAttributes.size());
            return PutNumber(FAttributes.size());
        }
    }
    PutNumber(0);
    PutNumber(index);
    PutText(attribute.Value);
}

void TRecordings::Element(const TMessageName& name, std::span<const TSOAPAttribute> attributes, const TMarks& marks)
{
    PutByte(static_cast<std::uint8_t>(TRecordedKind::Element));
    // Remembers where the length goes, so that End can fill it in; nested elements stack up here.
    FOpen.push_back(Offset());
    Put(std::string_view("\0\0\0\0", 4)); // the length of the rest, once known
    PutNumber(name.Index);
    if (FWithAttributes) {
        PutNumber(attributes.size());
        for (const TSOAPAttribute& a : attributes)
            PutAttribute(a);
    }
    // The binary type must fit in two bits, or it would spill into LeftOutBit. An id together with
    // binary type 2 gives 1 + 32 = 33.
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (marks.HasId ? HasIdBit : 0) | (marks.HasHref ? HasHrefBit : 0) | (marks.Nil ? NilBit : 0) |
        (marks.Mandatory ? MandatoryBit : 0) | (static_cast<std::uint8_t>(marks.Binary) << BinaryShift) |
        (FWithAttributes ? 0 : LeftOutBit));
    PutByte(flags);
    if (marks.HasId)
        PutText(marks.Id);
    if (marks.HasHref)
        PutText(marks.Href);
    if (marks.Binary != TBinaryType::None)
        PutText(marks.WrittenType);
}

void TRecordings::End()
{
    PutByte(static_cast<std::uint8_t>(TRecordedKind::End));
    const std::uint32_t at = FOpen.back();
    FOpen.pop_back();
    // The length counts from behind its own four bytes through the End byte. With the length at
    // offset 1 and 12 bytes written it is 7, and the reader finds the next node at 5 + 7 = 12.
    const auto length = static_cast<std::uint32_t>(FScratch.size() - at - 4);
    std::memcpy(FScratch.data() + at, &length, sizeof length);
    if (FOpen.empty())
        Finish();
}

void TRecordings::Leaf(TRecordedKind kind, std::string_view value)
{
    PutByte(static_cast<std::uint8_t>(kind));
    PutText(value);
}

void TRecordings::ProcessingInstruction(const TMessageName& target, std::string_view value)
{
    PutByte(static_cast<std::uint8_t>(TRecordedKind::ProcessingInstruction));
    PutNumber(target.Index);
    PutText(value);
}

// Moves the finished recording into a block: a small one after the others
// in the last block, a large one into a block of its own.
void TRecordings::Finish()
{
    // Sizes and offsets within a recording are kept in 32 bits.
    if (FScratch.size() > UINT32_MAX)
        throw std::length_error("TRecordings: recording too large");
    const std::size_t size = FScratch.size();
    if (FBlocks.empty() || FBlocks.back().Size - FBlocks.back().Used < size) {
        // Release leaves the last block alone even when it is empty; once another block follows,
        // nothing else would free it.
        if (!FBlocks.empty() && FBlocks.back().Live == 0 && FBlocks.back().Data)
            FreeBlock(static_cast<std::uint32_t>(FBlocks.size() - 1));
        TBlock block;
        block.Size = std::max(size, BlockSize);
        block.Data.reset(new char[block.Size]);
        FFootprint += block.Size;
        // Growing the vector moves the block entries but not their buffers, so the Data pointers
        // of earlier recordings stay valid.
        FBlocks.push_back(std::move(block));
    }
    TBlock& block = FBlocks.back();
    char* data = block.Data.get() + block.Used;
    std::memcpy(data, FScratch.data(), size);
    block.Used += size;
    ++block.Live;
    TRecording& r = FRecordings[FActive];
    r.Data = data;
    r.Size = static_cast<std::uint32_t>(size);
    r.Block = static_cast<std::uint32_t>(FBlocks.size() - 1);
    // Adds the creator's hold to those taken while the recording was active.
    ++r.Holds;
    FActive = NoRecording;
    // A large recording's buffer is not kept for the next, small ones.
    if (FScratch.capacity() > BlockSize)
        std::string().swap(FScratch);
    else
        FScratch.clear();
}

// The emptied entry stays in FBlocks, because recordings refer to blocks by index.
void TRecordings::FreeBlock(std::uint32_t b) noexcept
{
    TBlock& block = FBlocks[b];
    FFootprint -= block.Size;
    block.Data.reset();
    block.Size = block.Used = 0;
}

void TRecordings::Release(std::uint32_t r) noexcept
{
    TRecording& recording = FRecordings[r];
    // An active recording has no Data yet, so releasing it changes nothing, not even its holds.
    if (!recording.Data || --recording.Holds > 0)
        return;
    recording.Data = nullptr;
    TBlock& block = FBlocks[recording.Block];
    // The last block goes on being filled until a recording does not fit.
    if (--block.Live == 0 && recording.Block + 1 < FBlocks.size())
        FreeBlock(recording.Block);
}

// The view of the active recording lasts only until the next write, which may move FScratch. For a
// finished one, the caller must still hold it: Release clears Data but leaves Size.
std::string_view TRecordings::Bytes(std::uint32_t r) const noexcept
{
    if (r == FActive)
        return FScratch;
    const TRecording& recording = FRecordings[r];
    return {recording.Data, recording.Size};
}

// Undoes PutNumber: AC 02 gives 44 + (2 << 7) = 300. There is no check for the end of the bytes,
// so the reader must stand at the start of a node.
std::uint64_t TRecordReader::Number()
{
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<std::uint8_t>(FBytes[FAt++]);
        n |= std::uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80))
            return n;
    }
}

// Returns a view into the recording, not a copy, so it lasts no longer than the bytes being read.
std::string_view TRecordReader::Text()
{
    const auto n = static_cast<std::size_t>(Number());
    const std::string_view text = FBytes.substr(FAt, n);
    FAt += static_cast<std::uint32_t>(n);
    return text;
}

TRecordedNode TRecordReader::Next()
{
    TRecordedNode node;
    Next(node);
    return node;
}

// The attributes of an element are a span over FAttributes, which the next element read from this
// reader overwrites.
void TRecordReader::Next(TRecordedNode& node)
{
    node.Begin = FAt;
    node.Kind = static_cast<TRecordedKind>(FBytes[FAt++]);
    node.Name = nullptr;
    node.Attributes = {};
    node.AttributesLeftOut = false;
    node.Value = {};
    node.ContentBegin = node.After = 0;
    TMarks& marks = node.Marks;
    switch (node.Kind) {
    case TRecordedKind::Element: {
        std::uint32_t length;
        std::memcpy(&length, FBytes.data() + FAt, sizeof length);
        FAt += sizeof length;
        // Moving to After skips the whole content. In the active recording, an element still open
        // has length 0 here, so its After is of no use before End has run.
        node.After = FAt + length;
        node.Name = FRecordings.Names().ByIndex(static_cast<std::uint32_t>(Number()));
        const auto count = FRecordings.WithAttributes() ? static_cast<std::size_t>(Number()) : 0;
        FAttributes.clear();
        for (std::size_t i = 0; i < count; ++i) {
            // Zero announces an attribute written out in full; anything else is an interned number
            // plus one.
            const auto interned = Number();
            if (interned) {
                FAttributes.push_back(FRecordings.Attribute(static_cast<std::uint32_t>(interned - 1)));
            } else {
                const TMessageName* name = FRecordings.Names().ByIndex(static_cast<std::uint32_t>(Number()));
                FAttributes.push_back(TSOAPAttribute{name, Text()});
            }
        }
        // Taken once the vector is complete, as growing it could move the attributes.
        node.Attributes = FAttributes;
        const auto flags = static_cast<std::uint8_t>(FBytes[FAt++]);
        marks.HasId = flags & HasIdBit;
        marks.HasHref = flags & HasHrefBit;
        marks.Nil = flags & NilBit;
        marks.Mandatory = flags & MandatoryBit;
        // The mask drops LeftOutBit, which the shift brings down to 4: flags of 64 give 4 & 3 = 0.
        marks.Binary = static_cast<TBinaryType>((flags >> BinaryShift) & 3);
        node.AttributesLeftOut = flags & LeftOutBit;
        marks.Id = marks.HasId ? Text() : std::string_view{};
        marks.Href = marks.HasHref ? Text() : std::string_view{};
        marks.WrittenType = marks.Binary != TBinaryType::None ? Text() : std::string_view{};
        node.ContentBegin = FAt;
        return;
    }
    case TRecordedKind::End:
        break;
    case TRecordedKind::ProcessingInstruction:
        node.Name = FRecordings.Names().ByIndex(static_cast<std::uint32_t>(Number()));
        node.Value = Text();
        break;
    case TRecordedKind::Text:
    case TRecordedKind::CData:
    case TRecordedKind::Comment:
        node.Value = Text();
        break;
    }
    // Elements have returned above; for other nodes this clears marks left in a reused node by an
    // earlier element.
    marks = {};
}

} // namespace soap
