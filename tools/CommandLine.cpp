#include "tools/CommandLine.h"

#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/Exceptions.h"
#include "soap/PrintableText.h"
#include "soap/RequestEncoder.h"
#include "tools/MessageJson.h"
#include "tools/MockServer.h"
#include "tools/ServiceClient.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <ostream>
#include <vector>

namespace tools {

namespace {

// A command line that cannot be understood.
class EUsage : public soap::Exception {
public:
    using soap::Exception::Exception;
};

struct TArguments {
    std::vector<std::string> Positional;
    std::map<std::string, std::string, std::less<>> Options;

    const std::string* Option(std::string_view name) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? nullptr : &it->second;
    }
};

// Splits the arguments of `command`: "--name VALUE" or "--name=VALUE" for
// the options in `allowed` (each takes a value, once), everything else
// positional; "--" ends the options.
TArguments Split(std::span<const std::string> args, std::string_view command,
                 std::initializer_list<std::string_view> allowed)
{
    TArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
                throw EUsage("unknown option " + arg + " for " + std::string(command));
            out.Positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw EUsage("unknown option " + name + " for " + std::string(command));
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw EUsage("option " + name + " needs a value");
        if (!out.Options.emplace(name, std::move(value)).second)
            throw EUsage("option " + name + " is given twice");
    }
    return out;
}

long long Number(const std::string& text, std::string_view option, long long min, long long max)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw EUsage("option " + std::string(option) + " needs a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

TServiceTarget Target(const TArguments& arguments, const TToolEnvironment& environment)
{
    const std::string* address = arguments.Option("--address");
    const std::string* wsdl = arguments.Option("--wsdl");
    if (address && wsdl)
        throw EUsage("--address and --wsdl exclude each other");
    TServiceTarget target;
    if (wsdl)
        target.WSDLLocation = *wsdl;
    else
        target.Address = address ? *address : StoredServiceAddress(environment.ProgramDir, [&](const std::string& line) {
            environment.Err << line << '\n' << std::flush;
        });
    if (const std::string* ca = arguments.Option("--cacert"))
        target.CAFile = *ca;
    return target;
}

std::unique_ptr<ITorvexa1::ImpExpInterface> ReadJob(const std::string& file)
{
    auto object = ReadMessageJsonFile(file, ITorvexa1::ImpExpInterface::StaticType());
    return std::unique_ptr<ITorvexa1::ImpExpInterface>(static_cast<ITorvexa1::ImpExpInterface*>(object.release()));
}

int MethodIndex(std::string_view name)
{
    const auto& methods = ITorvexa1::ITorvexa::MetaData().Methods;
    for (const soap::TIntfMethEntry& method : methods)
        if (method.Name == name)
            return method.Pos;
    throw std::logic_error("ITorvexa has no operation " + std::string(name));
}

int ServiceTestCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(args, "servicetest", {"--address", "--wsdl", "--cacert"});
    if (!arguments.Positional.empty())
        throw EUsage("servicetest takes no argument \"" + arguments.Positional.front() + "\"");
    const TServiceTarget target = Target(arguments, environment);
    return RunServiceTest(target, [&](const std::string& line) { environment.Out << line << '\n' << std::flush; });
}

int SendCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(args, "send", {"--address", "--wsdl", "--cacert"});
    if (arguments.Positional.size() != 1)
        throw EUsage("send needs exactly one job file");
    const TServiceTarget target = Target(arguments, environment);
    try {
        const auto job = ReadJob(arguments.Positional.front());
        const auto response = SendJob(target, *job);
        environment.Out << WriteMessageJson(response.get()) << '\n' << std::flush;
        return 0;
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
}

int RequestCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(args, "request", {});
    if (arguments.Positional.size() != 1)
        throw EUsage("request needs \"servicetest\" or one job file");
    const std::string& what = arguments.Positional.front();
    try {
        std::unique_ptr<ITorvexa1::ImpExpInterface> job;
        std::vector<soap::TArgValue> values;
        int method = 0;
        if (what == "servicetest") {
            method = MethodIndex("ServiceTest");
        } else {
            job = ReadJob(what);
            method = MethodIndex("osImpExpInterface");
            values.emplace_back(static_cast<const soap::TRemotable*>(job.get()));
        }
        soap::TEncodeCall call{&ITorvexa1::ITorvexa::MetaData(), method, values, {}, soap::DefaultConvertOptions};
        const std::string document = soap::TRequestEncoder().Encode(call);
        environment.Out.write(document.data(), static_cast<std::streamsize>(document.size()));
        environment.Out.flush();
        return 0;
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
}

