// Recordings of elements of a message that the message reader must read out
// of the parser's order: the reference target met before its reference, the
// element referred to again, the candidate for the return element that only
// its siblings decide, and, for the rare message that must be read in the
// order of the original rules, the whole document. A recording holds an
// element with everything in it (names as numbers, attributes, texts,
// comments), compactly, in the order the parser gave it, and is read back as
// the same events.
#pragma once

#include "soap/message/ValueText.h"
#include "soap/xml/NameTable.h"
#include "soap/xml/ParserInput.h"
#include "soap/xml/SOAPNode.h"

#include <libxml/xmlstring.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace soap {

// A name met in one message, numbered in the order met.
struct TMessageName : TSOAPName {
    std::uint32_t Index = 0;
};

// The names met in messages, each distinct name made once, found by the
// dictionary pointers the parser hands over. Kept with the parser context
// whose dictionary they come from, so that the next message of the same
// kind finds its names made; at most MaxNames are worth keeping.
class TMessageNames {
public:
    static constexpr std::size_t MaxNames = TParserContext::MaxKeptNames;

    TMessageNames();
    TMessageNames(const TMessageNames&) = delete;
    TMessageNames& operator=(const TMessageNames&) = delete;

    // The name with these parts (nullptr for no prefix or namespace).
    const TMessageName* Name(const xmlChar* local, const xmlChar* prefix, const xmlChar* ns);
    // The name of a namespace declaration of `prefix` (nullptr: the default
    // namespace): "xmlns:prefix" or "xmlns", in the xmlns namespace.
    const TMessageName* Declaration(const xmlChar* prefix);
    // The name numbered `index`.
    const TMessageName* ByIndex(std::uint32_t index) const noexcept { return FByIndex[index]; }

    bool WorthKeeping() const noexcept { return FByIndex.size() <= MaxNames; }

private:
    const TMessageName* Add(std::string_view local, std::string_view prefix, std::string_view ns);

    std::deque<TMessageName> FNames;
    std::deque<std::string> FTexts;
    std::vector<const TMessageName*> FByIndex;
    TNameTable<const TMessageName*> FTable;
};

// What the attributes of an element say to the reader, worked out where the
// element stands (its namespace declarations in scope).
struct TMarks {
    std::string_view Id;            // the unprefixed "id", when HasId
    std::string_view Href;          // the unprefixed "href", when HasHref
    std::string_view WrittenType;   // an xsi:type that may name binary data, trimmed, as written
    TBinaryType Binary = TBinaryType::None; // the binary type it names
    bool HasId = false;
    bool HasHref = false;
    bool Nil = false;       // xsi:nil or xsi:NULL set
    bool Mandatory = false; // a header entry that must be understood
};

// The kinds of node a recording holds, and the end of an element.
enum class TRecordedKind : std::uint8_t { Element = 1, End, Text, CData, Comment, ProcessingInstruction };

// The recordings of one message, in blocks; each recording is contiguous.
// A recording is written while it is active and kept while something holds
// it; one that nothing holds any more gives its place back (its block goes
// once all its recordings are gone).
class TRecordings {
public:
    // Records elements with their attributes when `withAttributes`, else
    // without them (only what the reader's marks say; see
    // TRecordedNode::AttributesLeftOut).
    TRecordings(const TMessageNames& names, bool withAttributes) : FNames(names), FWithAttributes(withAttributes) {}
    TRecordings(const TRecordings&) = delete;
    TRecordings& operator=(const TRecordings&) = delete;

    // Starts a recording, which becomes active; its number.
    std::uint32_t Begin();
    // Whether a recording is active.
    bool Active() const noexcept { return FActive != NoRecording; }
    // The number of the active recording.
    std::uint32_t ActiveRecording() const noexcept { return FActive; }
    // The place in the active recording where the next node goes.
    std::uint32_t Offset() const noexcept { return static_cast<std::uint32_t>(FScratch.size()); }
    // Records the start of an element (its attributes only when the
    // recordings take them).
    void Element(const TMessageName& name, std::span<const TSOAPAttribute> attributes, const TMarks& marks);
    // Records the end of the innermost open element; the recording ends
    // with the end of its first element, and is held once.
    void End();
    // Records a text, CDATA section or comment.
    void Leaf(TRecordedKind kind, std::string_view value);
    // Records a processing instruction.
    void ProcessingInstruction(const TMessageName& target, std::string_view value);

