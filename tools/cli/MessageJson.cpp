#include "tools/cli/MessageJson.h"

#include "soap/remotable/FieldInfo.h"
#include "soap/base/LocalFile.h"
#include "soap/base/PrintableText.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"
#include "tools/cli/JsonValue.h"
#include "tools/cli/XSLexical.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <functional>
#include <limits>
#include <system_error>

namespace tools {

namespace {

// ordered_json writes the keys in field-table order.
using Json = nlohmann::ordered_json;

// A decimal given as a JSON number with an exponent is written out in full
// only within this many places.
constexpr long ExponentLimit = 400;

// The readers below move texts out of the value tree: each value is read once.
[[noreturn]] void Fail(const std::string& path, const std::string& expected, const TJsonValue& found)
{
    // The message quotes the found value's own text, so a reader has to make its checks before it
    // moves that text out.
    throw EJobFileError(path + ": expected " + expected + ", found " + DescribeJsonValue(found));
}

// What the text of a scalar of `type` must look like when `text` does not
// (an xsd:decimal or xsd:dateTime a job file could not hold); nullptr when it
// fits. Job files are read, and decoded messages checked, by this.
const char* ExpectedFormOf(const soap::TTypeInfo& type, std::string_view text)
{
    if (&type == &soap::TXSDecimal::StaticType() && !IsXSDecimal(text))
        return "an xsd:decimal such as \"1234.50\"";
    if (&type == &soap::TXSDateTime::StaticType() && !IsXSDateTime(text))
        return "an xsd:dateTime such as \"2024-03-01T10:00:00.000+03:00\"";
    return nullptr;
}

soap::Integer ReadInteger(const TJsonValue& value, const std::string& path)
{
    constexpr auto min = std::numeric_limits<soap::Integer>::min();
    constexpr auto max = std::numeric_limits<soap::Integer>::max();
    // The check is on the spelling, not the amount: 1.0 and 1e3 are refused though both are whole
    // numbers.
    if (value.Type != TJsonValue::Kind::Number || value.Text.find_first_of(".eE") != std::string::npos)
        Fail(path, "an integer", value);
    soap::Integer v = 0;
    const char* first = value.Text.data();
    const char* last = first + value.Text.size();
    const auto [end, error] = std::from_chars(first, last, v);
    // A number too large for the type gives an error code, as 2147483648 does; comparing the end
    // as well makes sure the whole text was used.
    if (error != std::errc() || end != last)
        Fail(path, "an integer within 32 bits (" + std::to_string(min) + " to " + std::to_string(max) + ")", value);
    return v;
}

// The xsd:decimal that a JSON number stands for, every digit kept: an
// exponent moves the decimal point ("1.25e2" → "125", "5e-3" → "0.005").
// Empty when the exponent is beyond ExponentLimit.
std::string DecimalOfNumber(std::string_view number)
{
    // The sign is set aside so that the digit counting and zero trimming below see digits and a
    // point only; it goes back in front at the end.
    std::string sign;
    if (!number.empty() && number.front() == '-') {
        sign = "-";
        number.remove_prefix(1);
    }
    const auto e = number.find_first_of("eE");
    // Without an exponent the text is passed on as it stands, so 1234.50 keeps its last zero.
    if (e == std::string_view::npos)
        return sign + std::string(number);
    std::string_view exponentText = number.substr(e + 1);
    // JSON allows 1e+5, but std::from_chars takes no leading plus sign.
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    long exponent = 0;
    const auto [end, error] = std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // The limit bounds how many zeros a short text such as 1e999999999 could ask for. The empty
    // result is free to mean refusal, since a number that is accepted gives at least one digit.
    if (error != std::errc() || end != exponentText.data() + exponentText.size() || exponent > ExponentLimit ||
        exponent < -ExponentLimit)
        return {};
    const std::string_view mantissa = number.substr(0, e);
    const auto dot = mantissa.find('.');
    std::string digits(mantissa.substr(0, dot));
    // Counts the digits left of the point after the shift, so it must be taken while digits still
    // holds the integer part alone. For 1.25e1 that is 1 + 1 = 2, and the digits 125 then become
    // 12.5.
    const long integerDigits = static_cast<long>(digits.size()) + exponent;
    if (dot != std::string_view::npos)
        digits += mantissa.substr(dot + 1);
    std::string out;
    // The point falls before the first digit: 5e-3 gives 1 - 3 = -2, so two zeros go between the
    // point and the 5, making 0.005.
    if (integerDigits <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + digits;
    } else if (integerDigits >= static_cast<long>(digits.size())) {
        // The point falls at or after the last digit, so zeros fill the gap and no point is
        // written: 1.5e3 gives 4 places for the digits 15, hence 1500.
        out = digits + std::string(static_cast<std::size_t>(integerDigits) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(integerDigits)) + "." +
              digits.substr(static_cast<std::size_t>(integerDigits));
    }
    // The integer part without the zeros the shift put in front ("0.5e1" → "5").
    const auto firstDigit = out.find_first_not_of('0');
    // One zero stays when the point follows directly: 0.05e1 is first built as 00.5 and becomes
    // 0.5. A text of zeros alone, as from 0e5, becomes a single 0.
    if (firstDigit != std::string::npos && firstDigit > 0)
        out.erase(0, out[firstDigit] == '.' ? firstDigit - 1 : firstDigit);
    else if (firstDigit == std::string::npos)
        out = "0";
    return sign + out;
}

void ReadScalar(TJsonValue& value, soap::TOwnedBase& field, const soap::TTypeInfo& type, const std::string& path)
{
    const bool isDecimal = &type == &soap::TXSDecimal::StaticType();
    const bool isDateTime = &type == &soap::TXSDateTime::StaticType();
    if (value.Type == TJsonValue::Kind::Null) {
        field.Replace(nullptr);
        return;
    }
    std::unique_ptr<soap::TRemotable> object = type.Create();
    auto& scalar = static_cast<soap::TRemotableXS&>(*object);
    if (value.Type == TJsonValue::Kind::String) {
        if (const char* expected = ExpectedFormOf(type, value.Text))
            Fail(path, expected, value);
        scalar.XSToNative(std::move(value.Text));
    } else if (isDecimal && value.Type == TJsonValue::Kind::Number) {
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
    field.Replace(std::move(object));
}

// Declared ahead because objects and arrays contain each other: ReadObject calls ReadField, which
// calls ReadObject again directly or through ReadArray.
std::unique_ptr<soap::TRemotable> ReadObject(TJsonValue& value, const soap::TTypeInfo& type, const std::string& path);

// An array field takes no null, unlike a single object; only its slots may be null.
void ReadArray(TJsonValue& value, soap::TRemotableArray& array, const soap::TTypeInfo& type, const std::string& path)
{
    const soap::TTypeInfo& element = *type.ElementType;
    if (value.Type != TJsonValue::Kind::Array)
        Fail(path, "an array of " + element.Name + " objects", value);
    // Items are collected in a local array, so the field changes only after the last one has been
    // read without an error.
    soap::TRemotableArray read;
    read.Reserve(value.Items.size());
    for (std::size_t i = 0; i < value.Items.size(); ++i) {
        TJsonValue& slot = value.Items[i];
        const std::string slotPath = path + "[" + std::to_string(i) + "]";
        // A null item still takes a slot, so the items after it keep their positions.
        read.AppendSlot(slot.Type == TJsonValue::Kind::Null ? nullptr : ReadObject(slot, element, slotPath));
    }
    array = std::move(read);
}

// Stores one value in its field, by the kind the field table gives. Null is accepted only for
// scalars and single objects; texts, integers, booleans and arrays refuse it.
void ReadField(TJsonValue& value, const soap::TFieldInfo& field, soap::TRemotable& object, const std::string& path)
{
    switch (field.Type->Kind) {
    case soap::TTypeKind::String:
        if (value.Type != TJsonValue::Kind::String)
            Fail(path, "a string", value);
        soap::TextField(field, object) = std::move(value.Text);
        break;
    case soap::TTypeKind::Integer:
        soap::IntegerField(field, object) = ReadInteger(value, path);
        break;
    case soap::TTypeKind::Boolean:
        if (value.Type != TJsonValue::Kind::Boolean)
            Fail(path, "true or false", value);
        soap::BooleanField(field, object) = value.Flag;
        break;
    case soap::TTypeKind::Scalar:
        ReadScalar(value, soap::ObjectField(field, object), *field.Type, path);
        break;
    case soap::TTypeKind::Class:
        soap::ObjectField(field, object)
            .Replace(value.Type == TJsonValue::Kind::Null ? nullptr : ReadObject(value, *field.Type, path));
        break;
    case soap::TTypeKind::Array:
        ReadArray(value, soap::ArrayField(field, object), *field.Type, path);
        break;
    }
}

// Creates the object first and then overwrites the fields the text names, so absent keys keep what
// Create set. Callers deal with null before they call, which is why the error offers it as an
// alternative.
std::unique_ptr<soap::TRemotable> ReadObject(TJsonValue& value, const soap::TTypeInfo& type, const std::string& path)
{
    if (value.Type != TJsonValue::Kind::Object)
        Fail(path, "an object (" + type.Name + ") or null", value);
    std::unique_ptr<soap::TRemotable> object = type.Create();
    const auto& registry = soap::RemClassRegistry();
    for (auto& [key, member] : value.Members) {
        const std::string memberPath = JsonMemberPath(path, key);
        const soap::TFieldInfo* match = nullptr;
        for (const soap::TFieldInfo& field : type.Fields)
            if (registry.GetElementName(type, field.Name) == key) {
                // Keys are compared with the element name the registry gives for the field, which
                // can differ from the field's own name.
                match = &field;
                break;
            }
        if (!match)
            throw EJobFileError(memberPath + ": unknown key; " + type.Name + " has no field " + JsonQuoted(key));
        ReadField(member, *match, *object, memberPath);
    }
    return object;
}

TJsonValue ReadValue(std::string_view json)
{
    try {
        return ReadJsonValue(json);
    } catch (const EJsonValueError& error) {
        // ReadMessageJsonFile catches only EJobFileError, so without this change of type a syntax
        // error would leave it without the file name.
        throw EJobFileError(error.Message());
    }
}

std::unique_ptr<soap::TRemotable> ReadDocument(TJsonValue document, const soap::TTypeInfo& type)
{
    // Checked here although ReadObject checks too: null is no valid root, and this message does
    // not offer it.
    if (document.Type != TJsonValue::Kind::Object)
        Fail("$", "an object (" + type.Name + ")", document);
    return ReadObject(document, type, "$");
}

// Writes the JSON text of message objects as JsonText lays it out (two
// blanks per level, "{}" and "[]" when empty), handing it over in pieces
// that end between two values, so that a large answer is never held twice.
class TJsonWriter {
public:
    // Only a reference to the callback is kept, so the callback must outlive the writer.
    explicit TJsonWriter(const std::function<void(std::string_view)>& write) : FWrite(write) {}
    // Destruction hands nothing over; text still in the buffer is lost unless Flush was called.
    ~TJsonWriter() = default;

    // The opening brace goes on the current line, after the key if there is one; depth is the
    // level of that line, to which the closing brace returns.
    void Object(const soap::TRemotable& object, std::size_t depth)
    {
        const soap::TTypeInfo& type = object.Type();
        if (type.Fields.empty()) {
            FOut += "{}";
            return;
        }
        const auto& registry = soap::RemClassRegistry();
        FOut += '{';
        bool first = true;
        for (const soap::TFieldInfo& field : type.Fields) {
            FOut += first ? "" : ",";
            first = false;
            NewLine(depth + 1);
            FOut += soap::JsonStringLiteral(registry.GetElementName(type, field.Name));
            FOut += ": ";
            Value(field, object, depth + 1);
        }
        NewLine(depth);
        FOut += '}';
    }

    // Hands over what is written so far.
    void Flush()
    {
        // The callback is not called with an empty piece.
        if (!FOut.empty())
            FWrite(FOut);
        FOut.clear();
    }

private:
    static constexpr std::size_t Indent = 2;
    // A threshold, not a maximum: it is tested only after an array item, so a piece exceeds it by
    // whatever the last item added, and text without arrays comes as one piece.
    static constexpr std::size_t PieceSize = 64 * 1024;

    void NewLine(std::size_t level)
    {
        FOut += '\n';
        FOut.append(level * Indent, ' ');
    }

    void Value(const soap::TFieldInfo& field, const soap::TRemotable& object, std::size_t depth)
    {
        switch (field.Type->Kind) {
        case soap::TTypeKind::String:
            FOut += soap::JsonStringLiteral(soap::TextField(field, object));
            return;
        case soap::TTypeKind::Integer:
            FOut += std::to_string(soap::IntegerField(field, object));
            return;
        case soap::TTypeKind::Boolean:
            FOut += soap::BooleanField(field, object) ? "true" : "false";
            return;
        case soap::TTypeKind::Scalar: {
            const soap::TRemotable* value = soap::ObjectField(field, object).Get();
            FOut += value ? soap::JsonStringLiteral(static_cast<const soap::TRemotableXS*>(value)->NativeToXS()) : "null";
            return;
        }
        case soap::TTypeKind::Class: {
            const soap::TRemotable* value = soap::ObjectField(field, object).Get();
            // The depth is passed on unchanged because the nested object opens on the line of its
            // key.
            if (value)
                Object(*value, depth);
            else
                FOut += "null";
            return;
        }
        case soap::TTypeKind::Array: {
            const soap::TRemotableArray& array = soap::ArrayField(field, object);
            if (array.Empty()) {
                FOut += "[]";
                return;
            }
            FOut += '[';
            for (std::size_t i = 0; i < array.Length(); ++i) {
                // The comma comes before an item, not after it, so a piece flushed after an item
                // ends with that item and the next piece starts with the comma or the closing
                // line.
                FOut += i ? "," : "";
                NewLine(depth + 1);
                if (const soap::TRemotable* slot = array.Slot(i))
                    Object(*slot, depth + 1);
                else
                    FOut += "null";
                if (FOut.size() >= PieceSize)
                    Flush();
            }
            NewLine(depth);
            FOut += ']';
            return;
        }
        }
    }

    const std::function<void(std::string_view)>& FWrite;
    std::string FOut;
};

} // namespace

namespace {

// One step from a message to one of its values: a field of an object, then
// possibly a slot of its array.
struct TStep {
    const soap::TTypeInfo* Type;
    const soap::TFieldInfo* Field;
    std::size_t Slot = SIZE_MAX;
};

// The first scalar in `object` whose text a job file could not hold, with
// the steps to it (appended to `trail`); nullptr when there is none. No path
// is made on the way: nearly every message holds no such value.
const soap::TRemotableXS* FirstMalformed(const soap::TRemotable& object, std::vector<TStep>& trail)
{
    const soap::TTypeInfo& type = object.Type();
    for (const soap::TFieldInfo& field : type.Fields) {
        trail.push_back({&type, &field});
        if (field.Type->Kind == soap::TTypeKind::Scalar) {
            const auto* value = static_cast<const soap::TRemotableXS*>(soap::ObjectField(field, object).Get());
            if (value && ExpectedFormOf(*field.Type, value->NativeToXS()))
                return value;
        } else if (field.Type->Kind == soap::TTypeKind::Class) {
            if (const soap::TRemotable* value = soap::ObjectField(field, object).Get())
                if (const soap::TRemotableXS* bad = FirstMalformed(*value, trail))
                    return bad;
        } else if (field.Type->Kind == soap::TTypeKind::Array) {
            const soap::TRemotableArray& array = soap::ArrayField(field, object);
            for (std::size_t i = 0; i < array.Length(); ++i) {
                trail.back().Slot = i;
                if (const soap::TRemotable* slot = array.Slot(i))
                    if (const soap::TRemotableXS* bad = FirstMalformed(*slot, trail))
                        return bad;
            }
        }
        trail.pop_back();
    }
    return nullptr;
}

} // namespace

std::string MalformedJobValue(const soap::TRemotable& object)
{
    std::vector<TStep> trail;
    const soap::TRemotableXS* bad = FirstMalformed(object, trail);
    if (!bad)
        return {};
    const auto& registry = soap::RemClassRegistry();
    std::string path = "$";
    for (const TStep& step : trail) {
        path = JsonMemberPath(path, registry.GetElementName(*step.Type, step.Field->Name));
        if (step.Slot != SIZE_MAX)
            path += "[" + std::to_string(step.Slot) + "]";
    }
    TJsonValue found;
    found.Type = TJsonValue::Kind::String;
    found.Text = bad->NativeToXS();
    return path + ": expected " + ExpectedFormOf(*trail.back().Field->Type, found.Text) + ", found " +
           DescribeJsonValue(found);
}

std::unique_ptr<soap::TRemotable> ReadMessageJson(std::string_view json, const soap::TTypeInfo& type)
{
    return ReadDocument(ReadValue(json), type);
}

std::unique_ptr<soap::TRemotable> ReadMessageJsonValue(TJsonValue value, const soap::TTypeInfo& type,
                                                       const std::string& path)
{
    // Null is refused here as it is for a document root, under the caller's path.
    if (value.Type != TJsonValue::Kind::Object)
        Fail(path, "an object (" + type.Name + ")", value);
    return ReadObject(value, type, path);
}

std::unique_ptr<soap::TRemotable> ReadMessageJsonFile(const std::filesystem::path& file, const soap::TTypeInfo& type,
                                                      std::size_t limit)
{
    soap::TLocalFileRead read = soap::TryReadLocalFile(file, limit);
    // An empty refusal means the content can be used. The throw stands outside the try block, so
    // the handler below does not put the file name in front of this text.
    if (std::string refusal = soap::LocalFileRefusal(read, file, limit, "job file"); !refusal.empty())
        throw EJobFileError(refusal);
    try {
        TJsonValue document = ReadValue(read.Content);
        // The text is no longer needed once the tree holds it.
        std::string().swap(read.Content);
        return ReadDocument(std::move(document), type);
    } catch (const EJobFileError& error) {
        // Puts the file before the path or position, as in "job.json: $.invoice: expected ...".
        throw EJobFileError(file.string() + ": " + error.Message());
    }
}

void WriteMessageJson(const soap::TRemotable* object, const std::function<void(std::string_view)>& write)
{
    TJsonWriter writer(write);
    // A null object bypasses the writer, whose buffer then stays empty, so the callback runs
    // exactly once.
    if (object)
        writer.Object(*object, 0);
    else
        write("null");
    // Hands over the text since the last full piece, which for a small message is all of it.
    writer.Flush();
}

std::string WriteMessageJson(const soap::TRemotable* object)
{
    std::string text;
    // Joins the pieces into one string, so the whole text is in memory here; the callback form
    // avoids that.
    WriteMessageJson(object, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace tools
