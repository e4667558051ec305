// The tree reader: how messages were read before the one reader
// (soap/message/MessageReader.h) took over, kept as the oracle that the fuzz
// target and the tests compare it with. It parses the whole message into a
// TSOAPDocument and reads values from the tree, following references where
// they stand and fields in their order. Not a product path.
//
// TValueReader: reads SOAP-encoded values (SOAP 1.1 section 5) from the
// elements of one parsed document into texts, integers, booleans, objects
// and arrays, generically through the field tables of the remotable classes.
//
// Rules common to every value:
//   - An element with an unprefixed "href" attribute stands for the element
//     that the document's reference table gives for that exact value. When
//     none does, the referring element itself is read (TMissingTarget::
//     ReadReferrer, the client's rule), or ESOAPDomConvertError names the
//     reference (TMissingTarget::Refuse). One step only: the target's own
//     href is not followed.
//   - A value is absent when its element has xsi:nil or xsi:NULL set to "1"
//     or "true" (any letter case), in the 2001 XML Schema instance namespace,
//     and with soTryAllSchema also in the 1999 and 2000/10 ones.
//   - A text whose element is typed (xsi:type, its prefix resolved through
//     the namespace declarations in scope) xsd:base64Binary, SOAP-ENC:base64
//     or xsd:hexBinary, in any XML Schema edition that xsi:nil is read in
//     (and SOAP-ENC:base64Binary, SOAP-ENC:hexBinary), is read as the bytes
//     it stands for, which must be UTF-8 text; content that is no such data
//     or bytes that are no UTF-8 raise ESOAPDomConvertError naming the
//     element and the type. Other values ignore xsi:type.
//   - An object is read by element name in field order: each field takes
//     the first child not yet taken whose local name equals the field's
//     element name exactly; a field without such a child keeps its initial
//     value, and children that match no field are ignored. xsi:type is not
//     read.
//   - Every message object has exactly one holder, so an element reached
//     through several references is read once for each: every holder gets
//     an object (or array) of its own with the same content. An element
//     reached again while it is still being read (a reference back into
//     itself) is a cycle, and ESOAPDomConvertError names its id.
//   - Texts and copies may be referenced many times; the texts read through
//     one reader, with a fixed share for each object or array read from an
//     element with an id, and, in every copy (an element with an id read
//     again, with all it holds), the size of each object made and a slot's
//     share for each child element, may together be at most 16 times the
//     document's size plus 16 MiB, and objects and arrays may be nested at
//     most MaxDepth levels. Beyond that ESOAPDomConvertError is raised.
// Objects are handed out owned; when reading fails half-way everything made
// so far is destroyed.
#pragma once

#include "soap/message/FieldElementCache.h"
#include "soap/message/MessageReader.h"
#include "soap/message/ValueText.h"
#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/Remotable.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/xml/SOAPDocument.h"
#include "soap/remotable/TypeInfo.h"
#include "soap/remotable/Invokable.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tree_oracle {

using soap::TMissingTarget;
using soap::TSOAPConvertOptions;
using soap::DefaultConvertOptions;
using soap::TSOAPDocument;
using soap::TSOAPNode;
using soap::TSOAPName;
using soap::TSOAPAttribute;
using soap::TTypeInfo;
using soap::TFieldInfo;
using soap::TRemotable;
using soap::TRemotableArray;
using soap::TResultValue;
using soap::Integer;
using soap::Boolean;
using soap::TFieldElementCache;

// The XML text of a node of the tree, as a fault or the missing return
// element shows it.
std::string NodeXML(const TSOAPNode& node);

// The envelope of a parsed SOAP message.
struct TSOAPEnvelope {
    const TSOAPNode* Envelope = nullptr;
    const TSOAPNode* Header = nullptr;
    const TSOAPNode* Body = nullptr;
    const TSOAPNode* BodyElement = nullptr;
};
// Whether the header entry `entry` must be understood.
bool IsMandatoryHeaderEntry(const TSOAPNode& entry) noexcept;
// Checks the envelope of `document` and its header entries, raising what
// ReadMessage raises for them.
TSOAPEnvelope ReadEnvelope(const TSOAPDocument& document);
// Whether `element` is a Fault.
bool IsFault(const TSOAPNode& element) noexcept;
// Raises the ERemotableException that `fault` describes.
[[noreturn]] void RaiseFault(const TSOAPNode& fault);
// The return element among the children of `response`; nullptr for none.
const TSOAPNode* FindReturnElement(const TSOAPNode& response) noexcept;

