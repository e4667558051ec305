// TMockServer: the mock service (TMockService) listening on its address,
// plain HTTP or HTTPS.
#pragma once

#include "tools/mock/HTTPServer.h"
#include "tools/mock/MockService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tools {

struct TMockServerOptions {
    std::string Host = "127.0.0.1"; // "0.0.0.0" or "::" listen on every interface
    std::string Port = "8080";      // "0": any free port
    std::string TLSCertFile;        // both set: HTTPS
    std::string TLSKeyFile;
    TMockOptions Mock;
    THTTPServerLimits Limits;       // sizes, deadlines and the connection cap
    std::size_t Threads = 0;        // serving threads, and workers for the larger requests; 0: as many as suit the machine
};

class TMockServer {
public:
    // Prepares the mock; nothing listens yet. `log` receives one line per
    // request (may be empty).
    TMockServer(TMockServerOptions options, THTTPLog log);
    // Stops the mock when it still runs.
    ~TMockServer();
    TMockServer(const TMockServer&) = delete;
    TMockServer& operator=(const TMockServer&) = delete;

    // Starts listening; throws EServerError when the address cannot be
    // bound or the certificate or key cannot be loaded. Raises the process's
    // soft limit of open files towards the hard one, so that the connection
    // cap, not the limit, decides how many clients are served.
    void Start();
    // Ends delays, stops listening and ends every connection. Does nothing
    // when not running. A stopped mock is not started again.
    void Stop();
    // The bound port; 0 before Start.
    std::uint16_t Port() const;
    // The service address to give a client (the text the window's address
    // field takes): "http://127.0.0.1:8080", "https://[::1]:8443"; a wildcard
    // host gives "localhost".
    std::string BaseAddress() const;

private:
    TMockServerOptions FOptions;
    TMockService FService;
    THTTPServer FServer;
};

} // namespace tools
