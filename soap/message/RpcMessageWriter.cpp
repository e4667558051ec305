#include "soap/message/RpcMessageWriter.h"

#include "soap/remotable/RemotableTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/base/Format.h"
#include "soap/base/Namespaces.h"
#include "soap/base/Platform.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/base/XmlEscape.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace soap {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view EnvelopeNamespace = SOAP11EnvelopeNamespace;
constexpr std::string_view EncodingNamespace = SOAPEncodingNamespace;
constexpr std::string_view InstanceNamespace = XMLSchemaInstanceNamespace;

constexpr TSOAPConvertOptions MustBeSet = soSendMultiRefObj;
constexpr TSOAPConvertOptions MustBeClear =
    soDocument | soLiteralParams | soSOAP12 | soSendUntyped | soDontSendEmptyNodes | soSendMultiRefArray;

// Sizes counted while estimating the document's size: the text of a decimal
// or date-time (a date-time takes 24 to 29 characters), the tags of an
// element without its name: <n xsi:nil="true"/> and <n href="#1234567"/>.
constexpr std::size_t ScalarTextGuess = 24;
constexpr std::size_t NilTag = 19;
constexpr std::size_t HrefTag = 19;

// A large document is written into fresh memory; mapping it in huge pages
// saves the kernel a page fault per 4 KB, which would otherwise cost about
// as much as writing the document.
void AdviseHugePages(std::string& buffer)
{
    constexpr std::size_t huge = std::size_t{1} << 21;
    if (buffer.capacity() >= 4 * huge)
        platform::AdviseHugePages(buffer.data(), buffer.capacity());
}

void AppendNumber(std::string& out, std::uint64_t n)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

