/*
 * Turns JSON text into message objects and back, guided by the field tables of the soap type
 * descriptions. Reading has two passes: TJsonReader first builds a complete Value tree from the
 * parser's events, then ReadObject, ReadField and ReadArray walk that tree recursively and fill
 * objects made by the type descriptions. Both passes raise EJobFileError with a path that starts
 * at "$", and the file variant puts the file name in front. Writing goes the other way through
 * WriteFields and WriteValue. Both directions take their keys from the same registry, so names
 * written can be read again.
 */
#include "tools/MessageJson.h"

#include "soap/FieldInfo.h"
#include "soap/LocalFile.h"
#include "soap/RemClassRegistry.h"
#include "soap/RemotableArray.h"
#include "soap/RemotableXS.h"
#include "soap/XSDateTime.h"
#include "soap/XSDecimal.h"
#include "tools/XSLexical.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tools {

namespace {

// Output only: ordered_json writes the keys in field-table order.
using Json = nlohmann::ordered_json;

// Longest value text, in bytes, that an error message shows before "..." is put after it.
constexpr std::size_t FoundTextLimit = 60;
// Objects and arrays nest at most this deep; the message types need far less.
constexpr std::size_t DepthLimit = 64;
// A decimal given as a JSON number with an exponent is written out in full
// only within this many places.
constexpr long ExponentLimit = 400;

// A JSON value as read: numbers keep the text they were written with, so
// that decimals keep every digit and nothing is rounded on the way.
struct Value {
    // Type decides which of the members below carries the content; the others keep their defaults.
    // A default Value is a JSON null.
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Flag = false;
    std::string Text; // Number: as written; String: the decoded text
    std::vector<Value> Items;
    std::vector<std::pair<std::string, Value>> Members; // document order
};

// Tells whether a key can stand after a dot in a path. Only ASCII letters, digits and underscore
// qualify, so dots, brackets and spaces inside a key cannot be mistaken for path syntax.
bool IsPlainKey(std::string_view key)
{
    // Without this an empty key would pass the loop and leave a path ending in a bare dot.
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Gives the text as a JSON string literal with quotes and escapes. The replace handler matters
// because dump would otherwise throw on ill-formed UTF-8, hiding the error being described.
std::string Quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// Extends a path by one key: "$" and "lineNo" give $.lineNo, while "$" and "line no" give $["line
// no"].
std::string MemberPath(const std::string& path, const std::string& key)
{
    if (IsPlainKey(key))
        return path + "." + key;
    return path + "[" + Quoted(key) + "]";
}

// How a JSON value is named after "found": strings and numbers as written
// (long ones cut), the rest by their kind.
std::string Describe(const Value& value)
{
    std::string text;
    switch (value.Type) {
    case Value::Kind::Object:
        return "an object";
    case Value::Kind::Array:
        return "an array";
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Boolean:
        return value.Flag ? "true" : "false";
    case Value::Kind::Number:
        text = value.Text;
        break;
    case Value::Kind::String:
        text = Quoted(value.Text);
        break;
    }
    // The limit counts the quoted form of a string, so a cut one ends in "..." without its closing
    // quote.
    if (text.size() > FoundTextLimit)
        text = text.substr(0, FoundTextLimit) + "...";
    return text;
}

// The first character of `text` that XML 1.0 cannot carry, even as a
// character reference: C0 controls other than tab, line feed and carriage
// return, and U+FFFE, U+FFFF. Returns its code point, or 0 when there is none
// (U+0000 itself is reported as 0x110000 to keep 0 free).
char32_t CharacterXmlCannotCarry(std::string_view text)
{
    // Scans bytes rather than code points. That is enough because bytes below 0x20 occur in UTF-8
    // only as the controls themselves, and the two noncharacters have fixed three-byte forms.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return c == 0 ? 0x110000 : c;
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF. Masking the last byte with 0xFE matches both
        // at once, and the bound on i + 2 keeps the look-ahead inside the text.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF;
    }
    return 0;
}

std::string CodePointName(char32_t c)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c == 0x110000 ? 0 : c));
    return name;
}

