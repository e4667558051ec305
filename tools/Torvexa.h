// The command line of the companion program `torvexa`: the client commands
// (tools/cli) and the mock (tools/mock) together.
#pragma once

#include "tools/cli/CommandLine.h"

#include <span>
#include <string>

namespace tools {

// servicetest, send, request, wsdl-check, load, mock and record, in the reference's order.
const TCommandLine& TorvexaCommandLine();

// Runs the command in `args` (the arguments after the program name) on
// TorvexaCommandLine and returns the exit status (RunCommandLine):
// servicetest 0 for code "00", 1 for another code, 2 when the call failed;
// send and request 0, or 2 with "HATA: " and the message on Err; wsdl-check
// 0, 1 when the document drifts, 2 when it cannot be read; load 0 when every
// call answered "00", 1 when any did not, 2 when the run could not be made;
// mock and record 0 after they were stopped, 2 when they could not start; 2
// for a command line that cannot be understood.
int RunTorvexa(std::span<const std::string> args, const TToolEnvironment& environment);

} // namespace tools
