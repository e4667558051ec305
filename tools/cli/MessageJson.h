// The JSON form of message objects (job files and printed responses): keys
// are the element names on the wire, nesting follows the message tree, and
// every reading and writing goes through the classes' field tables.
//
//   texts        JSON strings; control characters other than tab, line feed
//                and carriage return are refused (XML 1.0 cannot carry them)
//   Integer      JSON integers within 32 bits
//   Boolean      true / false
//   TXSDecimal   a string holding an xsd:decimal, kept digit for digit (a
//                JSON number is also read digit for digit, as written; an
//                exponent moves the decimal point)
//   TXSDateTime  a string holding an xsd:dateTime, kept as written
//   objects      JSON objects, null for no object
//   arrays       JSON arrays of objects, null for an empty slot
#pragma once

#include "soap/base/Exceptions.h"
#include "soap/base/LocalFile.h"
#include "soap/remotable/Remotable.h"
#include "soap/remotable/TypeInfo.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tools {

struct TJsonValue;

// A job file that cannot be read: invalid JSON (with its line and column), or
// a value that does not fit its field (with the JSON path, what was expected
// and what was found).
class EJobFileError : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// A new object of class `type` filled from the JSON text; keys missing in the
// text leave their fields at the values of a new object. Throws
// EJobFileError for invalid JSON, a key given twice in one object, a string
// with a character XML 1.0 cannot carry, nesting deeper than 64 levels, a
// number beyond a double's range, a root that is not an object, an unknown
// key, a value of the wrong kind, an integer outside 32 bits, or a malformed
// decimal or date-time; every error but a syntax error names its $.path.
std::unique_ptr<soap::TRemotable> ReadMessageJson(std::string_view json, const soap::TTypeInfo& type);

// The first value of `object` (a message decoded from XML, where decimals
// and date-times are texts as written) that a job file could not hold, as
// ReadMessageJson names it ("$.invoice[0].totAmount: expected an xsd:decimal
// such as "1234.50", found "abc""); "" when every one fits.
std::string MalformedJobValue(const soap::TRemotable& object);

// ReadMessageJson on a value already read, found at `path` ("$[2].then.result"),
// which its errors name.
std::unique_ptr<soap::TRemotable> ReadMessageJsonValue(TJsonValue value, const soap::TTypeInfo& type,
                                                       const std::string& path);

// ReadMessageJson on the contents of `file`; errors name the file first. A
// file that cannot be read throws EJobFileError with the system's reason;
// anything but a regular file (a FIFO, a device) is refused before a byte
// is read, naming what it is; a
// file larger than `limit` bytes throws EJobFileError naming the limit,
// having read no more than one byte past it.
std::unique_ptr<soap::TRemotable> ReadMessageJsonFile(const std::filesystem::path& file, const soap::TTypeInfo& type,
                                                      std::size_t limit = soap::LocalFileLimit);

// The JSON text of `object` with every field (indented by two blanks, UTF-8,
// no trailing line end); "null" when `object` is null.
std::string WriteMessageJson(const soap::TRemotable* object);
// The same text handed to `write` in pieces of about 64 KiB, each ending
// between two values (after an item of an array), so that the text of a
// large answer is never held whole.
void WriteMessageJson(const soap::TRemotable* object, const std::function<void(std::string_view)>& write);

} // namespace tools
