// The reference of `torvexa`, made from its commands' sections and options.
#pragma once

#include "tools/cli/CommandLine.h"

#include <string>

namespace tools {

// The whole reference: a title, every command's usage lines, then the
// sections of every command, each once, in the commands' order, the closing
// sections last.
std::string ReferenceText(const TCommandLine& commandLine);

// The reference of `command`: its usage lines, its own section, the
// options it takes that none of its sections lists, then its other sections.
std::string CommandReferenceText(const TCommandLine& commandLine, const TCommand& command);

} // namespace tools