void AppendNumber(std::string& out, Integer n)
{
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

struct TypeEntry;

// The ready-made tags of one element name.
struct ElementForms {
    std::string Name;
    std::string Nil;        // <name xsi:nil="true"/>
    std::string Href;       // <name href="#
    std::string Close;      // </name>
    std::string TypedOpen;  // <name xsi:type="q">   (empty until built)
    std::string TypedEmpty; // <name xsi:type="q"/>
    std::string TrueValue;  // the whole element of a boolean
    std::string FalseValue;
    std::string ArrayOpen;  // <name xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="q[

    explicit ElementForms(std::string name) : Name(std::move(name))
    {
        Nil = "<" + Name + " xsi:nil=\"true\"/>";
        Href = "<" + Name + " href=\"#";
        Close = "</" + Name + ">";
    }

    // Builds the typed tags for `type`, which must have its prefix.
    void Typed(const TypeEntry& type);
    // Builds the array start tag for arrays of `elementType`, which must have its prefix.
    void Array(const TypeEntry& elementType);
};

struct FieldEntry {
    const TFieldInfo* Info;
    TTypeKind Kind;
    TypeEntry* Type;                // the declared type; for an array its element class
    TypeEntry* ArrayType = nullptr; // an array's own type
    ElementForms Forms;
};

// What one document knows about a type: its registration, read once, and its
// prefix once the type's namespace has been needed.
struct TypeEntry {
    const TTypeInfo* Info = nullptr;
    bool Resolved = false;
    std::string Namespace;
    std::string XmlName;
    bool Prefixed = false;
    std::string Prefix;
    std::string QName; // attribute-escaped "prefix:name"
    bool FieldsListed = false;
    std::vector<FieldEntry> Fields;
    bool FormsBuilt = false;
    std::unique_ptr<ElementForms> ItemForms; // the slots of arrays of this class
};

void ElementForms::Typed(const TypeEntry& type)
{
    TypedOpen = "<" + Name + " xsi:type=\"" + type.QName + "\">";
    TypedEmpty = "<" + Name + " xsi:type=\"" + type.QName + "\"/>";
    TrueValue = TypedOpen + "true" + Close;
    FalseValue = TypedOpen + "false" + Close;
}

void ElementForms::Array(const TypeEntry& elementType)
{
    ArrayOpen = "<" + Name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + elementType.QName + "[";
}

// The table of objects already numbered: object -> identifier. Open
// addressing in one array, so that a document with a hundred thousand
// objects costs neither a hundred thousand allocations nor a lookup that
// grows with their number.
class ObjectTable {
public:
    // The identifier of `object`, and whether it was added now with `id`.
    std::pair<std::uint32_t, bool> Insert(const TRemotable* object, std::uint32_t id)
    {
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        std::size_t i = Home(object);
        while (FSlots[i].Object) {
            if (FSlots[i].Object == object)
                return {FSlots[i].Id, false};
            i = (i + 1) & (FSlots.size() - 1);
        }
        FSlots[i] = Slot{object, id};
        ++FCount;
        return {id, true};
    }

private:
    struct Slot {
        const TRemotable* Object = nullptr;
        std::uint32_t Id = 0;
    };

    std::size_t Home(const TRemotable* object) const
    {
        // Objects that lie close together in memory, as a tree built in one
        // go does, land in neighbouring slots: the page number is scrambled,
        // the place within the page kept, so the table is walked with the
        // same locality as the tree.
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
        const std::uint64_t page = (address >> 12) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>((page >> 40 << 8) | (address >> 4 & 0xFF)) & (FSlots.size() - 1);
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(FSlots);
        const std::size_t size = old.empty() ? 64 : 2 * old.size();
        FSlots.assign(size, Slot{});
        for (const Slot& s : old) {
            if (!s.Object)
                continue;
            std::size_t i = Home(s.Object);
            while (FSlots[i].Object)
                i = (i + 1) & (FSlots.size() - 1);
            FSlots[i] = s;
        }
    }

    std::vector<Slot> FSlots;
    std::size_t FCount = 0;
};

// Writes one document in two passes over the tree. The first numbers the
// objects in depth-first pre-order, gives prefixes in the order the
// namespaces are first needed and estimates the size, so that the Body's
// start tag, every reference and the buffer are known before anything is
// written; the second writes. Values are told apart by their declared kind
// (a scalar field holds a scalar, an object field a reference), so both
// passes agree and the first need not visit the scalar objects.
class MessageWriter {
public:
    // Writes into `out`, replacing its content.
    explicit MessageWriter(std::string& out) : FOut(out) {}
    void Write(std::string_view operationNamespace, std::string_view operationName, std::span<const TRpcPart> parts);

private:
    struct Pending {
        const TRemotable* Object;
        TypeEntry* Type;
        const FieldEntry* NamedBy; // null: named after the class
    };

    TypeEntry& Entry(const TTypeInfo& type);
    void Resolve(TypeEntry& type);
    void Need(TypeEntry& type)
    {
        if (!type.Prefixed)
            AssignPrefix(type);
    }
    void AssignPrefix(TypeEntry& type);
    const std::string& PrefixOf(std::string_view ns);
    void ListFields(TypeEntry& type);

    void CollectParts(std::span<const TRpcPart> parts);
    std::uint32_t CollectReferenced(const TRemotable& object, const FieldEntry* namedBy);
    void CollectFields(const TRemotable& object, TypeEntry& type);

    void WriteHead(std::string_view operationNamespace);
    void WritePart(const TRpcPart& part);
    void WriteText(const ElementForms& forms, const std::string& text);
    void WriteScalar(ElementForms& forms, const TypeEntry& type, const TRemotable* object);
    void WriteReference(const ElementForms& forms, const TRemotable* object);
    void WriteMultiRef(const Pending& pending, std::size_t id);
    void BuildForms(TypeEntry& type);

    std::unordered_map<const TTypeInfo*, TypeEntry> FTypes;
    const TTypeInfo* FLastType = nullptr; // the entry asked for last, for runs of one class
    TypeEntry* FLastEntry = nullptr;
    // Namespace -> prefix: the Envelope's four, then the generated ones in
    // the order first needed.
    std::vector<std::pair<std::string, std::string>> FPrefixes{
        {std::string(EnvelopeNamespace), "SOAP-ENV"},
        {XMLSchemaNamespace, "xsd"},
        {std::string(InstanceNamespace), "xsi"},
        {std::string(EncodingNamespace), "SOAP-ENC"},
    };
    std::size_t FStandardPrefixes = FPrefixes.size();
    ObjectTable FIds;            // objects already numbered
    std::vector<Pending> FOrder; // by identifier
    // The identifier of every reference, in the order the second pass
    // writes them: parts first, then each element's fields and slots.
    std::vector<std::uint32_t> FRefs;
    std::size_t FNextRef = 0;
    std::size_t FSizeEstimate = 512; // the declaration, Envelope and Body
    std::string& FOut;
};

TypeEntry& MessageWriter::Entry(const TTypeInfo& type)
{
    if (&type == FLastType)
        return *FLastEntry;
    auto [it, added] = FTypes.try_emplace(&type);
    if (added)
        it->second.Info = &type;
    FLastType = &type;
    FLastEntry = &it->second;
    return it->second;
}

void MessageWriter::Resolve(TypeEntry& type)
{
    if (type.Resolved)
        return;
    TXMLTypeName uri;
    if (!RemClassRegistry().TypeToURI(*type.Info, uri))
        throw ESOAPDomConvertError(Format(texts::TypeNotRegistered, {type.Info->Name}));
    type.Namespace = std::move(uri.Namespace);
    type.XmlName = std::move(uri.Name);
    type.Resolved = true;
}

void MessageWriter::AssignPrefix(TypeEntry& type)
{
    Resolve(type);
    type.Prefix = PrefixOf(type.Namespace);
    type.QName = type.Prefix.empty() ? std::string() : type.Prefix + ":";
    AppendEscapedAttribute(type.QName, type.XmlName);
    type.Prefixed = true;
}

const std::string& MessageWriter::PrefixOf(std::string_view ns)
{
    static const std::string none;
    if (ns.empty())
        return none;
    for (const auto& [uri, prefix] : FPrefixes)
        if (uri == ns)
            return prefix;
    // Only the Envelope's prefixes and our own are in scope at the Body, so
    // the next number is always free.
    const std::size_t number = FPrefixes.size() - FStandardPrefixes + 1;
    FPrefixes.emplace_back(std::string(ns), "NS" + std::to_string(number));
    return FPrefixes.back().second;
}

void MessageWriter::ListFields(TypeEntry& type)
{
    if (type.FieldsListed)
        return;
    type.Fields.reserve(type.Info->Fields.size());
    const auto names = RemClassRegistry().FieldElementNames(*type.Info);
    for (std::size_t i = 0; i < type.Info->Fields.size(); ++i) {
        const TFieldInfo& info = type.Info->Fields[i];
        TypeEntry* declared = nullptr;
        TypeEntry* array = nullptr;
        if (info.Type->Kind == TTypeKind::Array) {
            array = &Entry(*info.Type);
            if (!info.Type->ElementType)
                throw ESOAPDomConvertError(Format(texts::TypeNotRegistered, {info.Type->Name}));
            declared = &Entry(*info.Type->ElementType);
        } else {
            declared = &Entry(*info.Type);
        }
        type.Fields.push_back(FieldEntry{&info, info.Type->Kind, declared, array, ElementForms((*names)[i])});
    }
    type.FieldsListed = true;
}

void MessageWriter::CollectParts(std::span<const TRpcPart> parts)
{
    std::size_t references = 0;
    for (const TRpcPart& part : parts) {
        bool fits = false;
        switch (part.Type->Kind) {
        case TTypeKind::String:
            fits = std::holds_alternative<std::string>(part.Value);
            break;
        case TTypeKind::Integer:
            fits = std::holds_alternative<Integer>(part.Value);
            break;
        case TTypeKind::Boolean:
            fits = std::holds_alternative<Boolean>(part.Value);
            break;
        case TTypeKind::Scalar:
            fits = std::holds_alternative<const TRemotable*>(part.Value);
            break;
        case TTypeKind::Class:
            fits = std::holds_alternative<const TRemotable*>(part.Value);
            references += fits && std::get<const TRemotable*>(part.Value);
            break;
        case TTypeKind::Array:
            throw std::invalid_argument("part '" + part.Name + "' is an array; arrays cannot be parts");
        }
        if (!fits)
            throw std::invalid_argument("value of part '" + part.Name + "' does not match its type " +
                                        part.Type->Name);
    }
    FRefs.resize(references);
    std::size_t next = 0;
    for (const TRpcPart& part : parts) {
        FSizeEstimate += 2 * part.Name.size() + 48;
        switch (part.Type->Kind) {
        case TTypeKind::String:
            Need(Entry(*part.Type));
            FSizeEstimate += std::get<std::string>(part.Value).size();
            break;
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
            Need(Entry(*part.Type));
            break;
        case TTypeKind::Scalar:
            if (const TRemotable* object = std::get<const TRemotable*>(part.Value)) {
                Need(Entry(*part.Type));
                FSizeEstimate += static_cast<const TRemotableXS*>(object)->NativeToXS().size();
            }
            break;
        case TTypeKind::Class:
            if (const TRemotable* object = std::get<const TRemotable*>(part.Value)) {
                const std::uint32_t id = CollectReferenced(*object, nullptr);
                FRefs[next++] = id;
            }
            break;
        case TTypeKind::Array:
            break;
        }
    }
}

std::uint32_t MessageWriter::CollectReferenced(const TRemotable& object, const FieldEntry* namedBy)
{
    const auto [id, first] = FIds.Insert(&object, static_cast<std::uint32_t>(FOrder.size() + 1));
    if (!first)
        return id;
    TypeEntry& type = Entry(object.Type());
    Need(type);
    ListFields(type);
    FOrder.push_back(Pending{&object, &type, namedBy});
    const std::size_t name = namedBy ? namedBy->Forms.Name.size() : type.XmlName.size();
    FSizeEstimate += 2 * (type.Prefix.size() + name) + type.QName.size() + 32;
    CollectFields(object, type);
    return id;
}

// The size estimate counts the tags as they will be written (identifiers at
// seven digits), the texts as they are and the scalars' texts by a guess;
// Write adds a sixteenth for escapes, so that only texts full of markup
// characters make the buffer grow. It pays: bench/EncodeBench without the
// reservation takes 1.8 to 3.3 times the CPU time and a peak of 2.0 to 2.3
// times the document instead of 1.4 to 1.5. An estimate that falls short
// costs only a regrowth, so a tag changed without its count is no fault.
void MessageWriter::CollectFields(const TRemotable& object, TypeEntry& type)
{
    // This object's references take the next places in FRefs, ahead of
    // those of its subtree, which is the order the second pass reads them.
    std::size_t references = 0;
    for (const FieldEntry& f : type.Fields) {
        if (f.Kind == TTypeKind::Class) {
            references += ObjectField(*f.Info, object).Get() != nullptr;
        } else if (f.Kind == TTypeKind::Array && f.Type->Info->Kind == TTypeKind::Class) {
            const TRemotableArray& array = ArrayField(*f.Info, object);
            for (std::size_t i = 0; i < array.Length(); ++i)
                references += array.Slot(i) != nullptr;
        }
    }
    std::size_t next = FRefs.size();
    FRefs.resize(next + references);

    for (const FieldEntry& f : type.Fields) {
        const std::size_t name = f.Forms.Name.size();
        switch (f.Kind) {
        case TTypeKind::String: {
            Need(*f.Type);
            const std::size_t text = TextField(*f.Info, object).size();
            FSizeEstimate += (text ? 2 * name + 26 + text : name + 15) + f.Type->QName.size();
            break;
        }
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
            Need(*f.Type);
            FSizeEstimate += 2 * name + 26 + f.Type->QName.size() + 11;
            break;
        case TTypeKind::Scalar:
            if (ObjectField(*f.Info, object).Get()) {
                Need(*f.Type);
                FSizeEstimate += 2 * name + 26 + f.Type->QName.size() + ScalarTextGuess;
            } else {
                FSizeEstimate += name + NilTag;
            }
            break;
        case TTypeKind::Class:
            if (const TRemotable* value = ObjectField(*f.Info, object).Get()) {
                FSizeEstimate += name + HrefTag;
                const std::uint32_t id = CollectReferenced(*value, &f);
                FRefs[next++] = id;
            } else {
                FSizeEstimate += name + NilTag;
            }
            break;
        case TTypeKind::Array: {
            Resolve(*f.ArrayType);
            Need(*f.Type);
            const TRemotableArray& array = ArrayField(*f.Info, object);
            FSizeEstimate += 2 * name + 60 + f.Type->QName.size();
            if (f.Type->Info->Kind == TTypeKind::Class) {
                FSizeEstimate += (4 + NilTag) * array.Length();
                for (std::size_t i = 0; i < array.Length(); ++i) {
                    if (const TRemotable* slot = array.Slot(i)) {
                        const std::uint32_t id = CollectReferenced(*slot, nullptr);
                        FRefs[next++] = id;
                    }
                }
            } else {
                FSizeEstimate += (34 + f.Type->QName.size() + ScalarTextGuess) * array.Length();
            }
            break;
        }
        }
    }
}

void MessageWriter::WriteHead(std::string_view operationNamespace)
{
    FOut += "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope";
    for (std::size_t i = 0; i < FStandardPrefixes; ++i) {
        FOut += " xmlns:";
        FOut += FPrefixes[i].second;
        FOut += "=\"";
        FOut += FPrefixes[i].first;
        FOut += '"';
    }
    FOut += "><SOAP-ENV:Body";
    // The operation's namespace is declared before the encoding style, all
    // later ones after it.
    const std::size_t beforeStyle =
        !operationNamespace.empty() && FPrefixes.size() > FStandardPrefixes &&
                FPrefixes[FStandardPrefixes].first == operationNamespace
            ? FStandardPrefixes + 1
            : FStandardPrefixes;
    const auto declare = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            FOut += " xmlns:";
            FOut += FPrefixes[i].second;
            FOut += "=\"";
            AppendEscapedAttribute(FOut, FPrefixes[i].first);
            FOut += '"';
        }
    };
    declare(FStandardPrefixes, beforeStyle);
    FOut += " SOAP-ENV:encodingStyle=\"";
    FOut += EncodingNamespace;
    FOut += '"';
    declare(beforeStyle, FPrefixes.size());
    FOut += '>';
}

