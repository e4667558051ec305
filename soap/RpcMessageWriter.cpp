/*
 * Builds a SOAP 1.1 RPC/encoded message as one string, in two passes over the parts. The
 * collecting pass walks the object graph, numbers the class objects and assigns namespace
 * prefixes. The writing pass then emits the Envelope, the operation element with its parts and,
 * after it in the Body, the class objects as numbered elements. Both passes share the type table,
 * the prefix list and the object numbers, and the writing pass uses these without checking them.
 * So both must visit the same fields and slots, and the objects must not change in between.
 */
#include "soap/RpcMessageWriter.h"

#include "soap/ErrorTexts.h"
#include "soap/Exceptions.h"
#include "soap/FieldInfo.h"
#include "soap/Format.h"
#include "soap/RemClassRegistry.h"
#include "soap/RemotableXS.h"
#include "soap/XmlEscape.h"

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

constexpr std::string_view EnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view EncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr std::string_view InstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

constexpr TSOAPConvertOptions MustBeSet = soSendMultiRefObj;
constexpr TSOAPConvertOptions MustBeClear =
    soDocument | soLiteralParams | soSOAP12 | soSendUntyped | soDontSendEmptyNodes | soSendMultiRefArray;

void AppendNumber(std::string& out, std::uint64_t n)
{
    // The largest 64-bit value has 20 digits, so the buffer suffices and the error code of
    // to_chars need not be read. to_chars writes no terminating null, hence the append by pointer
    // range.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

void AppendNumber(std::string& out, Integer n)
{
    // The longest value, -2147483648, takes 11 characters.
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

struct TypeEntry;

// The ready-made tags of one element name; the typed ones for the type they
// were last built for.
struct ElementForms {
    std::string Name;
    std::string Nil;        // <name xsi:nil="true"/>
    std::string Href;       // <name href="#
    std::string Close;      // </name>
    // Compared by address. The null start value equals no type, so the first scalar written
    // through these forms builds its tags.
    const TTypeInfo* TypedFor = nullptr;
    std::string TypedOpen;  // <name xsi:type="q">
    std::string TypedEmpty; // <name xsi:type="q"/>
    // Filled for Boolean types; for other types Type() leaves them untouched.
    std::string TrueValue;  // whole elements of a boolean
    std::string FalseValue;
    // Ends right after the bracket, so that the length of the array at hand can be appended.
    std::string ArrayOpen;  // <name xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="q[

    explicit ElementForms(std::string name) : Name(std::move(name))
    {
        Nil = "<" + Name + " xsi:nil=\"true\"/>";
        Href = "<" + Name + " href=\"#";
        Close = "</" + Name + ">";
    }

    // Builds the typed tags for `type`, which must have its prefix.
    void Type(const TypeEntry& type);
};

// One field of a class as the writer sees it. The TypeEntry pointers lead into FTypes, whose
// elements keep their addresses when the map grows, so they stay valid while further types are
// added.
struct FieldEntry {
    const TFieldInfo* Info;
    TypeEntry* Type; // the declared type; for an array its element class
    // Set for array fields, and used just to check that the array type is registered; the document
    // names the element class instead.
    TypeEntry* ArrayType = nullptr;
    ElementForms Forms;
};

// What one document knows about a type: its registration, read once, and its
// prefix once the type's namespace has been needed.
struct TypeEntry {
    const TTypeInfo* Info;
    bool Resolved = false;
    std::string Namespace;
    std::string XmlName;
    // Kept apart from Prefix because an empty Prefix is a valid outcome: a type without a
    // namespace has none.
    bool Prefixed = false;
    std::string Prefix;
    std::string QName; // attribute-escaped "prefix:name"
    bool FieldsListed = false;
    // Pending::NamedBy points into this vector, so it must not change once FieldsListed is set.
    std::vector<FieldEntry> Fields;
    bool FormsBuilt = false;
    std::unique_ptr<ElementForms> ItemForms; // the slot elements of arrays of this class
};

// Needs the QName that AssignPrefix fills. A call for another type replaces the earlier tags,
// which is how one item element serves slots of differing scalar types.
void ElementForms::Type(const TypeEntry& type)
{
    TypedFor = type.Info;
    TypedOpen = "<" + Name + " xsi:type=\"" + type.QName + "\">";
    TypedEmpty = "<" + Name + " xsi:type=\"" + type.QName + "\"/>";
    if (type.Info->Kind == TTypeKind::Boolean) {
        TrueValue = TypedOpen + "true" + Close;
        FalseValue = TypedOpen + "false" + Close;
    }
}

// Holds the state of a single document. Write is meant for one call per instance: nothing resets
// the prefixes, numbers and pending objects, and the output string is moved out.
class MessageWriter {
public:
    std::string Write(std::string_view operationNamespace, std::string_view operationName,
                      std::span<const TRpcPart> parts);

private:
    // A class object waiting to be written as an element of its own after the operation. NamedBy
    // is the field through which it was first reached; parts and array slots leave it null.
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

    void CollectPart(const TRpcPart& part);
    void CollectObject(const TRemotable& object, const FieldEntry* namedBy);
    void CollectFields(const TRemotable& object, TypeEntry& type);

    void WriteHead(std::string_view operationNamespace);
    void WritePart(const TRpcPart& part);
    void WriteObjectValue(ElementForms& forms, const TRemotable* object);
    void WriteScalar(ElementForms& forms, const TRemotable& object);
    void WriteMultiRef(const Pending& pending, std::size_t id);
    void BuildForms(TypeEntry& type);
    ElementForms& ItemForms(TypeEntry& elementType);

    std::unordered_map<const TTypeInfo*, TypeEntry> FTypes;
    // Namespace -> prefix: the Envelope's four, then the generated ones in
    // the order first needed.
    std::vector<std::pair<std::string, std::string>> FPrefixes{
        {std::string(EnvelopeNamespace), "SOAP-ENV"},
        {XMLSchemaNamespace, "xsd"},
        {std::string(InstanceNamespace), "xsi"},
        {std::string(EncodingNamespace), "SOAP-ENC"},
    };
    // Initialized from FPrefixes and so must be declared after it. The value is 4, the index at
    // which generated prefixes start.
    std::size_t FStandardPrefixes = FPrefixes.size();
    // Numbers start at 1 and equal the object's index in FOrder plus one; the id attributes rely
    // on this.
    std::unordered_map<const TRemotable*, std::uint32_t> FIds;
    std::vector<Pending> FOrder;
    std::string FOut;
};

TypeEntry& MessageWriter::Entry(const TTypeInfo& type)
{
    auto [it, added] = FTypes.try_emplace(&type);
    if (added)
        it->second.Info = &type;
    return it->second;
}

void MessageWriter::Resolve(TypeEntry& type)
{
    if (type.Resolved)
        return;
    TXMLTypeName uri;
    // Types are resolved while collecting, so an unregistered one ends the message before any
    // output is written.
    if (!RemClassRegistry().TypeToURI(*type.Info, uri))
        throw ESOAPDomConvertError(Format(texts::TypeNotRegistered, {type.Info->Name}));
    type.Namespace = std::move(uri.Namespace);
    type.XmlName = std::move(uri.Name);
    type.Resolved = true;
}

// For the name "Item" in the first generated namespace QName becomes "NS1:Item"; without a
// namespace it is just "Item".
void MessageWriter::AssignPrefix(TypeEntry& type)
{
    Resolve(type);
    type.Prefix = PrefixOf(type.Namespace);
    type.QName = type.Prefix.empty() ? std::string() : type.Prefix + ":";
    AppendEscapedAttribute(type.QName, type.XmlName);
    type.Prefixed = true;
}

// The reference returned may point into FPrefixes, where a later call can move the strings, so
// callers copy it at once.
const std::string& MessageWriter::PrefixOf(std::string_view ns)
{
    static const std::string none;
    if (ns.empty())
        return none;
    // The Envelope's own entries are searched too, so a type in the XML Schema namespace gets
    // "xsd" instead of a generated prefix.
    for (const auto& [uri, prefix] : FPrefixes)
        if (uri == ns)
            return prefix;
    // Only the Envelope's prefixes and our own are in scope at the Body, so
    // the next number is always free.
    const std::size_t number = FPrefixes.size() - FStandardPrefixes + 1;
    // With four standard entries and one generated one the size is 5, and 5 - 4 + 1 gives "NS2".
    FPrefixes.emplace_back(std::string(ns), "NS" + std::to_string(number));
    return FPrefixes.back().second;
}

// Builds the field table of a class once. The early return also matters in recursion:
// CollectFields may be iterating over this very vector when another object of the same class is
// reached.
void MessageWriter::ListFields(TypeEntry& type)
{
    if (type.FieldsListed)
        return;
    type.Fields.reserve(type.Info->Fields.size());
    for (const TFieldInfo& info : type.Info->Fields) {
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
        // The entry keeps the address of `info`, which lives in the type's own field list, so the
        // type descriptions must outlive the writer.
        type.Fields.push_back(FieldEntry{&info, declared, array,
                                         ElementForms(RemClassRegistry().GetElementName(*type.Info, info.Name))});
    }
    type.FieldsListed = true;
}

// First pass: number the objects in depth-first pre-order and give prefixes
// in the order the namespaces are first needed, so that the Body's start tag
// and every reference are known before anything is written.
void MessageWriter::CollectPart(const TRpcPart& part)
{
    const auto mismatch = [&] {
        return std::invalid_argument("value of part '" + part.Name + "' does not match its type " + part.Type->Name);
    };
    switch (part.Type->Kind) {
    case TTypeKind::String:
        if (!std::holds_alternative<std::string>(part.Value))
            throw mismatch();
        Need(Entry(*part.Type));
        break;
    case TTypeKind::Integer:
        if (!std::holds_alternative<Integer>(part.Value))
            throw mismatch();
        Need(Entry(*part.Type));
        break;
    case TTypeKind::Boolean:
        if (!std::holds_alternative<Boolean>(part.Value))
            throw mismatch();
        Need(Entry(*part.Type));
        break;
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        if (!std::holds_alternative<const TRemotable*>(part.Value))
            throw mismatch();
        // A null object adds nothing here and is written as nil later. Otherwise the object's own
        // type counts, not the declared type of the part.
        if (const TRemotable* object = std::get<const TRemotable*>(part.Value))
            CollectObject(*object, nullptr);
        break;
    case TTypeKind::Array:
        throw std::invalid_argument("part '" + part.Name + "' is an array; arrays cannot be parts");
    }
}

// Follows the fields of each new object before going on to its siblings. If A holds B and then C,
// and B holds D, the numbers are A 1, B 2, D 3, C 4.
void MessageWriter::CollectObject(const TRemotable& object, const FieldEntry* namedBy)
{
    const TTypeInfo& info = object.Type();
    // Scalars are written in place wherever they occur, so they need a prefix but no number.
    if (info.Kind == TTypeKind::Scalar) {
        Need(Entry(info));
        return;
    }
    // The number is entered before the fields are followed, so a cycle back to this object finds
    // it and stops. Nothing adds to FOrder between here and the push_back, which keeps number and
    // position in step.
    const auto [it, first] = FIds.try_emplace(&object, static_cast<std::uint32_t>(FOrder.size() + 1));
    if (!first)
        return;
    TypeEntry& type = Entry(info);
    Need(type);
    ListFields(type);
    FOrder.push_back(Pending{&object, &type, namedBy});
    CollectFields(object, type);
}

void MessageWriter::CollectFields(const TRemotable& object, TypeEntry& type)
{
    for (const FieldEntry& f : type.Fields) {
        switch (f.Info->Type->Kind) {
        case TTypeKind::String:
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
            // Needed whatever the value, since even an empty text or a zero is written with its
            // xsi:type.
            Need(*f.Type);
            break;
        case TTypeKind::Scalar:
        case TTypeKind::Class:
            // A null field asks for no prefix, so the namespace of its type may go undeclared in
            // the Body.
            if (const TRemotable* value = ObjectField(*f.Info, object).Get())
                CollectObject(*value, &f);
            break;
        case TTypeKind::Array: {
            // Checks the registration only: the array type gets no prefix because the element is
            // typed SOAP-ENC:Array.
            Resolve(*f.ArrayType);
            // The arrayType attribute names the element class even when the array is empty.
            Need(*f.Type);
            const TRemotableArray& array = ArrayField(*f.Info, object);
            // Null slots are passed over here, but they count in the length and are written as nil
            // items.
            for (std::size_t i = 0; i < array.Length(); ++i)
                if (const TRemotable* slot = array.Slot(i))
                    CollectObject(*slot, nullptr);
            break;
        }
        }
    }
}

// Must run after all parts are collected, since a prefix added later would be used without a
// declaration.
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
    // Write asks for the operation's prefix first, so a new namespace sits at index 4 and this
    // call declares just that one. If the namespace is empty or one of the Envelope's, the range
    // is 4 to 4 and nothing is written.
    declare(FStandardPrefixes, beforeStyle);
    FOut += " SOAP-ENV:encodingStyle=\"";
    FOut += EncodingNamespace;
    FOut += '"';
    declare(beforeStyle, FPrefixes.size());
    FOut += '>';
}

// Completes the field tags of a class when its first object is written. Collecting that object has
// by then given the types used here their prefixes; built earlier, the tags could contain an empty
// QName.
void MessageWriter::BuildForms(TypeEntry& type)
{
    for (FieldEntry& f : type.Fields) {
        switch (f.Info->Type->Kind) {
        case TTypeKind::String:
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
            f.Forms.Type(*f.Type);
            break;
        case TTypeKind::Scalar:
            // Built on first use: a scalar type gets its prefix only when
            // one of its objects is written.
            break;
        // The nil and href forms come from the constructor, and neither carries a type.
        case TTypeKind::Class:
            break;
        case TTypeKind::Array:
            f.Forms.ArrayOpen = "<" + f.Forms.Name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" +
                                f.Type->QName + "[";
            break;
        }
    }
    type.FormsBuilt = true;
}

// Shared by the arrays of one element class, so a run of slots with the same scalar type reuses
// its typed tags.
ElementForms& MessageWriter::ItemForms(TypeEntry& elementType)
{
    if (!elementType.ItemForms)
        elementType.ItemForms = std::make_unique<ElementForms>("item");
    return *elementType.ItemForms;
}

void MessageWriter::WriteScalar(ElementForms& forms, const TRemotable& object)
{
    const TTypeInfo& info = object.Type();
    // Rebuilt only when the type differs from that of the last scalar written through these forms.
    // The object's own type is used, which may differ from the declared one.
    if (forms.TypedFor != &info)
        forms.Type(Entry(info));
    // The cast is not checked at run time: an object whose type is of kind Scalar must be a
    // TRemotableXS.
    const std::string& text = static_cast<const TRemotableXS&>(object).NativeToXS();
    if (text.empty()) {
        FOut += forms.TypedEmpty;
        return;
    }
    FOut += forms.TypedOpen;
    AppendEscapedText(FOut, text);
    FOut += forms.Close;
}

void MessageWriter::WriteObjectValue(ElementForms& forms, const TRemotable* object)
{
    if (!object) {
        FOut += forms.Nil;
        return;
    }
    if (object->Type().Kind == TTypeKind::Scalar) {
        WriteScalar(forms, *object);
        return;
    }
    FOut += forms.Href;
    // Collecting has entered the class objects that can be reached here, so the result of find is
    // used directly. Object 2 gives href "#2", which matches id "2" in WriteMultiRef.
    AppendNumber(FOut, std::uint64_t{FIds.find(object)->second});
    FOut += "\"/>";
}

void MessageWriter::WritePart(const TRpcPart& part)
{
    ElementForms forms(part.Name);
    switch (part.Type->Kind) {
    case TTypeKind::String: {
        forms.Type(Entry(*part.Type));
        const std::string& text = std::get<std::string>(part.Value);
        // An empty text becomes a self-closing typed element, distinct from the nil element of a
        // null object.
        if (text.empty()) {
            FOut += forms.TypedEmpty;
        } else {
            FOut += forms.TypedOpen;
            AppendEscapedText(FOut, text);
            FOut += forms.Close;
        }
        break;
    }
    case TTypeKind::Integer:
        forms.Type(Entry(*part.Type));
        FOut += forms.TypedOpen;
        AppendNumber(FOut, std::get<Integer>(part.Value));
        FOut += forms.Close;
        break;
    case TTypeKind::Boolean:
        forms.Type(Entry(*part.Type));
        FOut += std::get<Boolean>(part.Value) ? forms.TrueValue : forms.FalseValue;
        break;
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        WriteObjectValue(forms, std::get<const TRemotable*>(part.Value));
        break;
    case TTypeKind::Array:
        break; // refused while collecting
    }
}

// Writes one class object with its fields in the order of the field table. Class objects held by
// it appear as references, so this does not recurse, however deep the graph is.
void MessageWriter::WriteMultiRef(const Pending& pending, std::size_t id)
{
    TypeEntry& type = *pending.Type;
    if (!type.FormsBuilt)
        BuildForms(type);
    const TRemotable& object = *pending.Object;
    // The local name comes from the field that first led to the object, but the prefix from the
    // object's own type. An NS1:Address first reached through a field named home becomes the
    // element NS1:home with xsi:type "NS1:Address".
    const std::string& name = pending.NamedBy ? pending.NamedBy->Forms.Name : type.XmlName;
    FOut += '<';
    if (!type.Prefix.empty()) {
        FOut += type.Prefix;
        FOut += ':';
    }
    FOut += name;
    FOut += " id=\"";
    AppendNumber(FOut, std::uint64_t{id});
    FOut += "\" xsi:type=\"";
    FOut += type.QName;
    if (type.Fields.empty()) {
        FOut += "\"/>";
        return;
    }
    FOut += "\">";
    for (FieldEntry& f : type.Fields) {
        switch (f.Info->Type->Kind) {
        case TTypeKind::String: {
            const std::string& text = TextField(*f.Info, object);
            if (text.empty()) {
                FOut += f.Forms.TypedEmpty;
            } else {
                FOut += f.Forms.TypedOpen;
                AppendEscapedText(FOut, text);
                FOut += f.Forms.Close;
            }
            break;
        }
        case TTypeKind::Integer:
            FOut += f.Forms.TypedOpen;
            AppendNumber(FOut, IntegerField(*f.Info, object));
            FOut += f.Forms.Close;
            break;
        case TTypeKind::Boolean:
            FOut += BooleanField(*f.Info, object) ? f.Forms.TrueValue : f.Forms.FalseValue;
            break;
        case TTypeKind::Scalar:
        case TTypeKind::Class:
            WriteObjectValue(f.Forms, ObjectField(*f.Info, object).Get());
            break;
        case TTypeKind::Array: {
            const TRemotableArray& array = ArrayField(*f.Info, object);
            FOut += f.Forms.ArrayOpen;
            // Three slots of class NS1:Item give the arrayType "NS1:Item[3]".
            AppendNumber(FOut, std::uint64_t{array.Length()});
            if (array.Empty()) {
                FOut += "]\"/>";
                // Leaves the switch, not the loop over the fields, so the next field follows.
                break;
            }
            FOut += "]\">";
            ElementForms& item = ItemForms(*f.Type);
            for (std::size_t i = 0; i < array.Length(); ++i)
                WriteObjectValue(item, array.Slot(i));
            FOut += f.Forms.Close;
            break;
        }
        }
    }
    FOut += "</";
    if (!type.Prefix.empty()) {
        FOut += type.Prefix;
        FOut += ':';
    }
    FOut += name;
    FOut += '>';
}

std::string MessageWriter::Write(std::string_view operationNamespace, std::string_view operationName,
                                 std::span<const TRpcPart> parts)
{
    // A copy, because collecting may grow FPrefixes and move the string. Asking before the parts
    // are collected also gives the operation's namespace the first generated prefix when it needs
    // one.
    const std::string operationPrefix = PrefixOf(operationNamespace);
    for (const TRpcPart& part : parts)
        CollectPart(part);

    FOut.reserve(1024);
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
    // FOrder no longer grows here. Index 0 gets id 1, the number CollectObject gave that object.
    for (std::size_t i = 0; i < FOrder.size(); ++i)
        WriteMultiRef(FOrder[i], i + 1);
    FOut += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // FOut is a member, so a plain return would copy it.
    return std::move(FOut);
}

} // namespace

// The message is built in memory and returned whole, so a caller gets either a complete document
// or an exception.
std::string WriteRpcMessage(std::string_view operationNamespace, std::string_view operationName,
                            std::span<const TRpcPart> parts, TSOAPConvertOptions options)
{
    // Each MustBeSet bit has to be present, and a single MustBeClear bit is enough to refuse;
    // other bits are ignored. With soSendMultiRefObj | soDocument the first test passes, the
    // second is non-zero and the call throws.
    if ((options & MustBeSet) != MustBeSet || (options & MustBeClear) != 0)
        throw std::invalid_argument("only RPC/encoded SOAP 1.1 with typed values, multi-reference objects and "
                                    "in-place arrays can be written");
    // All per-document state (prefixes, identifiers, the table of written
    // objects, the type cache) lives in this writer and goes with it, also
    // when writing fails.
    MessageWriter writer;
    return writer.Write(operationNamespace, operationName, parts);
}

} // namespace soap