// "parse error at line 3, column 7: syntax error ..." → line, column, reason.
std::string ParseErrorText(const nlohmann::json::exception& error, std::size_t byte, std::string_view json)
{
    // The library's message starts with a bracketed exception id. Cutting from "at line " up to
    // the next ": " drops that prefix and keeps position and reason apart.
    const std::string what = error.what();
    const auto at = what.find("at line ");
    const auto colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
    if (colon != std::string::npos)
        return "invalid JSON " + what.substr(at, colon - at) + ": " + what.substr(colon + 2);
    // Without a position in the text, count it from the byte offset.
    const std::size_t end = std::min<std::size_t>(byte, json.size());
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    // Skips the bracketed exception id; a message without one is used whole.
    const auto reason = what.find("] ");
    return "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           (reason == std::string::npos ? what : what.substr(reason + 2));
}

// Builds the Value tree from the parser's events and refuses, with the path,
// what the message types cannot take: a key given twice in one object, a
// string with a character XML cannot carry, nesting beyond DepthLimit, a
// number beyond a double's range.
class TJsonReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit TJsonReader(std::string_view json) : FJson(json) {}

    // Parses the text and moves the finished tree out, so a reader serves for one call.
    Value Read()
    {
        // The result needs no check: parse_error and the refusals below throw, so returning from
        // here means that the whole text was accepted.
        nlohmann::json::sax_parse(FJson.begin(), FJson.end(), this);
        return std::move(FRoot);
    }

    bool null() override { return Add(Value{}); }
    bool boolean(bool val) override
    {
        Value v;
        v.Type = Value::Kind::Boolean;
        v.Flag = val;
        return Add(std::move(v));
    }
    // JSON allows no leading zeros or plus sign, so formatting the integer gives back its digits.
    // Integers too large for 64 bits arrive through number_float, which passes on the source text.
    bool number_integer(number_integer_t val) override { return Number(std::to_string(val)); }
    bool number_unsigned(number_unsigned_t val) override { return Number(std::to_string(val)); }
    bool number_float(number_float_t, const string_t& s) override { return Number(s); }
    bool string(string_t& val) override
    {
        Value v;
        v.Type = Value::Kind::String;
        v.Text = std::move(val);
        // Placed before it is checked, because Path names the value placed last; checking first
        // would report the previous array slot.
        Value& added = Place(std::move(v));
        if (const char32_t c = CharacterXmlCannotCarry(added.Text))
            throw EJobFileError(Path() + ": the string holds " + CodePointName(c) +
                                ", a control character that XML 1.0 cannot carry");
        return true;
    }
    bool binary(binary_t&) override { return false; } // JSON text has none
    bool start_object(std::size_t) override
    {
        Value v;
        v.Type = Value::Kind::Object;
        return Open(std::move(v));
    }
    // Opens a member with a null value that the next value event overwrites through Place.
    bool key(string_t& val) override
    {
        Level& level = FOpen.back();
        Value& object = *level.Container;
        // The member is added even when the key turns out to be a duplicate, so that the path in
        // the error ends in this key.
        object.Members.emplace_back(val, Value{});
        if (!level.Keys.insert(val).second)
            throw EJobFileError(Path() + ": duplicate key \"" + val + "\"; each key may appear once in an object");
        return true;
    }
    bool end_object() override
    {
        FOpen.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        Value v;
        v.Type = Value::Kind::Array;
        return Open(std::move(v));
    }
    bool end_array() override
    {
        FOpen.pop_back();
        return true;
    }
    // Called by the parser when it gives up. Both branches throw, so the caller gets an
    // EJobFileError instead of a false result from sax_parse.
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& ex) override
    {
        // A number the parser cannot hold (1e400) ends the parse here; every
        // other error is a syntax error with its line and column.
        if (dynamic_cast<const nlohmann::detail::out_of_range*>(&ex)) {
            // A number that is the whole document has no container, so the path is just "$".
            if (FOpen.empty())
                throw EJobFileError("$: number out of range: " + lastToken);
            // The failed number was never delivered as a value. A null put in its place makes Path
            // point at it: after two good items, the error names [2] and not [1].
            Value placeholder;
            Place(std::move(placeholder));
            throw EJobFileError(Path() + ": number out of range: " + lastToken);
        }
        throw EJobFileError(ParseErrorText(ex, position, FJson));
    }

