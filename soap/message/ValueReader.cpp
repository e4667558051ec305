#include "soap/message/ValueReader.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Namespaces.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/base/Format.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/base/TextCompare.h"
#include "soap/base/Utf8Sequence.h"
#include "soap/base/XSBinary.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace soap {

namespace {

// The editions of XML Schema that older services write are read only with
// soTryAllSchema.
bool IsSchemaInstanceNamespace(std::string_view ns, TSOAPConvertOptions options) noexcept
{
    if (ns == XMLSchemaInstanceNamespace)
        return true;
    return (options & soTryAllSchema) != 0 &&
           (ns == XMLSchemaInstanceNamespace1999 || ns == XMLSchemaInstanceNamespace2000);
}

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

std::string_view LocalPart(std::string_view qname) noexcept
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsUTF8(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ReadUtf8Sequence(text, i).Length;
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The size of a field's storage in its object.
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

// References can make the same text appear any number of times; this bounds
// what a small response can make the reader allocate. Texts read in place
// never come near it: their XML texts are at most a few times the source.
constexpr std::uint64_t TextLimitFactor = 16;
constexpr std::uint64_t TextLimitBase = 16u << 20;
// The share of the limit that each object or array read from an element with
// an id takes, so that copies made through references count even when they
// hold no text; in a copy, every object made also takes it, for what an
// object costs beside its fields.
constexpr std::size_t CopyCharge = 64;
// In a copy, each child element takes a slot's share: an array slot, or a
// place in the list of children an object's fields are taken from.
constexpr std::size_t ChildCharge = sizeof(void*);

} // namespace

bool MarksNil(std::string_view localName, std::string_view ns, std::string_view value,
              TSOAPConvertOptions options) noexcept
{
    if (localName != "nil" && localName != "NULL")
        return false;
    return IsSchemaInstanceNamespace(ns, options) && IsTrueText(value);
}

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

bool MayNameBinaryType(std::string_view qname) noexcept
{
    const std::string_view local = LocalPart(TrimBlanks(qname));
    for (const TBinaryTypeName& name : BinaryTypeNames)
        if (name.LocalName == local)
            return true;
    return false;
}

std::optional<Integer> IntegerFromText(std::string_view text) noexcept
{
    std::string_view digits = TrimBlanks(text);
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-')
        digits.remove_prefix(1);
    Integer value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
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
    return std::nullopt;
}

class TValueReader::TDepthGuard {
public:
    explicit TDepthGuard(TValueReader& reader) : FReader(reader)
    {
        if (FReader.FDepth >= MaxDepth)
            throw ESOAPDomConvertError(Format(texts::ReferencesTooDeep, {std::int64_t{MaxDepth}}));
        ++FReader.FDepth;
    }
    ~TDepthGuard() { --FReader.FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    TValueReader& FReader;
};

// Marks an element with an id as being read while it lives; reaching it
// again in that time is a reference cycle.
class TValueReader::TOpenGuard {
public:
    TOpenGuard(TValueReader& reader, const TSOAPNode& element) : FReader(reader), FOpened(false)
    {
        const auto id = element.UnprefixedAttribute("id");
        if (!id)
            return; // reachable only from its parent, which is read once
        // At most MaxDepth elements are open: a search is cheaper than a set.
        if (std::find(FReader.FOpen.begin(), FReader.FOpen.end(), &element) != FReader.FOpen.end())
            throw ESOAPDomConvertError(Format(texts::ReferenceCycle, {*id}));
        FReader.Charge(CopyCharge);
        // Everything read from an element that was read before is a copy,
        // and counts in full: its texts, its objects and its slots.
        if (const auto place = FReader.FDocument.TargetPlace(*id)) {
            std::vector<bool>& read = FReader.FTargetsRead;
            if (read.empty())
                read.resize(FReader.FDocument.TargetCount());
            FCopy = read[*place];
            read[*place] = true;
        }
        FReader.FOpen.push_back(&element);
        FReader.FCopies += FCopy;
        FOpened = true;
    }
    ~TOpenGuard()
    {
        if (!FOpened)
            return;
        FReader.FOpen.pop_back();
        FReader.FCopies -= FCopy;
    }
    TOpenGuard(const TOpenGuard&) = delete;
    TOpenGuard& operator=(const TOpenGuard&) = delete;

private:
    TValueReader& FReader;
    bool FOpened;
    bool FCopy = false;
};

TValueReader::TValueReader(const TSOAPDocument& document, TSOAPConvertOptions options, TMissingTarget missing)
    : FDocument(document), FOptions(options), FMissing(missing),
      FTextLimit(TextLimitFactor * document.SourceSize() + TextLimitBase)
{
}

const TSOAPNode& TValueReader::Resolve(const TSOAPNode& element) const
{
    const auto href = element.UnprefixedAttribute("href");
    if (!href)
        return element;
    if (const TSOAPNode* target = FDocument.Target(*href))
        return *target;
    if (FMissing == TMissingTarget::Refuse)
        throw ESOAPDomConvertError(Format(texts::MissingReferenceTarget, {*href}));
    return element;
}

bool TValueReader::IsNil(const TSOAPNode& element) const noexcept
{
    for (const TSOAPAttribute& a : element.Attributes())
        if (MarksNil(a.Name->LocalName, a.Name->Namespace, a.Value, FOptions))
            return true;
    return false;
}

void TValueReader::Charge(std::size_t bytes)
{
    FTextRead += bytes;
    if (FTextRead > FTextLimit)
        throw ESOAPDomConvertError(Format(texts::ReferencedTextTooLarge, {static_cast<std::int64_t>(FTextLimit)}));
}

void TValueReader::ChargeCopy(std::size_t bytes)
{
    if (FCopies > 0)
        Charge(bytes);
}

std::string TValueReader::Content(const TSOAPNode& element)
{
    std::string text;
    const TSOAPNode* first = element.FirstChild();
    if (!first)
        return text;
    if (!first->NextSibling() && (first->Kind() == TSOAPNodeKind::Text || first->Kind() == TSOAPNodeKind::CData))
        text = first->Value();
    else
        for (const TSOAPNode* child = first; child; child = child->NextSibling())
            child->AppendXML(text);
    Charge(text.size());
    return text;
}

std::string TValueReader::ReadText(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return {};
    std::string text = Content(e);
    std::string_view written;
    TBinaryType binary = TBinaryType::None;
    for (const TSOAPAttribute& a : e.Attributes()) {
        if (a.Name->LocalName != "type" || !IsSchemaInstanceNamespace(a.Name->Namespace, FOptions) ||
            !MayNameBinaryType(a.Value))
            continue;
        // A QName: its prefix stands for the namespace declared for it.
        written = TrimBlanks(a.Value);
        const auto colon = written.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : written.substr(0, colon);
        if (const auto ns = e.NamespaceOfPrefix(prefix))
            binary = BinaryTypeNamed(LocalPart(written), *ns, FOptions);
        break;
    }
    if (binary == TBinaryType::None)
        return text;
    const std::optional<std::string> bytes = binary == TBinaryType::Base64 ? DecodeBase64(text) : DecodeHex(text);
    if (!bytes)
        throw ESOAPDomConvertError(Format(texts::InvalidBinaryContent, {element.Name().QualifiedName, written}));
    if (!IsUTF8(*bytes))
        throw ESOAPDomConvertError(Format(texts::BinaryTextNotUTF8, {element.Name().QualifiedName, written}));
    return *bytes;
}

Integer TValueReader::ReadInteger(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return 0;
    const std::string text = Content(e);
    if (const auto value = IntegerFromText(text))
        return *value;
    throw ESOAPDomConvertError(Format(texts::InvalidInteger, {text}));
}

Boolean TValueReader::ReadBoolean(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return false;
    const std::string text = Content(e);
    if (const auto value = BooleanFromText(text))
        return *value;
    throw ESOAPDomConvertError(Format(texts::InvalidBoolean, {text}));
}

std::unique_ptr<TRemotable> TValueReader::ReadObject(const TSOAPNode& element, const TTypeInfo& type)
{
    if (type.Kind == TTypeKind::Scalar) {
        const TSOAPNode& e = Resolve(element);
        if (IsNil(e))
            return nullptr;
        ChargeCopy(CopyCharge);
        std::unique_ptr<TRemotable> object = type.Create();
        static_cast<TRemotableXS&>(*object).XSToNative(Content(e));
        return object;
    }
    if (type.Kind != TTypeKind::Class || !type.Create)
        throw std::invalid_argument("ReadObject: " + type.Name + " is no scalar or class type");
    return ReadStructure(element, type);
}

std::unique_ptr<TRemotable> TValueReader::ReadStructure(const TSOAPNode& element, const TTypeInfo& type)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return nullptr;
    const TOpenGuard open(*this, e);
    TDepthGuard guard(*this);
    if (FCopies > 0) {
        std::size_t size = CopyCharge;
        for (const TFieldInfo& field : type.Fields)
            size += StorageSize(field.Type->Kind);
        Charge(size);
    }
    std::unique_ptr<TRemotable> object = type.Create();
    auto& fields = FFieldElements.Of(type);

