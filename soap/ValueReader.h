// TValueReader: reads SOAP-encoded values (SOAP 1.1 section 5) from the
// elements of one parsed document into texts, integers, booleans, objects
// and arrays, generically through the field tables of the remotable classes.
//
// Rules common to every value:
//   - An element with an unprefixed "href" attribute stands for the element
//     that the document's reference table gives for that exact value; when
//     none does, the referring element itself is read. One step only: the
//     target's own href is not followed.
//   - A value is absent when its element has xsi:nil or xsi:NULL set to "1"
//     or "true" (any letter case), in the 2001 XML Schema instance namespace,
//     and with soTryAllSchema also in the 1999 and 2000/10 ones.
//   - An object is read by element name in field order: each field takes
//     the first child not yet taken whose local name equals the field's
//     element name exactly; a field without such a child keeps its initial
//     value, and children that match no field are ignored. xsi:type is not
//     read.
//   - An element that carries an "id" becomes at most one object or array:
//     every message object has exactly one holder, so when the same element
//     is reached again (a second reference to it, or a reference back into
//     the object being read) it yields no object, or an empty array. This
//     also ends reference cycles.
//   - Texts may be referenced many times; the texts read through one reader
//     may together be at most 16 times the document's size plus 16 MiB, and
//     objects and arrays may be nested at most MaxDepth levels. Beyond that
//     ESOAPDomConvertError is raised.
// Objects are handed out owned; when reading fails half-way everything made
// so far is destroyed.
#pragma once

#include "soap/ConverterOptions.h"
#include "soap/InvokeValue.h"
#include "soap/Remotable.h"
#include "soap/RemotableArray.h"
#include "soap/SOAPDocument.h"
#include "soap/TypeInfo.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace soap {

class TValueReader {
public:
    // The deepest nesting of objects and arrays that is read.
    static constexpr int MaxDepth = 256;

    // A reader of values in `document` (not owned; must outlive the reader).
    // Only soTryAllSchema of `options` matters here.
    explicit TValueReader(const TSOAPDocument& document, TSOAPConvertOptions options = DefaultConvertOptions);

    // The element that `element` stands for: its reference target, else itself.
    const TSOAPNode& Resolve(const TSOAPNode& element) const noexcept;
    // Whether `element` itself (no reference is followed) marks its value absent.
    bool IsNil(const TSOAPNode& element) const noexcept;

    // The text of `element` (reference resolved), unchanged and untrimmed:
    // the value of its single text or CDATA child, "" without content or for
    // an absent value, otherwise the concatenated XML texts of all its child
    // nodes. Raises ESOAPDomConvertError when the texts read exceed the limit.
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
    // the element's children. nullptr for an absent value and for an element
    // already read. Throws std::invalid_argument for another kind of type.
    std::unique_ptr<TRemotable> ReadObject(const TSOAPNode& element, const TTypeInfo& type);
    // Makes `array` (of array type `arrayType`) hold one slot per element
    // child of `element`, in document order whatever the children are named,
    // each read as an object of the element class (no object for an absent
    // one). Left empty for an absent value and for an element already read;
    // a length given in an arrayType attribute is not used.
    void ReadArray(const TSOAPNode& element, const TTypeInfo& arrayType, TRemotableArray& array);
    // The value of type `type` read from `element`, in the form of a result
    // slot: a text, an integer, a boolean or an owned object (or nullptr).
    // Throws std::invalid_argument for an array type, which has no such form.
    TResultValue ReadValue(const TSOAPNode& element, const TTypeInfo& type);

private:
    class TDepthGuard;

    std::unique_ptr<TRemotable> ReadStructure(const TSOAPNode& element, const TTypeInfo& type);
    void ReadField(TRemotable& object, const TFieldInfo& field, const TSOAPNode& element);
    bool FirstUse(const TSOAPNode& element);
    const std::vector<std::string>& ElementNames(const TTypeInfo& type);
    std::string Content(const TSOAPNode& element);
    void Charge(std::size_t bytes);

    const TSOAPDocument& FDocument;
    TSOAPConvertOptions FOptions;
    std::uint64_t FTextLimit;
    std::uint64_t FTextRead = 0;
    int FDepth = 0;
    // The elements with an id that were read as an object or array.
    std::unordered_set<const TSOAPNode*> FRead;
    std::unordered_map<const TTypeInfo*, std::vector<std::string>> FElementNames;
    // The element children not yet taken, one list per nesting level.
    std::deque<std::vector<const TSOAPNode*>> FChildren;
};

} // namespace soap
