#include "tools/MessageJson.h"

#include "soap/FieldInfo.h"
#include "soap/RemClassRegistry.h"
#include "soap/RemotableArray.h"
#include "soap/RemotableXS.h"
#include "soap/XSDateTime.h"
#include "soap/XSDecimal.h"
#include "tools/XSLexical.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

namespace tools {

namespace {

// ordered_json keeps the keys in document order, so the first error reported
// is the first one in the file.
using Json = nlohmann::ordered_json;

constexpr std::size_t FoundTextLimit = 60;

// How a JSON value is named after "found": strings and numbers as written
// (long ones cut), the rest by their kind.
std::string Describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::null:
        return "null";
    default: {
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (text.size() > FoundTextLimit)
            text = text.substr(0, FoundTextLimit) + "...";
        return text;
    }
    }
}

bool IsPlainKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string MemberPath(const std::string& path, const std::string& key)
{
    if (IsPlainKey(key))
        return path + "." + key;
    return path + "[" + Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
}

[[noreturn]] void Fail(const std::string& path, const std::string& expected, const Json& found)
{
    throw EJobFileError(path + ": expected " + expected + ", found " + Describe(found));
}

soap::Integer ReadInteger(const Json& value, const std::string& path)
{
    constexpr auto min = std::numeric_limits<soap::Integer>::min();
    constexpr auto max = std::numeric_limits<soap::Integer>::max();
    const std::string range = "an integer within 32 bits (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max))
            Fail(path, range, value);
        return static_cast<soap::Integer>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < min || v > max)
            Fail(path, range, value);
        return static_cast<soap::Integer>(v);
    }
    // The parser keeps integers beyond 64 bits only as floating-point numbers.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && (v < min || v > max))
            Fail(path, range, value);
    }
    Fail(path, "an integer", value);
}

void ReadScalar(const Json& value, soap::TOwnedBase& field, const soap::TTypeInfo& type, const std::string& path)
{
    const bool isDecimal = &type == &soap::TXSDecimal::StaticType();
    const bool isDateTime = &type == &soap::TXSDateTime::StaticType();
    if (value.is_null()) {
        field.Replace(nullptr);
        return;
    }
    std::unique_ptr<soap::TRemotable> object = type.Create();
    auto& scalar = static_cast<soap::TRemotableXS&>(*object);
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (isDecimal && !IsXSDecimal(text))
            Fail(path, "an xsd:decimal such as \"1234.50\"", value);
        if (isDateTime && !IsXSDateTime(text))
            Fail(path, "an xsd:dateTime such as \"2024-03-01T10:00:00.000+03:00\"", value);
        scalar.XSToNative(std::move(text));
    } else if (isDecimal && value.is_number_float()) {
        static_cast<soap::TXSDecimal&>(scalar).SetNumber(value.get<double>());
    } else if (isDecimal && value.is_number()) {
        // Integers keep every digit, also beyond what a double holds.
        scalar.XSToNative(value.dump());
    } else if (isDecimal) {
        Fail(path, "an xsd:decimal (a string or a number) or null", value);
    } else if (isDateTime) {
        Fail(path, "an xsd:dateTime string or null", value);
    } else {
        Fail(path, "a string or null", value);
    }
    field.Replace(std::move(object));
}

std::unique_ptr<soap::TRemotable> ReadObject(const Json& value, const soap::TTypeInfo& type, const std::string& path);

void ReadArray(const Json& value, soap::TRemotableArray& array, const soap::TTypeInfo& type, const std::string& path)
{
    const soap::TTypeInfo& element = *type.ElementType;
    if (!value.is_array())
        Fail(path, "an array of " + element.Name + " objects", value);
    soap::TRemotableArray read;
    read.Reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string slotPath = path + "[" + std::to_string(i) + "]";
        read.AppendSlot(value[i].is_null() ? nullptr : ReadObject(value[i], element, slotPath));
    }
    array = std::move(read);
}