// "127.0.0.1:8080", "[::1]:8080", "localhost:0", ":8080" (every interface).
void ParseListen(const std::string& text, TMockServerOptions& options)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw EUsage("--listen needs HOST:PORT, not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        throw EUsage("--listen needs an IPv6 address in brackets: [" + host + "]:PORT");
    options.Host = host;
    options.Port = std::to_string(Number(text.substr(colon + 1), "--listen PORT", 0, 65535));
}

int MockCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(
        args, "mock", {"--listen", "--code", "--fault", "--status", "--delay-ms", "--tls-cert", "--tls-key"});
    if (!arguments.Positional.empty())
        throw EUsage("mock takes no argument \"" + arguments.Positional.front() + "\"");
    TMockServerOptions options;
    if (const std::string* listen = arguments.Option("--listen"))
        ParseListen(*listen, options);
    if (const std::string* code = arguments.Option("--code"))
        options.Mock.Code = *code;
    if (const std::string* fault = arguments.Option("--fault"))
        options.Mock.Fault = *fault;
    if (const std::string* status = arguments.Option("--status"))
        options.Mock.Status = static_cast<int>(Number(*status, "--status", 200, 599));
    if (const std::string* delay = arguments.Option("--delay-ms"))
        options.Mock.Delay = std::chrono::milliseconds(Number(*delay, "--delay-ms", 0, 3600000));
    const std::string* cert = arguments.Option("--tls-cert");
    const std::string* key = arguments.Option("--tls-key");
    if (!cert != !key)
        throw EUsage("--tls-cert and --tls-key go together");
    if (cert) {
        options.TLSCertFile = *cert;
        options.TLSKeyFile = *key;
    }

    // Signals are taken by sigwait below; the server's threads inherit the
    // blocked mask, so none of them is interrupted by one.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    const bool bySignal = !environment.WaitForStop;
    if (bySignal)
        pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    TMockServer server(options, [&](const std::string& line) { environment.Err << line << '\n' << std::flush; });
    try {
        server.Start();
    } catch (const soap::Exception& e) {
        if (bySignal)
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
    const std::string base = server.BaseAddress();
    environment.Err << "torvexa mock: listening on " << base << " (SOAP " << base << SOAPPath << ", WSDL " << base
                    << WSDLPath << ")\n"
                    << std::flush;
    if (bySignal) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } else {
        environment.WaitForStop();
    }
    server.Stop();
    if (bySignal)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    environment.Err << "torvexa mock: stopped\n" << std::flush;
    return 0;
}

} // namespace

