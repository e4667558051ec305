/*
 * Collects the program's commands into one command line and runs given arguments against it in the
 * given environment.
 */
#include "tools/Torvexa.h"

#include "tools/cli/ClientCommands.h"
#include "tools/load/LoadCommand.h"
#include "tools/mock/MockCommand.h"
#include "tools/mock/RecordCommand.h"

namespace tools {

const TCommandLine& TorvexaCommandLine()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const TCommandLine commandLine{
        {&ServiceTestCommand(), &SendCommand(), &RequestCommand(), &WSDLCheckCommand(), &LoadCommand(), &MockCommand(),
         &RecordCommand()}};
    return commandLine;
}

int RunTorvexa(std::span<const std::string> args, const TToolEnvironment& environment)
{
    return RunCommandLine(TorvexaCommandLine(), args, environment);
}

} // namespace tools