private:
    struct Level {
        // Points into the tree under FRoot. It stays valid because new values go only into the
        // innermost open container, so the vector holding an open one does not grow until that one
        // is closed.
        Value* Container;
        std::unordered_set<std::string> Keys; // objects: the keys so far
    };

    bool Number(std::string text)
    {
        Value v;
        v.Type = Value::Kind::Number;
        v.Text = std::move(text);
        return Add(std::move(v));
    }

    // Puts `v` where the parser is: the root, the next array slot or the
    // value of the last key.
    Value& Place(Value v)
    {
        // FOpen is empty only for the document's outermost value.
        if (FOpen.empty()) {
            FRoot = std::move(v);
            return FRoot;
        }
        Value& container = *FOpen.back().Container;
        if (container.Type == Value::Kind::Array) {
            container.Items.push_back(std::move(v));
            return container.Items.back();
        }
        // key has already appended this member, so there is a last one to fill.
        container.Members.back().second = std::move(v);
        return container.Members.back().second;
    }

    bool Add(Value v)
    {
        Place(std::move(v));
        return true;
    }

    // Places an empty container and makes it the target of the following events until its end
    // event pops it.
    bool Open(Value v)
    {
        // The returned reference is the container's final address in the tree; a pointer to the
        // parameter would dangle after the return. Placing it first also lets the depth error name
        // it.
        Value& placed = Place(std::move(v));
        if (FOpen.size() >= DepthLimit)
            throw EJobFileError(Path() + ": nested deeper than " + std::to_string(DepthLimit) + " levels");
        FOpen.push_back(Level{&placed, {}});
        return true;
    }

    // The path of the value placed last.
    std::string Path() const
    {
        std::string path = "$";
        for (const Level& level : FOpen) {
            // Path is used only once the innermost container has received a key or value, and each
            // outer one holds the container opened in it, so size() - 1 does not wrap for an
            // array.
            const Value& c = *level.Container;
            if (c.Type == Value::Kind::Array)
                path += "[" + std::to_string(c.Items.size() - 1) + "]";
            else if (!c.Members.empty())
                path = MemberPath(path, c.Members.back().first);
        }
        return path;
    }

    // Kept after parsing starts so that ParseErrorText can count lines in it.
    std::string_view FJson;
    Value FRoot;
    std::vector<Level> FOpen; // the objects and arrays not yet closed, outermost first
};

// Common end of the type checks below. It does not return, so code after a call may rely on the
// checked condition.
[[noreturn]] void Fail(const std::string& path, const std::string& expected, const Value& found)
{
    throw EJobFileError(path + ": expected " + expected + ", found " + Describe(found));
}

// Converts from the number's text, so there is no detour through a double that could round.
soap::Integer ReadInteger(const Value& value, const std::string& path)
{
    constexpr auto min = std::numeric_limits<soap::Integer>::min();
    constexpr auto max = std::numeric_limits<soap::Integer>::max();
    // The spelling decides, not the value: 1.0 and 1e2 are refused although both are whole
    // numbers.
    if (value.Type != Value::Kind::Number || value.Text.find_first_of(".eE") != std::string::npos)
        Fail(path, "an integer", value);
    soap::Integer v = 0;
    const char* first = value.Text.data();
    const char* last = first + value.Text.size();
    const auto [end, error] = std::from_chars(first, last, v);
    // from_chars reports overflow without wrapping, and the end check makes sure that all of the
    // text was used.
    if (error != std::errc() || end != last)
        Fail(path, "an integer within 32 bits (" + std::to_string(min) + " to " + std::to_string(max) + ")", value);
    return v;
}

