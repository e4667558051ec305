// Checks of the XML Schema lexical forms that job files carry as text.
#pragma once

#include <string_view>

namespace tools {

// Whether `text` is an xsd:decimal: an optional sign, digits with at most one
// "." and at least one digit ("12", "-0.50", ".5", "3."). Empty: false.
bool IsXSDecimal(std::string_view text);

// Whether `text` is an xsd:dateTime: "[-]yyyy-mm-ddThh:mm:ss[.fff…][zone]"
// with a real calendar day (leap years counted), hours 00-23 (or 24:00:00
// exactly), and a zone of "Z" or "±hh:mm" up to 14:00. Empty: false.
bool IsXSDateTime(std::string_view text);

} // namespace tools
