#include "tools/cli/JsonValue.h"

#include "soap/base/PrintableText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>
#include <utility>

namespace tools {

namespace {

using Json = nlohmann::json;

constexpr std::size_t FoundTextLimit = 60;
// Objects and arrays nest at most this deep; the message types need far less.
constexpr std::size_t DepthLimit = 64;

bool IsPlainKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string Quoted(const std::string& text) { return soap::JsonStringLiteral(text); }

void AppendJsonText(std::string& out, const nlohmann::ordered_json& value, std::size_t depth)
{
    constexpr std::size_t Indent = 2;
    const auto newLine = [&](std::size_t level) {
        out += '\n';
        out.append(level * Indent, ' ');
    };
    if (value.is_string()) {
        out += soap::JsonStringLiteral(value.get_ref<const std::string&>());
    } else if (value.is_object() && !value.empty()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            out += first ? "" : ",";
            first = false;
            newLine(depth + 1);
            out += soap::JsonStringLiteral(key);
            out += ": ";
            AppendJsonText(out, member, depth + 1);
        }
        newLine(depth);
        out += '}';
    } else if (value.is_array() && !value.empty()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            out += first ? "" : ",";
            first = false;
            newLine(depth + 1);
            AppendJsonText(out, item, depth + 1);
        }
        newLine(depth);
        out += ']';
    } else {
        out += value.dump(); // numbers, true, false, null, {} and []
    }
}

// The first character of `text` that XML 1.0 cannot carry, even as a
// character reference: C0 controls other than tab, line feed and carriage
// return, and U+FFFE, U+FFFF. Returns its code point, or 0 when there is none
// (U+0000 itself is reported as 0x110000 to keep 0 free).
char32_t CharacterXmlCannotCarry(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return c == 0 ? 0x110000 : c;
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
    const auto reason = what.find("] ");
    return "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           (reason == std::string::npos ? what : what.substr(reason + 2));
}

// Builds the TJsonValue tree from the parser's events and refuses, with the path,
// what the message types cannot take: a key given twice in one object, a
// string with a character XML cannot carry, nesting beyond DepthLimit, a
// number beyond a double's range.
class TJsonReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TJsonReader(std::string_view json) : FJson(json) {}

    TJsonValue Read()
    {
        nlohmann::json::sax_parse(FJson.begin(), FJson.end(), this);
        return std::move(FRoot);
    }

    bool null() override { return Add(TJsonValue{}); }
    bool boolean(bool val) override
    {
        TJsonValue v;
        v.Type = TJsonValue::Kind::Boolean;
        v.Flag = val;
        return Add(std::move(v));
    }
    bool number_integer(number_integer_t val) override { return Number(std::to_string(val)); }
    bool number_unsigned(number_unsigned_t val) override { return Number(std::to_string(val)); }
    bool number_float(number_float_t, const string_t& s) override { return Number(s); }
    bool string(string_t& val) override
    {
        TJsonValue v;
        v.Type = TJsonValue::Kind::String;
        v.Text = std::move(val);
        TJsonValue& added = Place(std::move(v));
        if (const char32_t c = CharacterXmlCannotCarry(added.Text))
            throw EJsonValueError(Path() + ": the string holds " + CodePointName(c) +
                                ", a control character that XML 1.0 cannot carry");
        return true;
    }
    bool binary(binary_t&) override { return false; } // JSON text has none
    bool start_object(std::size_t) override
    {
        TJsonValue v;
        v.Type = TJsonValue::Kind::Object;
        return Open(std::move(v));
    }
    bool key(string_t& val) override
    {
        Level& level = FOpen.back();
        TJsonValue& object = *level.Container;
        object.Members.emplace_back(val, TJsonValue{});
        if (!level.Keys.insert(val).second)
            throw EJsonValueError(Path() + ": duplicate key " + Quoted(val) + "; each key may appear once in an object");
        return true;
    }
    bool end_object() override
    {
        FOpen.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        TJsonValue v;
        v.Type = TJsonValue::Kind::Array;
        return Open(std::move(v));
    }
    bool end_array() override
    {
        FOpen.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& ex) override
    {
        // A number the parser cannot hold (1e400) ends the parse here; every
        // other error is a syntax error with its line and column.
        if (dynamic_cast<const nlohmann::detail::out_of_range*>(&ex)) {
            if (FOpen.empty())
                throw EJsonValueError("$: number out of range: " + lastToken);
            TJsonValue placeholder;
            Place(std::move(placeholder));
            throw EJsonValueError(Path() + ": number out of range: " + lastToken);
        }
        throw EJsonValueError(ParseErrorText(ex, position, FJson));
    }

