// What the values of a SOAP-encoded message (SOAP 1.1 section 5) say
// through their attributes and texts, and the limits on what references may
// build from a message. The message reader (MessageReader.h) applies them:
//   - A value is absent when its element has xsi:nil or xsi:NULL set to "1"
//     or "true" (any letter case), in the 2001 XML Schema instance namespace,
//     and with soTryAllSchema also in the 1999 and 2000/10 ones.
//   - A text whose element is typed (xsi:type, its prefix resolved through
//     the namespace declarations in scope) xsd:base64Binary, SOAP-ENC:base64
//     or xsd:hexBinary, in any XML Schema edition that xsi:nil is read in
//     (and SOAP-ENC:base64Binary, SOAP-ENC:hexBinary), is read as the bytes
//     it stands for, which must be UTF-8 text.
//   - Texts and copies may be referenced many times; the texts read from one
//     message, with a fixed share (CopyCharge) for each object or array read
//     from an element with an id, and, in every copy (an element with an id
//     read again, with all it holds), the size of each object made and a
//     slot's share (ChildCharge) for each child element, may together be at
//     most TextLimit(size of the message); objects and arrays may be nested
//     at most MaxDepth levels.
#pragma once

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/TypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace soap {

// The deepest nesting of objects and arrays that is read.
inline constexpr int MaxDepth = 256;
// The share of the limit that each object or array read from an element with
// an id takes, so that copies made through references count even when they
// hold no text; in a copy, every object made also takes it, for what an
// object costs beside its fields.
inline constexpr std::size_t CopyCharge = 64;
// In a copy, each child element takes a slot's share: an array slot, or a
// place in the list of children an object's fields are taken from.
inline constexpr std::size_t ChildCharge = sizeof(void*);

// The limit on texts and copies for a message of `size` bytes: 16 times its
// size plus 16 MiB. Texts read in place never come near it (their XML texts
// are at most a few times the source); references can make the same text
// appear any number of times.
constexpr std::uint64_t TextLimit(std::size_t size) noexcept { return 16 * std::uint64_t{size} + (16u << 20); }

// The size of a field's storage in its object, as a copy is charged for it.
std::size_t StorageSize(TTypeKind kind) noexcept;

// Whether `ns` is the XML Schema instance namespace (with soTryAllSchema
// also its 1999 and 2000/10 editions).
bool IsSchemaInstanceNamespace(std::string_view ns, TSOAPConvertOptions options) noexcept;
// Whether an attribute with this local name, namespace name and value marks
// its element's value absent (xsi:nil or xsi:NULL, see above).
bool MarksNil(std::string_view localName, std::string_view ns, std::string_view value,
              TSOAPConvertOptions options) noexcept;
// The binary encodings that a text may be sent in.
enum class TBinaryType : std::uint8_t { None, Base64, Hex };
// The binary encoding that the type with local name `localName` in namespace
// `ns` names (see above; the 1999 and 2000/10 XML Schema namespaces only
// with soTryAllSchema); TBinaryType::None for every other type.
TBinaryType BinaryTypeNamed(std::string_view localName, std::string_view ns, TSOAPConvertOptions options) noexcept;
// Whether the xsi:type value `qname` may name a binary encoding, before its
// prefix is resolved: whether its local part is the local name of one.
bool MayNameBinaryType(std::string_view qname) noexcept;
// The part of the QName `qname` after its colon; all of it without one.
std::string_view LocalPart(std::string_view qname) noexcept;
// The bytes that `text` stands for in `type` (not None); nullopt when it is
// no such data or the bytes are no UTF-8 text (`notUTF8` then set).
std::optional<std::string> DecodeBinaryText(std::string_view text, TBinaryType type, bool& notUTF8);
// The integer that an element's text gives (blanks around it allowed);
// nullopt for any other text or one outside 32 bits.
std::optional<Integer> IntegerFromText(std::string_view text) noexcept;
// The boolean that an element's text gives: "true"/"1", "false"/"0", letter
// case and blanks around ignored; nullopt for any other text.
std::optional<Boolean> BooleanFromText(std::string_view text) noexcept;

} // namespace soap