    // Holds recording `r` once more; Release lets it go once.
    void Hold(std::uint32_t r) noexcept { ++FRecordings[r].Holds; }
    void Release(std::uint32_t r) noexcept;
    // Whether recording `r` is still kept.
    bool Kept(std::uint32_t r) const noexcept { return FRecordings[r].Data != nullptr || r == FActive; }
    // The bytes of recording `r` (the active one included).
    std::string_view Bytes(std::uint32_t r) const noexcept;
    // The bytes the recordings take now, blocks and the active one.
    std::size_t Footprint() const noexcept { return FFootprint + FScratch.capacity(); }

    const TMessageNames& Names() const noexcept { return FNames; }
    // Whether elements are recorded with their attributes.
    bool WithAttributes() const noexcept { return FWithAttributes; }
    // The interned attribute numbered `i`.
    const TSOAPAttribute& Attribute(std::uint32_t i) const noexcept { return FAttributes[i]; }

private:
    static constexpr std::uint32_t NoRecording = UINT32_MAX;
    struct TBlock {
        std::unique_ptr<char[]> Data;
        std::size_t Size = 0;
        std::size_t Used = 0;
        std::uint32_t Live = 0; // recordings in it still kept
    };
    struct TRecording {
        const char* Data = nullptr; // nullptr: not kept (or active)
        std::uint32_t Size = 0;
        std::uint32_t Block = 0;
        std::uint32_t Holds = 0;
    };

    void Put(std::string_view bytes) { FScratch.append(bytes); }
    void PutByte(std::uint8_t b) { FScratch.push_back(static_cast<char>(b)); }
    void PutNumber(std::uint64_t n);
    void PutText(std::string_view text);
    void PutAttribute(const TSOAPAttribute& attribute);
    void Finish();
    void FreeBlock(std::uint32_t b) noexcept;

    const TMessageNames& FNames;
    bool FWithAttributes;
    std::vector<TBlock> FBlocks;
    std::vector<TRecording> FRecordings;
    std::string FScratch;
    std::uint32_t FActive = NoRecording;
    std::vector<std::uint32_t> FOpen; // where each open element's length goes
    std::size_t FFootprint = 0;
    // Attributes met often ("xsi:type" = "xsd:string") are kept once, and
    // found again through a small cache by name and value.
    std::array<std::uint32_t, 256> FAttributeCache{};
    std::vector<TSOAPAttribute> FAttributes;
    std::deque<std::string> FAttributeValues;
};

// A node read back from a recording.
struct TRecordedNode {
    TRecordedKind Kind = TRecordedKind::End;
    // Element, ProcessingInstruction: the name (the target).
    const TMessageName* Name = nullptr;
    // Element: its attributes, namespace declarations first, as written;
    // none when they were left out of the recording.
    std::span<const TSOAPAttribute> Attributes;
    bool AttributesLeftOut = false;
    TMarks Marks;
    // Text, CData, Comment, ProcessingInstruction: the value.
    std::string_view Value;
    // Element: where it starts, where its content starts and where the node
    // after it starts, in the recording.
    std::uint32_t Begin = 0, ContentBegin = 0, After = 0;
};

// Reads the nodes of one recording from a place in it.
class TRecordReader {
public:
    TRecordReader(const TRecordings& recordings, std::string_view bytes, std::uint32_t at)
        : FRecordings(recordings), FBytes(bytes), FAt(at)
    {
    }
    // Reads the node at the current place and moves past it (past an
    // element's start only: its content comes next).
    TRecordedNode Next();
    // The same into `node`, every field of it set: a loop over many nodes
    // reuses one instead of clearing a new one each time.
    void Next(TRecordedNode& node);
    // Moves to `at`.
    void MoveTo(std::uint32_t at) noexcept { FAt = at; }
    std::uint32_t At() const noexcept { return FAt; }

private:
    std::uint64_t Number();
    std::string_view Text();

    const TRecordings& FRecordings;
    std::string_view FBytes;
    std::uint32_t FAt;
    std::vector<TSOAPAttribute> FAttributes;
};

} // namespace soap
