// What the bash completion of `torvexa` offers, made from its commands and
// options at build time (packaging/torvexa.bash-completion is the template).
#pragma once

#include "tools/cli/CommandLine.h"

#include <string>

namespace tools {

// The word lists of the bash completion, one per line, words separated by
// one space: "commands NAME..." (help among them), "top-options FORM..."
// (before a command), "options COMMAND FORM...", "operands
// COMMAND WORD...", "operand-files COMMAND EXTENSION...", "value OPTION
// [EXTENSION...]" for every form of an option that takes a value ("*": any
// file; none: a value the user types).
std::string CompletionWords(const TCommandLine& commandLine);

} // namespace tools
