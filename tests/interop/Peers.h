// Independent SOAP stacks from Debian packages run as torvexa's peers on
// 127.0.0.1: PHP's soap extension (SoapClient, SoapServer in WSDL mode),
// Perl's SOAP::Lite (client, SOAP::Transport::HTTP::Daemon), gSOAP (a
// client and a standalone server made from the mock's WSDL document),
// Apache Axis 1.4 (a client and SimpleAxisServer through the classes
// WSDL2Java makes from that document) and Mono's ASMX stack (the proxy that
// mono's wsdl tool makes from it, and an .asmx service under a host of the
// peer's own). The scripts are in tests/interop/data, the gSOAP, Axis and
// .NET peers in tests/interop/gsoap, tests/interop/axis and
// tests/interop/dotnet.
#pragma once

#include "tests/support/TempDir.h"
#include "tests/tools/ToolProcess.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace interop_test {

enum class TStack { PHP, SOAPLite, GSOAP, Axis, DotNet };

// "PHP", "SOAPLite", "GSOAP", "Axis" or "DotNet" (usable in test names).
const char* StackName(TStack stack);

// Empty when `stack` can be run here; else why not, naming the Debian
// packages that bring it.
std::string MissingStack(TStack stack);

// The "http://127.0.0.1:PORT" in the next line of `process`'s standard error
// that names one (the line a server writes when it listens); empty when the
// process ended or wrote none within 10 seconds.
std::string ListeningAddress(tools_test::ToolProcess& process);

// What a peer client did: its exit status, its answer as one JSON object
// ({"result": what it decoded} or {"fault": {"code": ..., "string": ...}};
// null when it printed none) and the HTTP exchange it traced.
struct TClientRun {
    int ExitStatus = -1;
    nlohmann::json Answer;
    std::string Exchange;
};

// Runs the client script of `stack` against the service address `base`
// with `args` (the case and its data; see the script's usage).
TClientRun RunClient(TStack stack, const std::string& base, const std::vector<std::string>& args);

// How a peer server answers.
struct TServerSetup {
    // The errorDescription of the one error its osImpExpInterface answers.
    std::string Description = "E900 description";
    // Every answer carries a header entry Session that must be understood
    // (PHP and Axis: SOAP::Lite's daemon and gSOAP's server add no header
    // entries of their own).
    bool MandatoryHeader = false;
    // The error is answered in two slots, written once as the target both
    // refer to (gSOAP, Axis and .NET, which write an object held twice that
    // way).
    bool SharedError = false;
    // Every call is answered with a client fault of this faultstring, with
    // a detail (gSOAP, Axis and .NET).
    std::string Fault = {};
    // Answers go with Transfer-Encoding: chunked (gSOAP only).
    bool Chunked = false;
    // How gSOAP lays its XML out (gSOAP only): "canonical", each namespace
    // declared on the elements that use it (exclusive canonical form);
    // "indent", each element on a line of its own; else its usual form.
    std::string XmlMode = {};
};

// A peer server listening on a free port of 127.0.0.1, set up in a folder
// of its own; killed when the object goes.
class TPeerServer {
public:
    // Starts the server of `stack` and waits until it listens; fails the
    // test (Address() empty) when it does not.
    TPeerServer(TStack stack, const TServerSetup& setup);

    // "http://127.0.0.1:PORT": the service address as torvexa takes it.
    const std::string& Address() const { return FAddress; }
    // The calls the server decoded so far, one JSON object each ([] before
    // the first).
    nlohmann::json Calls() const;
    // A path for a file of the test beside the server's own.
    std::filesystem::path File(const char* name) const { return FDir.File(name); }

private:
    support::TempDir FDir;
    std::unique_ptr<tools_test::ToolProcess> FProcess;
    std::string FAddress;
};

// The answer `torvexa mock` gives to tools/examples/job.json, as JSON
// (tests/tools/data/example-response.json).
nlohmann::json ExampleMockAnswer();

} // namespace interop_test
