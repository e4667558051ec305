// The JSON text of a job file read into a tree of values that keeps numbers
// as written, refusing what a job cannot pass on unchanged: a key given twice
// in one object, a string with a character XML 1.0 cannot carry, nesting
// deeper than 64 levels, a number beyond a double's range.
#pragma once

#include "soap/base/Exceptions.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// JSON text that cannot be read: a syntax error (with its line and column)
// or a refused value (with its $.path).
class EJsonValueError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// A JSON value as read.
struct TJsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Flag = false;       // Boolean
    std::string Text;        // Number: as written ("1.50e3"); String: the decoded UTF-8 text
    std::vector<TJsonValue> Items;                          // Array
    std::vector<std::pair<std::string, TJsonValue>> Members; // Object, in document order

    // Declared, so that clang does not ask whether the type, still
    // incomplete here, is default constructible through its members.
    TJsonValue() = default;
};

// The value of `json`. Throws EJsonValueError "invalid JSON at line L,
// column C: ..." for a syntax error (empty text included), and "$.path:
// ..." for a key given twice in one object, a string holding a control
// character other than tab, line feed and carriage return (or U+FFFE,
// U+FFFF), nesting deeper than 64 levels, or a number beyond a double's range.
TJsonValue ReadJsonValue(std::string_view json);

// The path of member `key` of the value at `path`: "$.invoice", or
// "$[\"job order\"]" for a key that is no identifier.
std::string JsonMemberPath(const std::string& path, const std::string& key);

// `text` as a JSON string: quoted, escaped as soap::JsonStringLiteral does.
std::string JsonQuoted(const std::string& text);

// `value` as JSON text indented by two blanks per level, with no line end
// after it; every key and string is written by soap::JsonStringLiteral, so
// that no character that could act on a terminal is written raw.
std::string JsonText(const nlohmann::ordered_json& value);

// The whole number `value` holds when it is a JSON number written as one
// (no fraction, no exponent) from `min` to `max`; nothing otherwise.
std::optional<long long> JsonWholeNumber(const TJsonValue& value, long long min, long long max);

// How a value is named after "found" in an error: strings (quoted) and
// numbers as written, cut after 60 characters, the rest by kind ("an
// object", "an array", "null", "true").
std::string DescribeJsonValue(const TJsonValue& value);

} // namespace tools
