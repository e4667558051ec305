// Server text made safe to print on a terminal, in a log or in the window's
// console, and to write into JSON output.
//
// A service controls the texts of its faults, the bodies shown in status
// errors and traces and the source lines shown with parse errors. Printed
// raw, an escape sequence in them could drive the terminal, and a line break
// could forge a line of the program's own output. Exceptions keep the raw
// text; it is escaped where it is printed. One table decides what is
// escaped; the console and JSON only spell the escapes differently.
#pragma once

#include "soap/base/Exceptions.h"

#include <cstddef>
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

// How much of a message is printed: a fault text can be as long as an
// answer may be, and a line of megabytes helps no reader (and stalls the
// window's console). The rest is cut, and the cut says so: " ... [cut at
// the limit of 65536 bytes: the message is N bytes]".
inline constexpr std::size_t MaxPrintedMessageBytes = 65536;

// The message of `error` made printable as above, as one line: for a
// terminal or a log, where a line break in it, the program's own ones in a
// parse error included, would let the service's text stand on a line of
// its own. Cut after MaxPrintedMessageBytes (at a character's end).
std::string PrintableMessage(const Exception& error);

// The message of `error` made printable for the window's console, whose
// lines may span several: the line breaks that an EDOMParseError puts
// between its reason, its line number and its source line are the
// program's own, and stay line breaks; everything else, and the cut, as
// above.
std::string ConsoleMessage(const Exception& error);

// `text` as a quoted JSON string, escaped by the same table: '"' and '\' as
// "\"" and "\\"; TAB, LF and CR as "\t", "\n", "\r"; every other character
// PrintableText escapes as "\u0085", "\u009b", "\u2028", "\u202e", "\u007f"
// and the like. JSON can carry no byte that is no UTF-8: such a byte becomes
// the text PrintableText shows for it ("\xff", written "\\xff" in JSON).
// Empty text gives "\"\"".
std::string JsonStringLiteral(std::string_view text);

// The console's escapes, as PrintableText spells them: a byte (a control,
// or one that is no UTF-8) as "\x1b" or "\xff"; a character as "\u0085",
// or "\U0001f4a9" beyond U+FFFF. Appended to `out`.
void AppendByteEscape(std::string& out, unsigned char byte);
void AppendCharacterEscape(std::string& out, char32_t codePoint);

// How many bytes at the end of `text` start a UTF-8 sequence that the text
// cuts short (0 to 3): bytes that further text could complete. 0 when the
// text ends on a whole sequence or on bytes that no text could complete.
std::size_t CutUtf8Tail(std::string_view text);

} // namespace soap
