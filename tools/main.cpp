// The companion program `torvexa`; see tools/Torvexa.h.
#include "tools/Torvexa.h"
#include "tools/cli/PasswordBlanking.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    tools::BlankPasswords(tools::TorvexaCommandLine(), argc, argv);
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        program = std::filesystem::absolute(argv[0]);
    const tools::TToolEnvironment environment{program.parent_path(), std::cout, std::cerr, {}};
    return tools::RunTorvexa(args, environment);
}
