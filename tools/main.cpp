// The companion program `torvexa`; see tools/Torvexa.h.
#include "tools/Torvexa.h"
#include "tools/cli/PasswordBlanking.h"
#include "tools/cli/TerminalText.h"

#include "soap/base/Platform.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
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
    // A terminal of another character set than UTF-8 gets its own.
    std::streambuf* const out = std::cout.rdbuf();
    std::streambuf* const err = std::cerr.rdbuf();
    std::optional<tools::TTerminalText> outText, errText;
    if (const std::string charset = tools::TerminalCharset(); !charset.empty()) {
        try {
            if (soap::platform::StandardOutputIsTerminal())
                std::cout.rdbuf(&outText.emplace(*out, charset));
            if (soap::platform::StandardErrorIsTerminal())
                std::cerr.rdbuf(&errText.emplace(*err, charset));
        } catch (const std::runtime_error&) {
            // A character set iconv does not know: the text as it is.
        }
    }
    const tools::TToolEnvironment environment{program.parent_path(), std::cout, std::cerr, {}};
    const int status = tools::RunTorvexa(args, environment);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return status;
}