    if (FChildren.size() < static_cast<std::size_t>(FDepth))
        FChildren.resize(static_cast<std::size_t>(FDepth));
    std::vector<const TSOAPNode*>& children = FChildren[static_cast<std::size_t>(FDepth) - 1];
    children.clear();
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling()) {
        ChargeCopy(ChildCharge);
        children.push_back(c);
    }

    // Each field takes the first child not yet taken that bears its name.
    // Children come mostly in the order of the fields, so the search starts
    // at the first child not taken: every one before it is.
    std::size_t first = 0;
    for (std::size_t i = 0; i < type.Fields.size(); ++i) {
        for (std::size_t k = first; k < children.size(); ++k) {
            const TSOAPNode* child = children[k];
            if (!child)
                continue;
            if (!fields.Named(i, &child->Name(), [](const TSOAPName* name) { return name->LocalName; }))
                continue;
            children[k] = nullptr;
            while (first < children.size() && !children[first])
                ++first;
            ReadField(*object, type.Fields[i], *child);
            break;
        }
    }
    return object;
}

void TValueReader::ReadField(TRemotable& object, const TFieldInfo& field, const TSOAPNode& element)
{
    switch (field.Type->Kind) {
    case TTypeKind::String:
        TextField(field, object) = ReadText(element);
        break;
    case TTypeKind::Integer:
        IntegerField(field, object) = ReadInteger(element);
        break;
    case TTypeKind::Boolean:
        BooleanField(field, object) = ReadBoolean(element);
        break;
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        ObjectField(field, object).Replace(ReadObject(element, *field.Type));
        break;
    case TTypeKind::Array:
        ReadArray(element, *field.Type, ArrayField(field, object));
        break;
    }
}

void TValueReader::ReadArray(const TSOAPNode& element, const TTypeInfo& arrayType, TRemotableArray& array)
{
    array.Clear();
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e) || !arrayType.ElementType)
        return;
    const TOpenGuard open(*this, e);
    TDepthGuard guard(*this);
    std::size_t count = 0;
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling())
        ++count;
    ChargeCopy(count * ChildCharge);
    array.Reserve(count);
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling())
        array.AppendSlot(ReadObject(*c, *arrayType.ElementType));
}

TResultValue TValueReader::ReadValue(const TSOAPNode& element, const TTypeInfo& type)
{
    switch (type.Kind) {
    case TTypeKind::String:
        return ReadText(element);
    case TTypeKind::Integer:
        return ReadInteger(element);
    case TTypeKind::Boolean:
        return ReadBoolean(element);
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        return ReadObject(element, type);
    case TTypeKind::Array:
        break;
    }
    throw std::invalid_argument("ReadValue: array type " + type.Name + " has no result form");
}

} // namespace soap