void MessageWriter::BuildForms(TypeEntry& type)
{
    for (FieldEntry& f : type.Fields) {
        switch (f.Kind) {
        case TTypeKind::String:
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
            f.Forms.Typed(*f.Type);
            break;
        case TTypeKind::Scalar: // typed on first use: the type has a prefix only once one of its objects is met
        case TTypeKind::Class:
            break;
        case TTypeKind::Array:
            f.Forms.Array(*f.Type);
            if (!f.Type->ItemForms) {
                f.Type->ItemForms = std::make_unique<ElementForms>("item");
                if (f.Type->Info->Kind == TTypeKind::Scalar)
                    f.Type->ItemForms->Typed(*f.Type);
            }
            break;
        }
    }
    type.FormsBuilt = true;
}

void MessageWriter::WriteText(const ElementForms& forms, const std::string& text)
{
    if (text.empty()) {
        FOut += forms.TypedEmpty;
        return;
    }
    FOut += forms.TypedOpen;
    AppendEscapedText(FOut, text);
    FOut += forms.Close;
}

void MessageWriter::WriteScalar(ElementForms& forms, const TypeEntry& type, const TRemotable* object)
{
    if (!object) {
        FOut += forms.Nil;
        return;
    }
    if (forms.TypedOpen.empty())
        forms.Typed(type);
    WriteText(forms, static_cast<const TRemotableXS*>(object)->NativeToXS());
}