private:
    struct Level {
        TJsonValue* Container;
        std::unordered_set<std::string> Keys; // objects: the keys so far
    };

    bool Number(std::string text)
    {
        TJsonValue v;
        v.Type = TJsonValue::Kind::Number;
        v.Text = std::move(text);
        return Add(std::move(v));
    }

    // Puts `v` where the parser is: the root, the next array slot or the
    // value of the last key.
    TJsonValue& Place(TJsonValue v)
    {
        if (FOpen.empty()) {
            FRoot = std::move(v);
            return FRoot;
        }
        TJsonValue& container = *FOpen.back().Container;
        if (container.Type == TJsonValue::Kind::Array) {
            container.Items.push_back(std::move(v));
            return container.Items.back();
        }
        container.Members.back().second = std::move(v);
        return container.Members.back().second;
    }

    bool Add(TJsonValue v)
    {
        Place(std::move(v));
        return true;
    }

    bool Open(TJsonValue v)
    {
        TJsonValue& placed = Place(std::move(v));
        if (FOpen.size() >= DepthLimit)
            throw EJsonValueError(Path() + ": nested deeper than " + std::to_string(DepthLimit) + " levels");
        FOpen.push_back(Level{&placed, {}});
        return true;
    }

    // The path of the value placed last.
    std::string Path() const
    {
        std::string path = "$";
        for (const Level& level : FOpen) {
            const TJsonValue& c = *level.Container;
            if (c.Type == TJsonValue::Kind::Array)
                path += "[" + std::to_string(c.Items.size() - 1) + "]";
            else if (!c.Members.empty())
                path = JsonMemberPath(path, c.Members.back().first);
        }
        return path;
    }

    std::string_view FJson;
    TJsonValue FRoot;
    std::vector<Level> FOpen; // the objects and arrays not yet closed, outermost first
};

} // namespace

std::string JsonQuoted(const std::string& text) { return Quoted(text); }

std::string JsonText(const nlohmann::ordered_json& value)
{
    std::string out;
    AppendJsonText(out, value, 0);
    return out;
}

std::string JsonMemberPath(const std::string& path, const std::string& key)
{
    if (IsPlainKey(key))
        return path + "." + key;
    return path + "[" + Quoted(key) + "]";
}

std::optional<long long> JsonWholeNumber(const TJsonValue& value, long long min, long long max)
{
    long long n = 0;
    const char* first = value.Text.data();
    const char* last = first + value.Text.size();
    if (value.Type != TJsonValue::Kind::Number)
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, n);
    if (error != std::errc() || end != last || n < min || n > max)
        return std::nullopt;
    return n;
}

std::string DescribeJsonValue(const TJsonValue& value)
{
    std::string text;
    switch (value.Type) {
    case TJsonValue::Kind::Object:
        return "an object";
    case TJsonValue::Kind::Array:
        return "an array";
    case TJsonValue::Kind::Null:
        return "null";
    case TJsonValue::Kind::Boolean:
        return value.Flag ? "true" : "false";
    case TJsonValue::Kind::Number:
        text = value.Text;
        break;
    case TJsonValue::Kind::String:
        text = Quoted(value.Text);
        break;
    }
    if (text.size() > FoundTextLimit)
        text = text.substr(0, FoundTextLimit) + "...";
    return text;
}

TJsonValue ReadJsonValue(std::string_view json) { return TJsonReader(json).Read(); }

} // namespace tools
