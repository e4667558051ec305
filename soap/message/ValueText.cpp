/*
 * Recognises the names that mark nil and binary values, and converts element text to integers,
 * booleans and decoded bytes. MayNameBinaryType filters on the written name alone; BinaryTypeNamed
 * needs the namespace its prefix stands for, and the type it finds tells DecodeBinaryText which
 * decoding to use. Nothing is kept between calls, and text that does not convert comes back as an
 * empty optional, so the caller words the error.
 */
#include "soap/message/ValueText.h"

#include "soap/base/Namespaces.h"
#include "soap/base/TextCompare.h"
#include "soap/base/Utf8Sequence.h"
#include "soap/base/XSBinary.h"
#include "soap/remotable/Owned.h"
#include "soap/remotable/RemotableArray.h"

#include <charconv>
#include <string>

namespace soap {

namespace {

// The 1999 and 2000 namespaces count only when soTryAllSchema is set; the current one counts under
// any options.
bool IsSchemaNamespace(std::string_view ns, TSOAPConvertOptions options) noexcept
{
    if (ns == XMLSchemaNamespace)
        return true;
    return (options & soTryAllSchema) != 0 && (ns == XMLSchemaNamespace1999 || ns == XMLSchemaNamespace2000);
}

// The binary types by local name; the SOAP encoding also has its own
// "base64", and a type of its own for each XML Schema type.
struct TBinaryTypeName {
    std::string_view LocalName;
    TBinaryType Type;
    bool SchemaType; // also in the XML Schema namespace
};
constexpr TBinaryTypeName BinaryTypeNames[] = {
    {"base64Binary", TBinaryType::Base64, true},
    {"hexBinary", TBinaryType::Hex, true},
    {"base64", TBinaryType::Base64, false},
};

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsUTF8(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ReadUtf8Sequence(text, i).Length;
        // A zero length marks a malformed sequence; without this exit, `i` would stop advancing
        // and the loop would never end.
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace

// Counts only what lies in the field itself: for a scalar or class the owner, not the object it
// owns, and for an array not its slots.
std::size_t StorageSize(TTypeKind kind) noexcept
{
    switch (kind) {
    case TTypeKind::String:
        return sizeof(std::string);
    case TTypeKind::Integer:
        return sizeof(Integer);
    case TTypeKind::Boolean:
        return sizeof(Boolean);
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        return sizeof(TOwnedBase);
    case TTypeKind::Array:
        return sizeof(TRemotableArray);
    }
    return 0;
}

bool IsSchemaInstanceNamespace(std::string_view ns, TSOAPConvertOptions options) noexcept
{
    if (ns == XMLSchemaInstanceNamespace)
        return true;
    return (options & soTryAllSchema) != 0 &&
           (ns == XMLSchemaInstanceNamespace1999 || ns == XMLSchemaInstanceNamespace2000);
}

// The attribute's presence is not enough: its value must also read as true.
bool MarksNil(std::string_view localName, std::string_view ns, std::string_view value,
              TSOAPConvertOptions options) noexcept
{
    if (localName != "nil" && localName != "NULL")
        return false;
    return IsSchemaInstanceNamespace(ns, options) && IsTrueText(value);
}

// "hexBinary" matches in either namespace, but "base64" only in the SOAP encoding's; in the XML
// Schema namespace it gives None.
TBinaryType BinaryTypeNamed(std::string_view localName, std::string_view ns, TSOAPConvertOptions options) noexcept
{
    for (const TBinaryTypeName& name : BinaryTypeNames) {
        if (name.LocalName != localName)
            continue;
        if (ns == SOAPEncodingNamespace || (name.SchemaType && IsSchemaNamespace(ns, options)))
            return name.Type;
    }
    return TBinaryType::None;
}

std::string_view LocalPart(std::string_view qname) noexcept
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// A name ending in a blank skips the quick rejection, since its real last letter shows only after
// trimming: "xsd:hexBinary " still matches, while "xsd:string" is turned away at its 'g'.
bool MayNameBinaryType(std::string_view qname) noexcept
{
    // Most types are no binary type: "base64Binary", "hexBinary" and
    // "base64" end in 'y' or '4'.
    if (!qname.empty() && qname.back() != 'y' && qname.back() != '4' && qname.back() > ' ')
        return false;
    const std::string_view local = LocalPart(TrimBlanks(qname));
    for (const TBinaryTypeName& name : BinaryTypeNames)
        if (name.LocalName == local)
            return true;
    return false;
}

// An empty result has two causes, told apart by `notUTF8`: false when the text does not decode,
// true when it decodes to bytes that are not UTF-8. Every type but Base64 is decoded as hex, so
// None must be ruled out before the call.
std::optional<std::string> DecodeBinaryText(std::string_view text, TBinaryType type, bool& notUTF8)
{
    notUTF8 = false;
    std::optional<std::string> bytes = type == TBinaryType::Base64 ? DecodeBase64(text) : DecodeHex(text);
    if (bytes && !IsUTF8(*bytes)) {
        notUTF8 = true;
        bytes.reset();
    }
    return bytes;
}

std::optional<Integer> IntegerFromText(std::string_view text) noexcept
{
    std::string_view digits = TrimBlanks(text);
    // std::from_chars accepts no plus sign, so one is dropped: "+5" gives 5. In "+-5" it stays, or
    // the text would pass as -5.
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-')
        digits.remove_prefix(1);
    Integer value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing characters, as in "12x"; `error` covers values too large for
    // Integer.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<Boolean> BooleanFromText(std::string_view text) noexcept
{
    const std::string_view value = TrimBlanks(text);
    if (IsTrueText(value))
        return true;
    if (value == "0" || SameTextIgnoringCase(value, "false"))
        return false;
    // Unrecognised text stays distinct from false.
    return std::nullopt;
}

} // namespace soap