class TValueReader {
public:
    static constexpr int MaxDepth = soap::MaxDepth;

    // A reader of values in `document` (not owned; must outlive the reader).
    // Only soTryAllSchema of `options` matters here; `missing` says what a
    // reference to a missing id gives.
    explicit TValueReader(const TSOAPDocument& document, TSOAPConvertOptions options = DefaultConvertOptions,
                          TMissingTarget missing = TMissingTarget::ReadReferrer);

    // The element that `element` stands for: its reference target, else
    // itself. With TMissingTarget::Refuse raises ESOAPDomConvertError for a
    // reference to a missing id.
    const TSOAPNode& Resolve(const TSOAPNode& element) const;
    // Whether `element` itself (no reference is followed) marks its value absent.
    bool IsNil(const TSOAPNode& element) const noexcept;

    // The text of `element` (reference resolved), unchanged and untrimmed:
    // the value of its single text or CDATA child, "" without content or for
    // an absent value, otherwise the concatenated XML texts of all its child
    // nodes; when typed as binary data, the bytes that this text stands for.
    // Raises ESOAPDomConvertError when the texts read exceed the limit, and
    // "The content of element "%s" is not valid %s" or "The content of
    // element "%s" (%s) does not decode to UTF-8 text" (the name of
    // `element` and the xsi:type value, as written) for binary data that
    // does not decode, or not to UTF-8.
    std::string ReadText(const TSOAPNode& element);
    // The integer that the text of `element` gives (blanks around it
    // allowed); 0 for an absent value. Raises ESOAPDomConvertError "'%s' is
    // not a valid integer value" for any other text or one outside 32 bits.
    Integer ReadInteger(const TSOAPNode& element);
    // "true"/"1" and "false"/"0" (letter case and blanks around ignored);
    // false for an absent value. Raises ESOAPDomConvertError "'%s' is not a
    // valid boolean value" for any other text.
    Boolean ReadBoolean(const TSOAPNode& element);
    // A new object of the scalar or class type `type` read from `element`:
    // a scalar holds the element's text; a class object gets its fields from
    // the element's children. nullptr for an absent value. Raises
    // ESOAPDomConvertError for a reference cycle and beyond the limits above;
    // throws std::invalid_argument for another kind of type.
    std::unique_ptr<TRemotable> ReadObject(const TSOAPNode& element, const TTypeInfo& type);
    // Makes `array` (of array type `arrayType`) hold one slot per element
    // child of `element`, in document order whatever the children are named,
    // each read as an object of the element class (no object for an absent
    // one). Left empty for an absent value; a length given in an arrayType
    // attribute is not used. Raises as ReadObject does.
    void ReadArray(const TSOAPNode& element, const TTypeInfo& arrayType, TRemotableArray& array);
    // The value of type `type` read from `element`, in the form of a result
    // slot: a text, an integer, a boolean or an owned object (or nullptr).
    // Throws std::invalid_argument for an array type, which has no such form.
    TResultValue ReadValue(const TSOAPNode& element, const TTypeInfo& type);

private:
    class TDepthGuard;
    class TOpenGuard;

    std::unique_ptr<TRemotable> ReadStructure(const TSOAPNode& element, const TTypeInfo& type);
    void ReadField(TRemotable& object, const TFieldInfo& field, const TSOAPNode& element);
    std::string Content(const TSOAPNode& element);
    void Charge(std::size_t bytes);
    void ChargeCopy(std::size_t bytes);

    const TSOAPDocument& FDocument;
    TSOAPConvertOptions FOptions;
    TMissingTarget FMissing;
    std::uint64_t FTextLimit;
    std::uint64_t FTextRead = 0;
    int FDepth = 0;
    // The elements with an id whose object or array is being read, outermost first.
    std::vector<const TSOAPNode*> FOpen;
    // Which elements with an id were read, by their place among the targets.
    std::vector<bool> FTargetsRead;
    // The open elements that are read again: copies, while above 0.
    int FCopies = 0;
    // Names are shared within a document: the next child with a field's
    // name is known by its address.
    TFieldElementCache<const TSOAPName*> FFieldElements;
    // The element children not yet taken, one list per nesting level.
    std::deque<std::vector<const TSOAPNode*>> FChildren;
};

// The response decoder as it was: `bytes` read as the answer to method
// `methodIndex` of `intf` into `result`.
void Decode(std::string_view bytes, const soap::TIntfMetaData& intf, int methodIndex, TResultValue& result,
            TSOAPConvertOptions options = DefaultConvertOptions);

} // namespace tree_oracle
