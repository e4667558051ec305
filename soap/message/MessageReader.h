// ReadMessage: the one reader of SOAP messages, answers and requests alike.
// It checks the envelope and its header entries, hands the first element of
// the Body to the caller's chooser, and reads the part the chooser asks for
// into texts, integers, booleans, objects and arrays, generically through
// the field tables of the remotable classes.
//
// Rules, in the order a message is judged:
//   1. The bytes are parsed by libxml2 (XML 1.0 with namespaces, the
//      encoding from the byte-order mark or the XML declaration, no DTD, no
//      network, the start-tag limits of StartTagLimits.h, nesting at most
//      256 deep): EDOMParseError.
//   2. Every element with an unprefixed "id" attribute, wherever it is, is a
//      reference target; two with the same value: EListError "Duplicates not
//      allowed".
//   3. The envelope: the document element must be an Envelope of the SOAP
//      1.1 or 1.2 envelope namespace ("DocumentElement %s:%s expected, %s:%s
//      found"), with some child node ("Invalid SOAP request"); its children
//      named Header and Body (local names) are taken in document order, a
//      second of either is "Invalid SOAP response"; a header entry that must
//      be understood (IsMandatoryHeaderEntry) ends the read with
//      ERemotableException "Soap header %s with attribute 'mustUnderstand'
//      set to true was not handled", FaultCode "MustUnderstand". A Header
//      after the Body is accepted.
//   4. The first element child of the Body goes to the chooser, which may
//      raise (its exception ends the read here), ask for the Fault it is to
//      be raised (RaiseFault), or name the part to read.
//   5. The part: the only element child of that element, whatever its name;
//      with several, the first whose local name the chooser accepts.
//   6. Values (ValueText.h): a reference (unprefixed "href" = "#" + id)
//      stands for its target, one step only; a missing target reads the
//      referrer itself, or is refused (TMissingTarget). Absent values, binary
//      texts, the limit on texts and copies and on nesting as ValueText.h
//      says. A text is its element's single text or CDATA child, or the XML
//      text of all its child nodes. An object's fields each take the first
//      child not yet taken whose local name equals the field's element name;
//      an array gets one slot per element child. An element reached through
//      several references is read once for each holder (copies), and one
//      reached again while it is being read is a reference cycle.
// When a message breaks several rules, the error is the one met first in
// this order, and among values the first in the order of the fields, each
// read with all it refers to before the next.
//
// How: the answer is read straight from the parser's events into its
// objects, in one pass; the few elements that must be read out of the
// parser's order are recorded (Recording.h) and read back when their turn
// comes: a reference target met before its reference, an element that
// several references share, the first child of the response element when
// only its siblings tell whether it is the return element. Two kinds are
// not read back: a target met before any reference whose xsi:type names a
// class of text, integer and boolean fields is read as that class at once
// (a reference of another class, or a second one, needs the ordered read),
// and the copies of a shared target that only texts fill are made from its
// first reading. What such a read charges is charged as reading the
// element again would charge it, or more. A message that
// breaks a rule, or whose shape this one pass cannot read (a reference back
// to an element already read, a fault, a text with an id inside its markup),
// is read again from a recording of its whole document, in the order of the
// rules above, by the same rules.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/InvokeValue.h"
#include "soap/remotable/TypeInfo.h"

#include <functional>
#include <string>
#include <string_view>

namespace soap {

// What a reference to an id that no element of the message carries gives.
enum class TMissingTarget {
    ReadReferrer, // the referring element itself is read, as if it had no href
    Refuse,       // ESOAPDomConvertError "Reference '%s' names no element of the document"
};

// What the chooser asks for the first element of the Body.
struct TPartChoice {
    // Raise the fault this element describes (RaiseFault) instead.
    bool Fault = false;
    // The type of the part's value; nullptr: nothing is read. An array type
    // throws std::invalid_argument once the part is found.
    const TTypeInfo* Type = nullptr;
    // Whether a child with this local name is the part, among several.
    std::function<bool(std::string_view localName)> IsPartName;
    // The XML text of the element is wanted when no part is found.
    bool WantXMLWhenMissing = false;
};

// Called with the local name and namespace of the first element of the Body.
using TPartChooser = std::function<TPartChoice(std::string_view localName, std::string_view ns)>;

// What a message held.
struct TMessageRead {
    // Whether the Body has an element child.
    bool HasBodyElement = false;
    // Whether the part asked for was found; then Value holds what was read.
    bool PartFound = false;
    TResultValue Value;
    // The XML text of the Body's first element, when no part was found and
    // the chooser wanted it.
    std::string BodyElementXML;
    // Whether the message was read in one pass from the parser's events
    // (else again, from a recording of the whole document).
    bool OnePass = false;
};

// Reads the SOAP message `bytes` by the rules above; soTryAllSchema of
// `options` is the only option that matters. Raises the errors above; the
// objects made so far are destroyed on any failure. Throws std::bad_alloc
// when memory runs out.
TMessageRead ReadMessage(std::string_view bytes, const TPartChooser& choose,
                         TSOAPConvertOptions options = DefaultConvertOptions,
                         TMissingTarget missing = TMissingTarget::ReadReferrer);

} // namespace soap
