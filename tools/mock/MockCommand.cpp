#include "tools/mock/MockCommand.h"

#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "tools/mock/HTTPServer.h"
#include "tools/mock/MockServer.h"

#include <optional>
#include <ostream>

namespace tools {

namespace {

// Upper bound that ServerOptions sets for --threads. The option's help names the range in words,
// so the two have to change together.
constexpr long long MaxServingThreads = 256;

} // namespace

// Stands outside the unnamed namespaces because the header declares it extern for other commands.
// The default in the help repeats the one in TMockServerOptions.
const TOption ListenOption{
    .Name = "--listen",
    .Value = "HOST:PORT",
    .Help = "where to listen (default 127.0.0.1:8080; [::1]:8080\n"
            "for IPv6; port 0 takes any free port)",
};
namespace {

constexpr TOption Code{
    .Name = "--code",
    .Value = "CODE",
    .Help = "the ServiceTest answer (default 00)",
};
constexpr TOption Fault{
    .Name = "--fault",
    .Value = "TEXT",
    .Help = "answer every SOAP request with a SOAP fault whose\n"
            "faultstring is TEXT",
};
constexpr TOption Status{
    .Name = "--status",
    .Value = "N",
    .Help = "answer every SOAP request with HTTP status N\n"
            "(200-599) and a short HTML page",
};
constexpr TOption DelayMs{
    .Name = "--delay-ms",
    .Value = "N",
    .Help = "wait N milliseconds before every SOAP answer",
};
constexpr TOption Scenario{
    .Name = "--scenario",
    .Value = "FILE",
    .Help = "answer by the rules of this JSON file first (see\n"
            "\"Testing your own client\" in the README); the\n"
            "options above answer what no rule takes",
    .Files = "json",
};
constexpr TOption Journal{
    .Name = "--journal",
    .Value = "FILE",
    .Help = "append one JSON line per request to FILE: its\n"
            "operation, its job as a job file holds it, the rule\n"
            "that answered, status and time",
    .Files = "*",
};
constexpr TOption Replay{
    .Name = "--replay",
    .Value = "DIR",
    .Help = "answer with the exchanges `torvexa record` stored in\n"
            "DIR: the answer whose request holds the same job",
};
constexpr TOption TLSCert{
    .Name = "--tls-cert",
    .Value = "FILE",
    .Help = "serve HTTPS with this PEM certificate (chain) ...",
    .Files = "pem crt",
};
constexpr TOption TLSKey{
    .Name = "--tls-key",
    .Value = "FILE",
    .Help = "... and this PEM private key",
    .Files = "pem key",
};
// The help below names these three numbers.
static_assert(AnsweredAtOnceBytes == 256 * 1024 && MaxDefaultServingThreads == 4 && MaxServingThreads == 256);
constexpr TOption Threads{
    .Name = "--threads",
    .Value = "N",
    .Help = "serve the connections with N threads, which answer\n"
            "requests up to 256 KiB, and answer larger ones with N\n"
            "more (1-256; default: one per CPU, at most 4 serving)",
};

// The pointers stay valid for the whole run because the options are namespace-scope constants. A
// new option needs an entry here, for the help and the command, and a lookup in ServerOptions,
// without which its value has no effect.
const std::vector<const TOption*>& MockOptions()
{
    static const std::vector<const TOption*> options{&ListenOption, &Code,    &Fault,   &Status,  &DelayMs,
                                                     &Scenario, &Journal, &Replay,  &TLSCert, &TLSKey,
                                                     &Threads};
    return options;
}

const THelpSection& MockSection()
{
    static const THelpSection section{
        .Heading = "mock",
        .Text = "  Runs the bundled mock service until SIGINT, SIGTERM or SIGHUP (exit\n"
                "  status 0; 2 when it cannot start). It answers POST /soap/ITorvexa in the service's\n"
                "  SOAP 1.1 RPC/encoded form and serves the WSDL document at\n"
                "  GET /wsdl/ITorvexa (naming the mock's own SOAP address). One log line per\n"
                "  request goes to standard error. Request bodies come with Content-Length or\n"
                "  chunked. A client has 10 s to send a request head and 5 min for a body,\n"
                "  in which it may pause 30 s; one that does not is closed. Beyond 10000\n"
                "  open connections a new one takes the place of the kept one idle the\n"
                "  longest, or gets status 503 when none is idle; so does a request whose\n"
                "  body would make those held at once pass 256 MiB.\n",
        .Options = MockOptions(),
        .Column = 24,
        .After = "  osImpExpInterface answers the job's webServiceReqId, result \"00\", and one\n"
                 "  error per invoice without invoiceNo and per invoice line with lineNo 0:\n"
                 "    E101  Fatura numarası (invoiceNo) boş: invoice[i]\n"
                 "    E102  Fatura kalemi numarası (lineNo) 0: invoice[i].invoiceLine[j]\n"
                 "  (i and j count from 0). A request the mock cannot read gets a SOAP fault\n"
                 "  (faultcode SOAP-ENV:Client) saying why.\n",
    };
    return section;
}

} // namespace

void ParseListen(const std::string& text, std::string& host, std::string& port)
{
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8080"
    // splits into "[::1]" and "8080".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw EUsage("--listen needs HOST:PORT, not \"" + text + "\"");
    std::string hostPart = text.substr(0, colon);
    // The size is tested first because front() and back() need a non-empty string, and ":8080"
    // leaves the host empty. "[::1]" becomes "::1", the bare form that BaseAddress and SOAPAddress
    // put back into brackets. Without brackets "::1:8080" is refused, because its last group could
    // be meant as a port or as part of the address.
    if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']')
        hostPart = hostPart.substr(1, hostPart.size() - 2);
    else if (hostPart.find(':') != std::string::npos)
        throw EUsage("--listen needs an IPv6 address in brackets: [" + hostPart + "]:PORT");
    host = std::move(hostPart);
    // Port 0 is within the range and asks for any free port. The checked number is turned back
    // into text because the server options hold the port as a string.
    port = std::to_string(Number(text.substr(colon + 1), "--listen PORT", 0, 65535));
}

