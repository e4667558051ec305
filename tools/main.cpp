// The companion program `torvexa`; see tools/CommandLine.h.
#include "tools/CommandLine.h"

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Blanks the password of USER:PASSWORD in the process's own argument memory
// once the arguments were copied, so that other users' process listings
// (ps, /proc/PID/cmdline) show it only for the moment before this runs.
void HidePasswords(int argc, char** argv)
{
    // The first ':' of "--user=NAME:PASSWORD", "-uNAME:PASSWORD" or the
    // value after the option starts the password (a user name holds none).
    const auto blank = [](char* text) {
        if (char* colon = std::strchr(text, ':'))
            std::memset(colon + 1, '*', std::strlen(colon + 1));
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return;
        if ((arg == "-u" || arg == "--user" || arg == "--proxy-user") && i + 1 < argc)
            blank(argv[++i]);
        else if (arg.starts_with("--user=") || arg.starts_with("--proxy-user=") || (arg.starts_with("-u") && !arg.starts_with("--")))
            blank(argv[i]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    HidePasswords(argc, argv);
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        program = std::filesystem::absolute(argv[0]);
    const tools::TToolEnvironment environment{program.parent_path(), std::cout, std::cerr, {}};
    return tools::RunTorvexa(args, environment);
}
