/*
 * Runs a program as a child whose standard output and standard error arrive through two pipes and
 * are gathered as text. The constructor spawns it, Pump moves whatever the pipes hold into
 * FOutText and FErrText, and ReadErrLine and Wait both call Pump until they have what they need. A
 * descriptor or process id of -1 means closed or gone, which the methods check before they use
 * one. Wait reaps the child, so Pid and Signal are of use before it.
 */
#include "ToolProcess.h"

#include "tests/tools/ToolPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tools_test {

ToolProcess::ToolProcess(const std::vector<std::string>& args) : ToolProcess(ToolProgram().string(), args) {}

ToolProcess::ToolProcess(std::string program, const std::vector<std::string>& args) : FProgram(std::move(program))
{
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the child except for the copies made as 1 and 2. A
    // child holding its own read end would never meet the broken pipe that CloseErr is for.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv{const_cast<char*>(FProgram.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, FProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << FProgram;
        // Signal, Wait and the destructor then leave the process alone.
        FPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the test itself held a write end, read would never report the end of the stream.
    close(out[1]);
    close(err[1]);
    FOut = out[0];
    FErr = err[0];
}

ToolProcess::~ToolProcess()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0)
        close(FOut);
    if (FErr >= 0)
        close(FErr);
}

// Reads what is there from both streams; false when both have ended or
// nothing came in time.
bool ToolProcess::Pump(int timeoutMs)
{
    // poll passes over an entry whose descriptor is -1, so one closed stream does not disturb the
    // other.
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    if (FOut < 0 && FErr < 0)
        return false;
    if (poll(fds, 2, timeoutMs) <= 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char chunk[65536];
        const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n <= 0) {
            close(fds[i].fd);
            (i == 0 ? FOut : FErr) = -1;
        } else {
            (i == 0 ? FOutText : FErrText).append(chunk, static_cast<std::size_t>(n));
        }
    }
    return true;
}

std::string ToolProcess::ReadErrLine()
{
    std::size_t end;
    while ((end = FErrText.find('\n', FErrRead)) == std::string::npos)
        if (!Pump(10000))
            return {};
    std::string line = FErrText.substr(FErrRead, end - FErrRead);
    // The text stays in FErrText and just the offset moves, so Wait still returns the lines
    // already read here.
    FErrRead = end + 1;
    return line;
}

void ToolProcess::Signal(int signal)
{
    if (FPid > 0)
        kill(FPid, signal);
}

void ToolProcess::CloseErr()
{
    if (FErr >= 0)
        close(FErr);
    FErr = -1;
}

ToolResult ToolProcess::Wait()
{
    ToolResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pump's result is ignored because false may just mean 100 quiet milliseconds.
    while ((FOut >= 0 || FErr >= 0) && std::chrono::steady_clock::now() < deadline)
        Pump(100);
    if (FPid > 0) {
        // Both streams end when the program exits.
        if (FOut >= 0 || FErr >= 0) {
            ADD_FAILURE() << FProgram << " did not end in time";
            kill(FPid, SIGKILL);
        }
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = -1;
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.Out = FOutText;
    result.Err = FErrText;
    return result;
}

ToolResult RunTool(const std::vector<std::string>& args)
{
    ToolProcess process(args);
    return process.Wait();
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    ToolProcess process(program, args);
    return process.Wait();
}

} // namespace tools_test
