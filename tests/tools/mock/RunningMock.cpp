/*
 * Runs a tools::TMockServer for the life of the object: the first constructor only fills in
 * options for the second, which starts the server, and the log callback and Log() share FLog under
 * FLock.
 */
#include "tests/tools/mock/RunningMock.h"

#include "tests/support/LoopbackProxy.h"

namespace tools_test {

RunningMock::RunningMock(tools::TMockOptions mock, std::string certFile, std::string keyFile)
    : RunningMock([&] {
          tools::TMockServerOptions options;
          options.Host = "127.0.0.1";
          options.TLSCertFile = std::move(certFile);
          options.TLSKeyFile = std::move(keyFile);
          options.Mock = std::move(mock);
          return options;
      }())
{
}

RunningMock::RunningMock(tools::TMockServerOptions options)
{
    support::ExemptLoopbackFromProxies();
    // Port 0 makes the system choose a free port, replacing whatever the caller set.
    options.Port = "0";
    FServer = std::make_unique<tools::TMockServer>(options, [this](const std::string& line) {
        std::lock_guard lock(FLock);
        FLog.push_back(line);
    });
    FServer->Start();
}

RunningMock::~RunningMock() { FServer->Stop(); }

std::vector<std::string> RunningMock::Log() const
{
    std::lock_guard lock(FLock);
    return FLog;
}

} // namespace tools_test