const std::string& UsageText()
{
    static const std::string text = R"(torvexa - companion command line of TorvexaTest

Usage:
  torvexa servicetest [--address ADDR] [--wsdl LOCATION] [--cacert FILE]
  torvexa send JOB.json [--address ADDR | --wsdl LOCATION] [--cacert FILE]
  torvexa request servicetest
  torvexa request JOB.json
  torvexa mock [--listen HOST:PORT] [--code CODE] [--fault TEXT] [--status N]
               [--delay-ms N] [--tls-cert FILE --tls-key FILE]
  torvexa --help

servicetest
  Runs the window's "Servis Test" command and prints the console lines it
  would append, one per line (UTF-8).
    --address ADDR    the service address as typed in the window; the
                      endpoint is ADDR followed by "/soap/ITorvexa". Default:
                      ServisAdres of the window's TorvexaTest.ini (beside
                      this program, or in ~/.config/TorvexaTest when this
                      program's folder is not writable and holds none),
                      else https://localhost:8080; a settings file that
                      cannot be read is reported on standard error.
    --wsdl LOCATION   WSDL mode instead: endpoint, SOAP actions and namespace
                      come from the WSDL document at LOCATION (an http or
                      https URL, or a file), service ITorvexaservice, port
                      ITorvexaPort.
    --cacert FILE     HTTPS: trust only the certificate authorities in this
                      PEM file instead of the system's.
  Exit status: 0 the service answered "00", 1 any other code, 2 the call
  failed.

send
  Calls osImpExpInterface with the job read from JOB.json and prints the
  response as JSON:
    {"webServiceReqId": ..., "result": ...,
     "errors": [{"errorCode": ..., "errorDescription": ...}]}
  or null when the answer held no result. Address options as for
  servicetest. Exit status 0; 2 with "HATA: " and the message on standard
  error when the job file is bad (nothing is sent) or the call failed.

request
  Prints the exact request document that would be sent for ServiceTest
  ("request servicetest") or for osImpExpInterface with the job in JOB.json;
  sends nothing. Exit status 0; 2 for a bad job file. (A job file named
  "servicetest" is given as ./servicetest.)

mock
  Runs the bundled mock service until SIGINT or SIGTERM (exit status 0; 2
  when it cannot start). It answers POST /soap/ITorvexa in the service's
  SOAP 1.1 RPC/encoded form and serves the WSDL document at
  GET /wsdl/ITorvexa (naming the mock's own SOAP address). One log line per
  request goes to standard error. Request bodies come with Content-Length or
  chunked. A client has 10 s to send a request head and may pause 30 s in a
  body; one that does not is closed. Beyond 10000 open connections a new
  one gets status 503.
    --listen HOST:PORT  where to listen (default 127.0.0.1:8080; [::1]:8080
                        for IPv6; port 0 takes any free port)
    --code CODE         the ServiceTest answer (default 00)
    --fault TEXT        answer every SOAP request with a SOAP fault whose
                        faultstring is TEXT
    --status N          answer every SOAP request with HTTP status N
                        (200-599) and a short HTML page
    --delay-ms N        wait N milliseconds before every SOAP answer
    --tls-cert FILE     serve HTTPS with this PEM certificate (chain) ...
    --tls-key FILE      ... and this PEM private key
  osImpExpInterface answers the job's webServiceReqId, result "00", and one
  error per invoice without invoiceNo and per invoice line with lineNo 0:
    E101  Fatura numarası (invoiceNo) boş: invoice[i]
    E102  Fatura kalemi numarası (lineNo) 0: invoice[i].invoiceLine[j]
  (i and j count from 0). A request the mock cannot read gets a SOAP fault
  (faultcode SOAP-ENV:Client) saying why.

The job file
  A JSON object for ImpExpInterface. Keys are the element names on the wire
  ("type", "var" and "unit" for type_, var_ and unit_); objects nest as in
  the message types, arrays hold objects or null for an empty slot, null
  stands for an absent object. Texts are strings, Integer fields integers
  within 32 bits, Boolean fields true/false, decimals strings holding an
  xsd:decimal (kept digit for digit; a JSON number is also accepted),
  date-times strings holding an xsd:dateTime (kept as written). Missing keys
  keep their initial values. See tools/examples/job.json.
)";
    return text;
}

int RunTorvexa(std::span<const std::string> args, const TToolEnvironment& environment)
{
    ITorvexa1::InitITorvexa1();
    try {
        if (args.empty())
            throw EUsage("no command given");
        const std::string& command = args.front();
        const auto rest = args.subspan(1);
        if (command == "--help" || command == "-h" || command == "help") {
            environment.Out << UsageText() << std::flush;
            return 0;
        }
        if (command == "servicetest")
            return ServiceTestCommand(rest, environment);
        if (command == "send")
            return SendCommand(rest, environment);
        if (command == "request")
            return RequestCommand(rest, environment);
        if (command == "mock")
            return MockCommand(rest, environment);
        throw EUsage("unknown command \"" + command + "\"");
    } catch (const EUsage& e) {
        environment.Err << "torvexa: " << e.Message() << "\nTry 'torvexa --help'.\n" << std::flush;
        return 2;
    } catch (const std::exception& e) {
        environment.Err << "HATA: " << soap::PrintableText(e.what()) << '\n' << std::flush;
        return 2;
    }
}

} // namespace tools
