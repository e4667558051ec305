// `torvexa load`: ServiceTest or a job sent by many callers at once, every
// answer decoded and counted by outcome (RunLoad).
#pragma once

#include "tools/cli/Command.h"

namespace tools {

// Exit status 0 when every call answered "00", 1 when any did not, 2 when
// the run could not be made (or no call ended).
const TCommand& LoadCommand();

} // namespace tools