void MessageWriter::WriteReference(const ElementForms& forms, const TRemotable* object)
{
    if (!object) {
        FOut += forms.Nil;
        return;
    }
    FOut += forms.Href;
    AppendNumber(FOut, std::uint64_t{FRefs[FNextRef++]});
    FOut += "\"/>"sv;
}

void MessageWriter::WritePart(const TRpcPart& part)
{
    ElementForms forms(part.Name);
    switch (part.Type->Kind) {
    case TTypeKind::String:
        forms.Typed(Entry(*part.Type));
        WriteText(forms, std::get<std::string>(part.Value));
        break;
    case TTypeKind::Integer:
        forms.Typed(Entry(*part.Type));
        FOut += forms.TypedOpen;
        AppendNumber(FOut, std::get<Integer>(part.Value));
        FOut += forms.Close;
        break;
    case TTypeKind::Boolean:
        forms.Typed(Entry(*part.Type));
        FOut += std::get<Boolean>(part.Value) ? forms.TrueValue : forms.FalseValue;
        break;
    case TTypeKind::Scalar:
        WriteScalar(forms, Entry(*part.Type), std::get<const TRemotable*>(part.Value));
        break;
    case TTypeKind::Class:
        WriteReference(forms, std::get<const TRemotable*>(part.Value));
        break;
    case TTypeKind::Array:
        break; // refused while collecting
    }
}

