// `torvexa record`: a recording stand-in between a client and the real
// service, for `torvexa mock --replay` to play back.
#pragma once

#include "tools/cli/Command.h"

namespace tools {

// Listens on --listen, forwards every request to the service at --upstream
// with the transport options of `send` (credentials, proxy, TLS, limits)
// and stores each SOAP exchange in --to (TRecorder) until SIGINT, SIGTERM
// or SIGHUP (or TToolEnvironment::WaitForStop): exit status 0 once
// stopped, 2 with "HATA: " and why when it cannot start.
const TCommand& RecordCommand();

} // namespace tools
