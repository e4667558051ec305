// The built `torvexa` program run as a child process by the tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tools_test {

struct ToolResult {
    int ExitStatus = -1; // -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

// Runs `torvexa` with `args` to its end (standard input empty).
ToolResult RunTool(const std::vector<std::string>& args);

// Runs `program` (a path, or a name looked up in PATH) with `args` to its
// end (standard input empty).
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A `torvexa` process (or another program's) that runs on while the test
// works with it.
class ToolProcess {
public:
    // Starts `torvexa` with `args`; fails the test when it cannot.
    explicit ToolProcess(const std::vector<std::string>& args);
    // Starts `program` (a path, or a name looked up in PATH) with `args`;
    // fails the test when it cannot.
    ToolProcess(std::string program, const std::vector<std::string>& args);
    // Kills the process when it still runs.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // The next line of standard error (without its line end); "" when the
    // stream ended or nothing came within 10 seconds.
    std::string ReadErrLine();
    // The process id.
    int Pid() const { return FPid; }
    // Sends `signal` to the process.
    void Signal(int signal);
    // Stops reading standard error, as a reader that has seen enough does
    // (`| grep -m1`): the program's next write to it meets a broken pipe.
    void CloseErr();
    // Waits for the end (10 seconds at most, then kills) and collects the
    // rest of both streams.
    ToolResult Wait();

private:
    std::string FProgram;
    int FPid = -1;
    int FOut = -1;
    int FErr = -1;
    std::string FOutText;
    std::string FErrText;
    std::size_t FErrRead = 0;
    bool Pump(int timeoutMs);
};

} // namespace tools_test
