// The command line of `torvexa`, made of its commands (TCommand): parsing
// and dispatch.
#pragma once

#include "tools/cli/Command.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct TCommandLine {
    std::vector<const TCommand*> Commands; // in the order of the reference
};

// The option every command takes: "--help" or "-h" prints the command's part
// of the reference; before any command, the whole reference.
extern const TOption HelpOption;
// The command that prints the reference: all of it, or with a command's name
// that command's part.
inline constexpr std::string_view HelpCommand = "help";

// Runs the command in `args` (the arguments after the program name) and
// returns its exit status. "--help", "-h" or "help" print the whole
// reference, "help COMMAND" and "COMMAND --help" the command's part, all
// with status 0. A command line that cannot be understood gives status 2
// with "torvexa: " and why on Err; any other failure status 2 with "HATA: "
// and the message. "--completion-words", for the build, prints
// CompletionWords.
int RunCommandLine(const TCommandLine& commandLine, std::span<const std::string> args,
                   const TToolEnvironment& environment);

// Splits the arguments of `command`: "--name VALUE", "--name=VALUE",
// "-n VALUE" or "-nVALUE" for the options it takes that take a value (once
// each), "--name" or "-n" for those that take none, everything else an
// operand; "--" ends the options. Throws EUsage for an option it does not
// take, a value missing or given to a flag, an option given twice.
TArguments SplitArguments(std::span<const std::string> args, const TCommand& command);

} // namespace tools
