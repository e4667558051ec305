#include "tools/cli/PasswordBlanking.h"

#include "soap/base/MaskedURL.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace tools {

namespace {

void Blank(char* value, TSecretValue kind)
{
    if (kind == TSecretValue::UserPassword) {
        // The first ':' of NAME:PASSWORD starts the password (a user name holds none).
        if (char* colon = std::strchr(value, ':'))
            std::memset(colon + 1, '*', std::strlen(colon + 1));
    } else if (kind == TSecretValue::URL) {
        // Where MaskedURL finds the password, so that the listing hides what
        // every message masks.
        const soap::TURLSpan password = soap::URLPasswordSpan(value);
        std::memset(value + password.Offset, '*', password.Length);
    }
}

} // namespace

void BlankPasswords(const TCommandLine& commandLine, int argc, char** argv)
{
    std::vector<const TOption*> secret;
    for (const TCommand* command : commandLine.Commands)
        for (const TOption* option : command->Options)
            if (option->Secret != TSecretValue::None)
                secret.push_back(option);
    // Whatever the command: an option is blanked wherever it stands.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return;
        for (const TOption* option : secret) {
            const std::string_view name = option->Name;
            const bool isShort = option->Short != 0 && arg.size() >= 2 && arg[0] == '-' && arg[1] == option->Short;
            if ((arg == name || (isShort && arg.size() == 2)) && i + 1 < argc) {
                Blank(argv[++i], option->Secret);
                break;
            }
            if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
                Blank(argv[i] + name.size() + 1, option->Secret);
                break;
            }
            if (isShort && arg.size() > 2) {
                Blank(argv[i] + 2, option->Secret);
                break;
            }
        }
    }
}

} // namespace tools