// The xsd:decimal that a JSON number stands for, every digit kept: an
// exponent moves the decimal point ("1.25e2" → "125", "5e-3" → "0.005").
// Empty when the exponent is beyond ExponentLimit.
std::string DecimalOfNumber(std::string_view number)
{
    std::string sign;
    if (!number.empty() && number.front() == '-') {
        sign = "-";
        number.remove_prefix(1);
    }
    const auto e = number.find_first_of("eE");
    // Without an exponent the JSON spelling is kept as it is, trailing zeros included: 1234.50
    // stays "1234.50".
    if (e == std::string_view::npos)
        return sign + std::string(number);
    // from_chars accepts a minus sign but no plus sign, so the plus of "1e+2" has to go first.
    std::string_view exponentText = number.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    long exponent = 0;
    const auto [end, error] = std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (error != std::errc() || end != exponentText.data() + exponentText.size() || exponent > ExponentLimit ||
        exponent < -ExponentLimit)
        return {};
    const std::string_view mantissa = number.substr(0, e);
    const auto dot = mantissa.find('.');
    std::string digits(mantissa.substr(0, dot));
    // Where the point lands, counted in digits from the left, so it must be computed before the
    // fraction digits are appended. "12.5e-1" has 2 integer digits and exponent -1, giving 1.
    const long integerDigits = static_cast<long>(digits.size()) + exponent;
    if (dot != std::string_view::npos)
        digits += mantissa.substr(dot + 1);
    std::string out;
    // Three cases by where the point falls. At or left of the first digit, zeros fill the gap:
    // "5e-3" has position -2, so "0." takes two zeros and then 5.
    if (integerDigits <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + digits;
    } else if (integerDigits >= static_cast<long>(digits.size())) {
        // The point falls at or after the last digit, so zeros are added and no point is written:
        // "1.5e3" has digits 15 and position 4, giving "1500".
        out = digits + std::string(static_cast<std::size_t>(integerDigits) - digits.size(), '0');
    } else {
        // The point falls between digits: "12.5e-1" has digits 125 and position 1, giving "1.25".
        out = digits.substr(0, static_cast<std::size_t>(integerDigits)) + "." +
              digits.substr(static_cast<std::size_t>(integerDigits));
    }
    // The integer part without the zeros the shift put in front ("0.5e1" → "5").
    const auto firstDigit = out.find_first_not_of('0');
    // One zero has to stay in front of a point: "0.05e1" first becomes "00.5" and then "0.5". Text
    // of zeros alone, as from "0e5", becomes "0".
    if (firstDigit != std::string::npos && firstDigit > 0)
        out.erase(0, out[firstDigit] == '.' ? firstDigit - 1 : firstDigit);
    else if (firstDigit == std::string::npos)
        out = "0";
    return sign + out;
}

// Fills a field whose value is a soap object with a text form. Strings are accepted for each
// scalar type, numbers only for decimals; null empties the field.
void ReadScalar(const Value& value, soap::TOwnedBase& field, const soap::TTypeInfo& type, const std::string& path)
{
    // Types are compared by address, so `type` must be the very description that StaticType
    // returns; an equal copy would lose the decimal or dateTime checks.
    const bool isDecimal = &type == &soap::TXSDecimal::StaticType();
    const bool isDateTime = &type == &soap::TXSDateTime::StaticType();
    if (value.Type == Value::Kind::Null) {
        field.Replace(nullptr);
        return;
    }
    std::unique_ptr<soap::TRemotable> object = type.Create();
    // The cast is unchecked. It holds as long as descriptions of kind Scalar create TRemotableXS
    // objects.
    auto& scalar = static_cast<soap::TRemotableXS&>(*object);
    if (value.Type == Value::Kind::String) {
        std::string text = value.Text;
        if (isDecimal && !IsXSDecimal(text))
            Fail(path, "an xsd:decimal such as \"1234.50\"", value);
        if (isDateTime && !IsXSDateTime(text))
            Fail(path, "an xsd:dateTime such as \"2024-03-01T10:00:00.000+03:00\"", value);
        scalar.XSToNative(std::move(text));
    } else if (isDecimal && value.Type == Value::Kind::Number) {
        // An empty result is free to mean a refused exponent, since a JSON number has at least one
        // digit.
        std::string text = DecimalOfNumber(value.Text);
        if (text.empty())
            Fail(path, "a decimal with an exponent from -" + std::to_string(ExponentLimit) + " to " +
                           std::to_string(ExponentLimit) + " (or a string holding an xsd:decimal)",
                 value);
        scalar.XSToNative(std::move(text));
    } else if (isDecimal) {
        Fail(path, "an xsd:decimal (a string or a number) or null", value);
    } else if (isDateTime) {
        Fail(path, "an xsd:dateTime string or null", value);
    } else {
        Fail(path, "a string or null", value);
    }
    // Stored last, so a value that is refused leaves the field as it was.
    field.Replace(std::move(object));
}

