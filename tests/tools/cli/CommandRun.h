// Commands of `torvexa` run in-process by the tests, with what they print.
#pragma once

#include "soap/base/PrintableText.h"
#include "tools/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tools_test {

// The console lines of servicetest before and after a failed call.
inline constexpr char Opening[] = "Test metodu çağrılıyor.\n";
inline constexpr char Closing[] = "Web servis çağırma işleminde hata oluştu! İŞLEM GERÇEKLEŞTİRİLEMEDİ.\n";

struct ToolRun {
    int ExitStatus;
    std::string Out;
    std::string Err;
};

// Runs `args` (after the program name) through `commandLine` as the program
// does, with `programDir` as the program's folder.
inline ToolRun RunCommands(const tools::TCommandLine& commandLine, const std::vector<std::string>& args,
                           const std::filesystem::path& programDir)
{
    std::ostringstream out, err;
    const tools::TToolEnvironment environment{programDir, out, err, {}};
    const int status = tools::RunCommandLine(commandLine, args, environment);
    return {status, out.str(), err.str()};
}

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, std::optional<std::string> value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// Expects each line of `text` as the console would print it: nothing left
// to escape.
inline void ExpectNothingRaw(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(soap::PrintableText(line), line);
}

} // namespace tools_test