void MessageWriter::WriteMultiRef(const Pending& pending, std::size_t id)
{
    TypeEntry& type = *pending.Type;
    if (!type.FormsBuilt)
        BuildForms(type);
    const TRemotable& object = *pending.Object;
    const std::string& name = pending.NamedBy ? pending.NamedBy->Forms.Name : type.XmlName;
    FOut += '<';
    if (!type.Prefix.empty()) {
        FOut += type.Prefix;
        FOut += ':';
    }
    FOut += name;
    FOut += " id=\""sv;
    AppendNumber(FOut, std::uint64_t{id});
    FOut += "\" xsi:type=\""sv;
    FOut += type.QName;
    if (type.Fields.empty()) {
        FOut += "\"/>"sv;
        return;
    }
    FOut += "\">"sv;
    for (FieldEntry& f : type.Fields) {
        switch (f.Kind) {
        case TTypeKind::String:
            WriteText(f.Forms, TextField(*f.Info, object));
            break;
        case TTypeKind::Integer:
            FOut += f.Forms.TypedOpen;
            AppendNumber(FOut, IntegerField(*f.Info, object));
            FOut += f.Forms.Close;
            break;
        case TTypeKind::Boolean:
            FOut += BooleanField(*f.Info, object) ? f.Forms.TrueValue : f.Forms.FalseValue;
            break;
        case TTypeKind::Scalar:
            WriteScalar(f.Forms, *f.Type, ObjectField(*f.Info, object).Get());
            break;
        case TTypeKind::Class:
            WriteReference(f.Forms, ObjectField(*f.Info, object).Get());
            break;
        case TTypeKind::Array: {
            const TRemotableArray& array = ArrayField(*f.Info, object);
            FOut += f.Forms.ArrayOpen;
            AppendNumber(FOut, std::uint64_t{array.Length()});
            if (array.Empty()) {
                FOut += "]\"/>"sv;
                break;
            }
            FOut += "]\">"sv;
            ElementForms& item = *f.Type->ItemForms;
            const bool scalars = f.Type->Info->Kind != TTypeKind::Class;
            for (std::size_t i = 0; i < array.Length(); ++i) {
                if (scalars)
                    WriteScalar(item, *f.Type, array.Slot(i));
                else
                    WriteReference(item, array.Slot(i));
            }
            FOut += f.Forms.Close;
            break;
        }
        }
    }
    FOut += "</"sv;
    if (!type.Prefix.empty()) {
        FOut += type.Prefix;
        FOut += ':';
    }
    FOut += name;
    FOut += '>';
}

