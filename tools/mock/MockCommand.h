// `torvexa mock`: the mock service run from the command line until a signal.
#pragma once

#include "tools/cli/Command.h"

#include <functional>
#include <string>
#include <string_view>

namespace tools {

// Runs the mock with the options given until SIGINT, SIGTERM or SIGHUP (or
// TToolEnvironment::WaitForStop): exit status 0 once stopped, 2 with
// "HATA: " and why when it cannot start.
const TCommand& MockCommand();

// --listen HOST:PORT: where a server listens.
extern const TOption ListenOption;

// --listen's value: "127.0.0.1:8080", "[::1]:8080", "localhost:0", ":8080"
// (every interface) into `host` and `port`; throws EUsage for anything else.
void ParseListen(const std::string& text, std::string& host, std::string& port);

// Runs a server of command `name` until SIGINT, SIGTERM or SIGHUP (or
// TToolEnvironment::WaitForStop): `start` starts it and says where it
// listens, printed as "torvexa NAME: " and that line; `stop` stops it.
// Exit status 0 once stopped; 2 with "HATA: " and why when `start` throws.
int ServeUntilStopped(std::string_view name, const std::function<std::string()>& start,
                      const std::function<void()>& stop, const TToolEnvironment& environment);

} // namespace tools
