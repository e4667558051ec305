// `torvexa mock`: the mock service run from the command line until a signal.
#pragma once

#include "tools/cli/Command.h"

namespace tools {

// Runs the mock with the options given until SIGINT or SIGTERM (or
// TToolEnvironment::WaitForStop): exit status 0 once stopped, 2 with
// "HATA: " and why when it cannot start.
const TCommand& MockCommand();

} // namespace tools
