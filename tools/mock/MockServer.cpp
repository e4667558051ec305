/*
 * Joins the mock service to the HTTP server that feeds it requests. The constructor relies on the
 * member order in the class: FOptions comes first because the service and the server are built
 * from it, and FService precedes the FServer that is given it.
 */
#include "tools/mock/MockServer.h"

#include "soap/base/Platform.h"

namespace tools {

namespace {

std::string Scheme(const TMockServerOptions& options)
{
    // One file is enough to give "https"; only with both empty is it plain HTTP.
    return options.TLSCertFile.empty() && options.TLSKeyFile.empty() ? "http" : "https";
}

THTTPServerOptions ServerOptions(const TMockServerOptions& options)
{
    THTTPServerOptions server;
    server.Host = options.Host;
    server.Port = options.Port;
    server.TLSCertFile = options.TLSCertFile;
    server.TLSKeyFile = options.TLSKeyFile;
    server.Limits = options.Limits;
    server.Threads = options.Threads;
    return server;
}

} // namespace

TMockServer::TMockServer(TMockServerOptions options, THTTPLog log)
    : FOptions(std::move(options)),
      FService(FOptions.Mock, Scheme(FOptions), FOptions.Host),
      FServer(ServerOptions(FOptions), FService, std::move(log))
{
}

TMockServer::~TMockServer() { Stop(); }

void TMockServer::Start()
{
    // Room for every connection and some files besides.
    soap::platform::RaiseOpenFileLimit(FOptions.Limits.MaxConnections + 256);
    FServer.Start();
    // The bound port is known only now, and the WSDL document's SOAP address needs it.
    FService.SetPort(FServer.Port());
}

void TMockServer::Stop() { FServer.Stop(); }

std::uint16_t TMockServer::Port() const { return FServer.Port(); }

std::string TMockServer::BaseAddress() const
{
    std::string host = FOptions.Host;
    // A wildcard address is for binding, not for connecting, so the client is given a name that
    // works on this machine.
    if (host.empty() || host == "0.0.0.0" || host == "::")
        host = "localhost";
    else if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return Scheme(FOptions) + "://" + host + ":" + std::to_string(Port());
}

} // namespace tools
