// Passwords of the command line kept out of the process listing.
#pragma once

#include "tools/cli/CommandLine.h"

namespace tools {

// Overwrites with '*' the passwords in the program's own arguments `argv`
// (argv[0] the program), so that other users' process listings (ps,
// /proc/PID/cmdline) show them only for the moment before this runs: every
// value of an option whose TSecretValue is not None, in every form the
// command line takes. Arguments after "--" are left alone.
void BlankPasswords(const TCommandLine& commandLine, int argc, char** argv);

} // namespace tools
