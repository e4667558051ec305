// Server text made safe to print on a terminal or in the window's console.
//
// A service controls the texts of its faults, the bodies shown in status
// errors and the source lines shown with parse errors. Printed raw, an
// escape sequence in them could drive the terminal, and a line break could
// forge a line of the program's own output. Exceptions keep the raw text;
// it is escaped where it is printed.
#pragma once

#include "soap/Exceptions.h"

#include <string>
#include <string_view>

namespace soap {

// `text` with what could act on a terminal shown as escapes: TAB, LF and CR
// as "\t", "\n", "\r"; other C0 controls and DEL as "\x1b" and the like; C1
// controls, the line and paragraph separators and the bidirectional
// controls as "\u009b" and the like; each byte that is no well-formed UTF-8
// as "\xff" and the like. Everything else, Turkish letters included, stays
// as it is. Empty text gives "".
std::string PrintableText(std::string_view text);

// The message of `error` made printable as above. The line breaks that an
// EDOMParseError puts between its reason, its line number and its source
// line are the program's own, and stay line breaks.
std::string PrintableMessage(const Exception& error);

} // namespace soap