int ServeUntilStopped(std::string_view name, const std::function<std::string()>& start,
                      const std::function<void()>& stop, const TToolEnvironment& environment)
{
    // Stop requests are taken by Wait below; the server's threads, started
    // afterwards, hold them back too, so none of them is interrupted by one.
    // A log reader that is gone ends no server: the log lines are lost,
    // the clients are still served.
    soap::platform::IgnoreBrokenPipes();
    const bool bySignal = !environment.WaitForStop;
    std::optional<soap::platform::TStopRequests> stopSignals;
    if (bySignal)
        stopSignals.emplace();
    std::string listening;
    try {
        listening = start();
    } catch (const soap::Exception& e) {
        stopSignals.reset();
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
    environment.Err << "torvexa " << name << ": " << listening << '\n' << std::flush;
    if (bySignal)
        stopSignals->Wait();
    else
        environment.WaitForStop();
    stop();
    stopSignals.reset();
    environment.Err << "torvexa " << name << ": stopped\n" << std::flush;
    return 0;
}

namespace {

TMockServerOptions ServerOptions(const TArguments& arguments)
{
    if (!arguments.Operands.empty())
        throw EUsage("mock takes no argument \"" + arguments.Operands.front() + "\"");
    TMockServerOptions options;
    if (const std::string* listen = arguments.Option(ListenOption.Name))
        ParseListen(*listen, options.Host, options.Port);
    if (const std::string* code = arguments.Option(Code.Name))
        options.Mock.Code = *code;
    if (const std::string* fault = arguments.Option(Fault.Name))
        options.Mock.Fault = *fault;
    if (const std::string* status = arguments.Option(Status.Name))
        options.Mock.Status = static_cast<int>(Number(*status, Status.Name, 200, 599));
    if (const std::string* delay = arguments.Option(DelayMs.Name))
        options.Mock.Delay = std::chrono::milliseconds(Number(*delay, DelayMs.Name, 0, 3600000));
    if (const std::string* scenario = arguments.Option(Scenario.Name))
        options.Mock.Scenario = TScenario::Read(*scenario);
    if (const std::string* journal = arguments.Option(Journal.Name))
        options.Mock.Journal = std::make_shared<TJournal>(*journal);
    if (const std::string* replay = arguments.Option(Replay.Name))
        options.Mock.Replay = TReplay::Read(*replay);
    if (const std::string* threads = arguments.Option(Threads.Name))
        options.Threads = static_cast<std::size_t>(Number(*threads, Threads.Name, 1, MaxServingThreads));
    const std::string* cert = arguments.RegularFileOption(TLSCert.Name);
    const std::string* key = arguments.RegularFileOption(TLSKey.Name);
    if (!cert != !key)
        throw EUsage("--tls-cert and --tls-key go together");
    if (cert) {
        options.TLSCertFile = *cert;
        options.TLSKeyFile = *key;
    }
    return options;
}

int RunMockCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    TMockServerOptions options;
    // EUsage has its own handler ahead of the general one, so that usage errors reach the caller
    // instead of being printed here with status 2.
    try {
        options = ServerOptions(arguments);
    } catch (const EUsage&) {
        throw;
    } catch (const soap::Exception& e) {
        // A scenario, journal or recording that cannot be taken.
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
    // One write per line: the mock logs every request.
    TMockServer server(options, [&](const std::string& line) { environment.Err << line + '\n' << std::flush; });
    return ServeUntilStopped(
        "mock",
        [&] {
            // BaseAddress is asked only after Start, because the bound port is 0 until then. The
            // text returned here is what ServeUntilStopped prints behind "torvexa mock: ".
            server.Start();
            const std::string base = server.BaseAddress();
            return "listening on " + base + " (SOAP " + base + SOAPPath + ", WSDL " + base + WSDLPath + ")";
        },
        [&] { server.Stop(); }, environment);
}

} // namespace

const TCommand& MockCommand()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const TCommand command{
        .Name = "mock",
        .Synopsis = "torvexa mock [--listen HOST:PORT] [--code CODE] [--fault TEXT] [--status N]\n"
                    "             [--delay-ms N] [--scenario FILE] [--journal FILE] [--replay DIR]\n"
                    "             [--tls-cert FILE --tls-key FILE] [--threads N]",
        .Options = MockOptions(),
        .Help = {&MockSection()},
        .Run = RunMockCommand,
    };
    return command;
}

} // namespace tools