// Declared ahead because objects and arrays read each other recursively.
std::unique_ptr<soap::TRemotable> ReadObject(const Value& value, const soap::TTypeInfo& type, const std::string& path);

// Reads each item as an object of the array's element type. The array itself may not be null, but
// a slot may.
void ReadArray(const Value& value, soap::TRemotableArray& array, const soap::TTypeInfo& type, const std::string& path)
{
    const soap::TTypeInfo& element = *type.ElementType;
    if (value.Type != Value::Kind::Array)
        Fail(path, "an array of " + element.Name + " objects", value);
    // Filled apart from the target and moved over at the end, so an error in a later item leaves
    // the target array unchanged.
    soap::TRemotableArray read;
    read.Reserve(value.Items.size());
    for (std::size_t i = 0; i < value.Items.size(); ++i) {
        const Value& slot = value.Items[i];
        const std::string slotPath = path + "[" + std::to_string(i) + "]";
        // A null keeps its slot, so the items after it hold the same index as in the JSON.
        read.AppendSlot(slot.Type == Value::Kind::Null ? nullptr : ReadObject(slot, element, slotPath));
    }
    array = std::move(read);
}

// Chooses the reader by the field's kind. Null is accepted for scalars and classes only; text,
// integer, boolean and array fields refuse it.
void ReadField(const Value& value, const soap::TFieldInfo& field, soap::TRemotable& object, const std::string& path)
{
    switch (field.Type->Kind) {
    case soap::TTypeKind::String:
        if (value.Type != Value::Kind::String)
            Fail(path, "a string", value);
        soap::TextField(field, object) = value.Text;
        break;
    case soap::TTypeKind::Integer:
        soap::IntegerField(field, object) = ReadInteger(value, path);
        break;
    case soap::TTypeKind::Boolean:
        if (value.Type != Value::Kind::Boolean)
            Fail(path, "true or false", value);
        soap::BooleanField(field, object) = value.Flag;
        break;
    case soap::TTypeKind::Scalar:
        ReadScalar(value, soap::ObjectField(field, object), *field.Type, path);
        break;
    case soap::TTypeKind::Class:
        soap::ObjectField(field, object)
            .Replace(value.Type == Value::Kind::Null ? nullptr : ReadObject(value, *field.Type, path));
        break;
    case soap::TTypeKind::Array:
        ReadArray(value, soap::ArrayField(field, object), *field.Type, path);
        break;
    }
}

// Makes an object and fills it from the JSON members. Fields without a key keep what Create gave
// them. A null value is refused here, so callers that allow null must handle it before calling.
std::unique_ptr<soap::TRemotable> ReadObject(const Value& value, const soap::TTypeInfo& type, const std::string& path)
{
    if (value.Type != Value::Kind::Object)
        Fail(path, "an object (" + type.Name + ") or null", value);
    std::unique_ptr<soap::TRemotable> object = type.Create();
    const auto& registry = soap::RemClassRegistry();
    for (const auto& [key, member] : value.Members) {
        const std::string memberPath = MemberPath(path, key);
        const soap::TFieldInfo* match = nullptr;
        // The lookup compares with the registered element name, which is the name WriteFields
        // writes, and not directly with the field's own name.
        for (const soap::TFieldInfo& field : type.Fields)
            if (registry.GetElementName(type, field.Name) == key) {
                match = &field;
                break;
            }
        // Unknown keys are errors rather than ignored, so a misspelt field name cannot leave a
        // field unset unnoticed.
        if (!match)
            throw EJobFileError(memberPath + ": unknown key; " + type.Name + " has no field \"" + key + "\"");
        ReadField(member, *match, *object, memberPath);
    }
    return object;
}

