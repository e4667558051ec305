// The command line of the companion program `torvexa`: servicetest, send,
// request, wsdl-check and mock (see UsageText).
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace tools {

struct TToolEnvironment {
    // The program's directory, where TorvexaTest.ini is looked for first
    // (client::SettingsFile).
    std::filesystem::path ProgramDir;
    std::ostream& Out;
    std::ostream& Err;
    // What `mock` waits for before it stops; empty: SIGINT or SIGTERM.
    std::function<void()> WaitForStop;
};

// The text of `torvexa --help`.
const std::string& UsageText();

// Runs the command in `args` (the arguments after the program name) and
// returns the exit status: servicetest 0 for code "00", 1 for another code,
// 2 when the call failed; send and request 0, or 2 with "HATA: " and the
// message on Err; mock 0 after it was stopped, 2 when it could not start;
// 2 for a command line that cannot be understood.
int RunTorvexa(std::span<const std::string> args, const TToolEnvironment& environment);

} // namespace tools
