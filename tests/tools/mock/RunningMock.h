// The mock service run inside a test: listening on 127.0.0.1 on a free port,
// with its log lines kept for the test.
#pragma once

#include "tools/mock/MockServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tools_test {

class RunningMock {
public:
    // Starts a mock with `mock` on 127.0.0.1, plain or with `certFile` and
    // `keyFile`. Adds 127.0.0.1 and localhost to no_proxy first, so that a
    // proxy configured on the machine never stands between client and mock.
    explicit RunningMock(tools::TMockOptions mock = {}, std::string certFile = {}, std::string keyFile = {});
    // Starts a mock with `options` as given (host, limits, ...); the port is
    // always a free one.
    explicit RunningMock(tools::TMockServerOptions options);
    ~RunningMock();

    // "http://127.0.0.1:<port>" (https with a certificate): the service
    // address as the window takes it.
    std::string Address() const { return FServer->BaseAddress(); }
    std::uint16_t Port() const { return FServer->Port(); }
    // Stops the mock (ends delays and connections).
    void Stop() { FServer->Stop(); }
    // The log lines written so far.
    std::vector<std::string> Log() const;

private:
    mutable std::mutex FLock;
    std::vector<std::string> FLog;
    std::unique_ptr<tools::TMockServer> FServer;
};

} // namespace tools_test
