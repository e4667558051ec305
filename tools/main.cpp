// The companion program `torvexa`; see tools/CommandLine.h.
#include "tools/CommandLine.h"

#include "soap/base/MaskedURL.h"
#include "soap/base/Platform.h"

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Blanks the passwords of the command line in the process's own argument
// memory once the arguments were copied, so that other users' process
// listings (ps, /proc/PID/cmdline) show them only for the moment before
// this runs: USER:PASSWORD of --user and --proxy-user, and the password of
// the URLs of --address, --wsdl and --proxy, each in every form the
// command line takes ("--name VALUE", "--name=VALUE", "-n VALUE", "-nVALUE").
void HidePasswords(int argc, char** argv)
{
    // The first ':' of NAME:PASSWORD starts the password (a user name holds none).
    const auto blankUser = [](char* text) {
        if (char* colon = std::strchr(text, ':'))
            std::memset(colon + 1, '*', std::strlen(colon + 1));
    };
    // Where MaskedURL finds the password, so that the listing hides what
    // every message masks.
    const auto blankURL = [](char* text) {
        const soap::TURLSpan password = soap::URLPasswordSpan(text);
        std::memset(text + password.Offset, '*', password.Length);
    };
    struct TSecretOption {
        std::string_view Long;
        char Short;
        void (*Blank)(char*);
    };
    const TSecretOption options[] = {
        {"--user", 'u', +blankUser},    {"--proxy-user", 0, +blankUser}, {"--address", 0, +blankURL},
        {"--wsdl", 0, +blankURL},       {"--proxy", 'x', +blankURL},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return;
        for (const TSecretOption& option : options) {
            const bool isShort = option.Short != 0 && arg.size() >= 2 && arg[0] == '-' && arg[1] == option.Short;
            if ((arg == option.Long || (isShort && arg.size() == 2)) && i + 1 < argc) {
                option.Blank(argv[++i]);
                break;
            }
            if (arg.starts_with(option.Long) && arg.size() > option.Long.size() && arg[option.Long.size()] == '=') {
                option.Blank(argv[i] + option.Long.size() + 1);
                break;
            }
            if (isShort && arg.size() > 2) {
                option.Blank(argv[i] + 2);
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    HidePasswords(argc, argv);
    std::filesystem::path program = soap::platform::ExecutablePath();
    if (program.empty())
        program = std::filesystem::absolute(argv[0]);
    const tools::TToolEnvironment environment{program.parent_path(), std::cout, std::cerr, {}};
    return tools::RunTorvexa(args, environment);
}
