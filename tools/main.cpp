// The companion program `torvexa`; see tools/Torvexa.h.
#include "tools/Torvexa.h"
#include "tools/cli/PasswordBlanking.h"

#include "soap/base/Platform.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    soap::platform::HoldClosedStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    tools::BlankPasswords(tools::TorvexaCommandLine(), argc, argv);
    std::filesystem::path program = soap::platform::ExecutablePath();
    if (program.empty())
        program = std::filesystem::absolute(argv[0]);
    const tools::TToolEnvironment environment{program.parent_path(), std::cout, std::cerr, {}};
    return tools::RunTorvexa(args, environment);
}
