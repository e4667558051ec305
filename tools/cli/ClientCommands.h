// The client commands of `torvexa`: servicetest, send, request and
// wsdl-check, and the command line they make on their own.
#pragma once

#include "tools/cli/CommandLine.h"

#include <string_view>
#include <vector>

namespace tools {

// Runs the window's "Servis Test" command: exit status 0 for code "00", 1
// for another code, 2 when the call failed.
const TCommand& ServiceTestCommand();
// Sends the job of a JSON file and prints the answer as JSON: exit status 0,
// or 2 with "HATA: " and the message.
const TCommand& SendCommand();
// Prints the request document for ServiceTest or a job file: exit status 0,
// or 2 for a bad job file.
const TCommand& RequestCommand();
// Compares a WSDL document with the binding (RunWSDLCheck).
const TCommand& WSDLCheckCommand();

// The address and transport options of servicetest and send, and `more`.
std::vector<const TOption*> ServiceCommandOptions(std::vector<const TOption*> more = {});
// The position of ITorvexa's operation `name` in its method table; throws
// std::logic_error for a name it does not have.
int ITorvexaMethodIndex(std::string_view name);
// "The job file": the reference's section on JOB.json.
const THelpSection& JobFileSection();

// The four client commands, in the reference's order.
TCommandLine ClientCommandLine();

} // namespace tools