void MessageWriter::Write(std::string_view operationNamespace, std::string_view operationName,
                          std::span<const TRpcPart> parts)
{
    FOut.clear();
    const std::string operationPrefix = PrefixOf(operationNamespace);
    CollectParts(parts);

    for (std::size_t i = FStandardPrefixes; i < FPrefixes.size(); ++i)
        FSizeEstimate += FPrefixes[i].first.size() + FPrefixes[i].second.size() + 10;
    FSizeEstimate += 2 * (operationPrefix.size() + operationName.size()) + 8;
    FOut.reserve(FSizeEstimate + FSizeEstimate / 16);
    AdviseHugePages(FOut);
    WriteHead(operationNamespace);
    std::string operationElement = operationPrefix.empty() ? std::string() : operationPrefix + ":";
    operationElement += operationName;
    FOut += '<';
    FOut += operationElement;
    if (parts.empty()) {
        FOut += "/>";
    } else {
        FOut += '>';
        for (const TRpcPart& part : parts)
            WritePart(part);
        FOut += "</";
        FOut += operationElement;
        FOut += '>';
    }
    for (std::size_t i = 0; i < FOrder.size(); ++i)
        WriteMultiRef(FOrder[i], i + 1);
    FOut += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

} // namespace

void WriteRpcMessage(std::string& document, std::string_view operationNamespace, std::string_view operationName,
                     std::span<const TRpcPart> parts, TSOAPConvertOptions options)
{
    if ((options & MustBeSet) != MustBeSet || (options & MustBeClear) != 0)
        throw std::invalid_argument("only RPC/encoded SOAP 1.1 with typed values, multi-reference objects and "
                                    "in-place arrays can be written");
    // All per-document state (prefixes, identifiers, the table of written
    // objects, the type cache) lives in this writer and goes with it, also
    // when writing fails.
    MessageWriter writer(document);
    writer.Write(operationNamespace, operationName, parts);
}

std::string WriteRpcMessage(std::string_view operationNamespace, std::string_view operationName,
                            std::span<const TRpcPart> parts, TSOAPConvertOptions options)
{
    std::string document;
    WriteRpcMessage(document, operationNamespace, operationName, parts, options);
    return document;
}

} // namespace soap