void ReadField(const Json& value, const soap::TFieldInfo& field, soap::TRemotable& object, const std::string& path)
{
    switch (field.Type->Kind) {
    case soap::TTypeKind::String:
        if (!value.is_string())
            Fail(path, "a string", value);
        soap::TextField(field, object) = value.get<std::string>();
        break;
    case soap::TTypeKind::Integer:
        soap::IntegerField(field, object) = ReadInteger(value, path);
        break;
    case soap::TTypeKind::Boolean:
        if (!value.is_boolean())
            Fail(path, "true or false", value);
        soap::BooleanField(field, object) = value.get<bool>();
        break;
    case soap::TTypeKind::Scalar:
        ReadScalar(value, soap::ObjectField(field, object), *field.Type, path);
        break;
    case soap::TTypeKind::Class:
        soap::ObjectField(field, object).Replace(value.is_null() ? nullptr : ReadObject(value, *field.Type, path));
        break;
    case soap::TTypeKind::Array:
        ReadArray(value, soap::ArrayField(field, object), *field.Type, path);
        break;
    }
}

std::unique_ptr<soap::TRemotable> ReadObject(const Json& value, const soap::TTypeInfo& type, const std::string& path)
{
    if (!value.is_object())
        Fail(path, "an object (" + type.Name + ") or null", value);
    std::unique_ptr<soap::TRemotable> object = type.Create();
    const auto& registry = soap::RemClassRegistry();
    for (const auto& [key, member] : value.items()) {
        const std::string memberPath = MemberPath(path, key);
        const soap::TFieldInfo* match = nullptr;
        for (const soap::TFieldInfo& field : type.Fields)
            if (registry.GetElementName(type, field.Name) == key) {
                match = &field;
                break;
            }
        if (!match)
            throw EJobFileError(memberPath + ": unknown key; " + type.Name + " has no field \"" + key + "\"");
        ReadField(member, *match, *object, memberPath);
    }
    return object;
}

// "parse error at line 3, column 7: syntax error ..." → line, column, reason.
std::string ParseErrorText(const nlohmann::json::parse_error& error, std::string_view json)
{
    const std::string what = error.what();
    const auto at = what.find("at line ");
    const auto colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
    if (colon != std::string::npos)
        return "invalid JSON " + what.substr(at, colon - at) + ": " + what.substr(colon + 2);
    // Without a position in the text, count it from the byte offset.
    const std::size_t end = std::min<std::size_t>(error.byte, json.size());
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    const auto reason = what.find("] ");
    return "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           (reason == std::string::npos ? what : what.substr(reason + 2));
}

void WriteFields(const soap::TRemotable& object, Json& out);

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

void WriteFields(const soap::TRemotable& object, Json& out)
{
    out = Json::object();
    const soap::TTypeInfo& type = object.Type();
    const auto& registry = soap::RemClassRegistry();
    for (const soap::TFieldInfo& field : type.Fields)
        out[registry.GetElementName(type, field.Name)] = WriteValue(field, object);
}

} // namespace

std::unique_ptr<soap::TRemotable> ReadMessageJson(std::string_view json, const soap::TTypeInfo& type)
{
    Json document;
    try {
        document = Json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw EJobFileError(ParseErrorText(error, json));
    }
    if (!document.is_object())
        Fail("$", "an object (" + type.Name + ")", document);
    return ReadObject(document, type, "$");
}

std::unique_ptr<soap::TRemotable> ReadMessageJsonFile(const std::filesystem::path& file, const soap::TTypeInfo& type)
{
    std::string text;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    bool ok = in != nullptr;
    if (ok) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        ok = !std::ferror(in);
    }
    const int reason = errno;
    if (in)
        std::fclose(in);
    if (!ok)
        throw EJobFileError(file.string() + ": cannot read the file: " +
                            std::error_code(reason, std::generic_category()).message());
    try {
        return ReadMessageJson(text, type);
    } catch (const EJobFileError& error) {
        throw EJobFileError(file.string() + ": " + error.Message());
    }
}

std::string WriteMessageJson(const soap::TRemotable* object)
{
    Json out = nullptr;
    if (object)
        WriteFields(*object, out);
    return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace tools