// Declared ahead because WriteValue and WriteFields call each other for nested objects.
void WriteFields(const soap::TRemotable& object, Json& out);

// Gives one field's JSON value. Empty scalars, classes and array slots become null, which the
// reader accepts in the same places.
Json WriteValue(const soap::TFieldInfo& field, const soap::TRemotable& object)
{
    switch (field.Type->Kind) {
    case soap::TTypeKind::String:
        return soap::TextField(field, object);
    case soap::TTypeKind::Integer:
        return soap::IntegerField(field, object);
    case soap::TTypeKind::Boolean:
        return soap::BooleanField(field, object);
    case soap::TTypeKind::Scalar: {
        const soap::TRemotable* value = soap::ObjectField(field, object).Get();
        // Scalars are written as strings, decimals included, so their digits do not pass through a
        // JSON number.
        return value ? Json(static_cast<const soap::TRemotableXS*>(value)->NativeToXS()) : Json(nullptr);
    }
    case soap::TTypeKind::Class: {
        const soap::TRemotable* value = soap::ObjectField(field, object).Get();
        Json out = nullptr;
        if (value)
            WriteFields(*value, out);
        return out;
    }
    case soap::TTypeKind::Array: {
        const soap::TRemotableArray& array = soap::ArrayField(field, object);
        Json out = Json::array();
        for (std::size_t i = 0; i < array.Length(); ++i) {
            // Starts as null and becomes an object only for a filled slot, so empty slots keep
            // their position in the output.
            Json slot = nullptr;
            if (const soap::TRemotable* value = array.Slot(i))
                WriteFields(*value, slot);
            out.push_back(std::move(slot));
        }
        return out;
    }
    }
    return nullptr;
}

// Replaces `out` with an object holding one key per field of the object's own type.
void WriteFields(const soap::TRemotable& object, Json& out)
{
    // Needed for a type without fields, which would otherwise stay null instead of becoming {}.
    out = Json::object();
    const soap::TTypeInfo& type = object.Type();
    const auto& registry = soap::RemClassRegistry();
    for (const soap::TFieldInfo& field : type.Fields)
        out[registry.GetElementName(type, field.Name)] = WriteValue(field, object);
}

} // namespace

// The whole text is parsed before the first message object is made, so a syntax error near the end
// is reported ahead of a wrong field near the start.
std::unique_ptr<soap::TRemotable> ReadMessageJson(std::string_view json, const soap::TTypeInfo& type)
{
    const Value document = TJsonReader(json).Read();
    // Checked here as well as in ReadObject because null is no valid document, and the message
    // there would offer it.
    if (document.Type != Value::Kind::Object)
        Fail("$", "an object (" + type.Name + ")", document);
    return ReadObject(document, type, "$");
}

// Adds file access to ReadMessageJson: a failed read and a file over `limit` are both reported
// before any parsing.
std::unique_ptr<soap::TRemotable> ReadMessageJsonFile(const std::filesystem::path& file, const soap::TTypeInfo& type,
                                                      std::size_t limit)
{
    soap::TLocalFileRead read = soap::TryReadLocalFile(file, limit);
    if (read.Error != 0)
        throw EJobFileError(file.string() + ": cannot read the file: " +
                            std::error_code(read.Error, std::generic_category()).message());
    if (read.TooLarge)
        throw EJobFileError(file.string() + ": the file is larger than the limit of " + soap::SizeText(limit) + " (" +
                            std::to_string(limit) + " bytes) for job files");
    // Rethrown to put the file name in front of the JSON path; other exception types pass through
    // unchanged.
    try {
        return ReadMessageJson(read.Content, type);
    } catch (const EJobFileError& error) {
        throw EJobFileError(file.string() + ": " + error.Message());
    }
}

// Writes with two-space indentation; a null object gives the text "null".
std::string WriteMessageJson(const soap::TRemotable* object)
{
    Json out = nullptr;
    if (object)
        WriteFields(*object, out);
    // Non-ASCII characters are written as they are, and ill-formed UTF-8 is replaced rather than
    // making dump throw.
    return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace tools
