/*
 * Parses a command line, runs the command it names and returns the exit status. RunTorvexa picks
 * the command function, which has Split sort the words into options and positional arguments;
 * commands that reach a service then hand these to Connection, which builds the target, the
 * optional trace and the list of secrets. What servicetest, send and wsdl-check print passes
 * through TConnection::Shown, which takes the known passwords out. Wrong input travels up as
 * EUsage to RunTorvexa, which adds a hint to --help. A TConnection has to outlive the call made
 * with it, because the transport settings hold a plain pointer to its trace.
 */
#include "tools/CommandLine.h"

#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/base/LocalFile.h"
#include "soap/base/MaskedURL.h"
#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "soap/message/RequestEncoder.h"
#include "soap/http/TextTrace.h"
#include "soap/http/TraceRedaction.h"
#include "tools/cli/JsonValue.h"
#include "tools/cli/MessageJson.h"
#include "tools/mock/MockServer.h"
#include "tools/cli/ServiceClient.h"
#include "tools/cli/WSDLCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace tools {

namespace {

// Whole-call time limits: ServiceTest as in the window, a job may take longer.
constexpr std::chrono::seconds ServiceTestMaxTime{120};
// Both limits are only defaults: Connection takes one as an argument and --max-time replaces it.
// The usage text repeats the values, so a change here needs one there.
constexpr std::chrono::seconds SendMaxTime{600};
// Upper bound of --threads. It is a long long because Number checks its bounds in that type; the
// usage text repeats it as 1-256.
constexpr long long MaxServingThreads = 256;

// A command line that cannot be understood.
class EUsage : public soap::Exception {
public:
    using soap::Exception::Exception;
};

// The result of Split. Options is keyed by the long name with its dashes, so "-u" is found under
// "--user"; an option without a value is stored with an empty string. The transparent comparison
// std::less<> lets a string_view be looked up without building a string.
struct TArguments {
    std::vector<std::string> Positional;
    std::map<std::string, std::string, std::less<>> Options;

    // Gives null when the option is absent, which differs from an empty value: --noproxy "" yields
    // a pointer to an empty string. The pointer goes into the map and is valid only as long as
    // this object lives.
    const std::string* Option(std::string_view name) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? nullptr : &it->second;
    }
    // Tests presence alone, so it is also true for an option that carries a value.
    bool Flag(std::string_view name) const { return Options.contains(name); }
};

// Every option of every command: its name, curl's one-letter form where
// there is one, and whether it takes a value.
struct TOptionSpec {
    std::string_view Name;
    // 0 where the option has a long name only.
    char Short;
    // When true, Split takes a value from the same word or uses up the next one; when false, a
    // value attached to the option is an error.
    bool TakesValue;
};
// An option has to be listed here and also in the `allowed` list of a command before Split accepts
// it. The command functions look options up by these same long names.
constexpr TOptionSpec OptionSpecs[] = {
    {"--address", 0, true},      {"--wsdl", 0, true},          {"--cacert", 0, true},
    {"--user", 'u', true},       {"--proxy", 'x', true},       {"--noproxy", 0, true},
    {"--proxy-user", 0, true},   {"--verbose", 'v', false},    {"--trace", 0, true},
    {"--trace-max", 0, true},    {"--max-filesize", 0, true},  {"--connect-timeout", 0, true},
    {"--max-time", 0, true},     {"--json", 0, false},         {"--listen", 0, true},
    {"--code", 0, true},         {"--fault", 0, true},         {"--status", 0, true},
    {"--delay-ms", 0, true},     {"--tls-cert", 0, true},      {"--tls-key", 0, true},
    {"--threads", 0, true},
};

// The options that say how a service is reached (servicetest, send).
const std::vector<std::string_view> ConnectionOptions = {
    "--address", "--wsdl",     "--cacert",       "--user",          "--proxy",    "--noproxy", "--proxy-user",
    "--verbose", "--trace",    "--trace-max",    "--max-filesize",  "--connect-timeout",      "--max-time"};

// Splits the arguments of `command`: "--name VALUE", "--name=VALUE", "-n
// VALUE" or "-nVALUE" for the options in `allowed` that take a value (once
// each), "--name" or "-n" for those that take none, everything else
// positional; "--" ends the options.
TArguments Split(std::span<const std::string> args, std::string_view command,
                 const std::vector<std::string_view>& allowed)
{
    // Finds the first option that satisfies the predicate and is allowed for this command. One
    // that exists but belongs to another command gives null too, so "send --listen x" reports
    // "unknown option --listen for send".
    const auto spec = [&](auto matches) -> const TOptionSpec* {
        for (const TOptionSpec& o : OptionSpecs)
            if (matches(o) && std::find(allowed.begin(), allowed.end(), o.Name) != allowed.end())
                return &o;
        return nullptr;
    };
    TArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test makes an empty word and a lone "-" positional, and keeps arg[1] below
        // within the word. Positional words may stand before, between or after options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.Positional.push_back(arg);
            continue;
        }
        // Only the first "--" is dropped; a later one is positional because optionsEnded is tested
        // first. This lets a file name begin with a dash, as in "request -- -job.json".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = arg[1] == '-';
        const auto equals = isLong ? arg.find('=') : std::string::npos;
        const std::string written = isLong ? arg.substr(0, equals) : arg;
        const TOptionSpec* option = isLong ? spec([&](const TOptionSpec& o) { return o.Name == written; })
                                           : spec([&](const TOptionSpec& o) { return o.Short == arg[1]; });
        if (!option)
            throw EUsage("unknown option " + written + " for " + std::string(command));
        // From here on the long name stands for the option, in the map and in the messages,
        // whichever form was typed.
        const std::string name(option->Name);
        std::string value;
        // Both "--verbose=1" and "-vv" are refused: one-letter options cannot be bundled, since
        // the letters after the first would be a value.
        if (!option->TakesValue) {
            if (equals != std::string::npos || (!isLong && arg.size() > 2))
                throw EUsage("option " + name + " takes no value");
        } else if (equals != std::string::npos) {
            // "--noproxy=" reaches this with nothing behind the equals sign and stores an empty
            // value, which counts as given.
            value = arg.substr(equals + 1);
        } else if (!isLong && arg.size() > 2) {
            value = arg.substr(2);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, so in "--user --json" the user is
            // "--json". Advancing i here keeps the loop from reading that word again as an
            // argument of its own.
            value = args[++i];
        } else {
            throw EUsage("option " + name + " needs a value");
        }
        // emplace leaves an existing entry alone and returns false in second, which is how a
        // repetition is noticed. "-u a:b --user c:d" is caught as well, as both forms share the
        // key "--user".
        if (!out.Options.emplace(name, std::move(value)).second)
            throw EUsage("option " + name + " is given twice");
    }
    return out;
}

// Reads a whole decimal number within min and max, both included, or throws EUsage naming the
// option and the range. `option` serves only the message, so ParseListen can pass "--listen PORT".
long long Number(const std::string& text, std::string_view option, long long min, long long max)
{
    long long value = 0;
    // from_chars ignores the locale and accepts no leading blank or plus sign. It stops at the
    // first character that is no digit, so for "30s" it reads 30 and leaves `end` at the "s"; the
    // comparison with the end of the text then refuses it. A value too large for long long comes
    // back as an error, not wrapped round.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw EUsage("option " + std::string(option) + " needs a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

// USER[:PASSWORD] of --user or --proxy-user. Without ":PASSWORD" the
// password is read from the terminal without echo when standard input is
// one, else from the environment variable `variable`.
soap::TCredentials Credentials(const std::string& value, std::string_view option, const char* variable,
                               const TToolEnvironment& environment)
{
    // The first colon separates, so a password may contain colons: "ann:a:b" is user "ann" with
    // password "a:b". "ann:" gives an empty password and does not prompt, as a colon was found.
    // Without a colon, substr up to npos takes the whole value as the user name.
    const auto colon = value.find(':');
    soap::TCredentials credentials{value.substr(0, colon), {}};
    if (colon != std::string::npos) {
        credentials.Password = value.substr(colon + 1);
        return credentials;
    }
    // The prompt goes to the error stream, so the result on standard output can still be
    // redirected. The user name comes from the command line and is therefore passed through
    // PrintableText before it is shown.
    if (soap::platform::StandardInputIsTerminal()) {
        environment.Err << "Enter " << (option == "--proxy-user" ? "proxy " : "") << "password for user '"
                        << soap::PrintableText(credentials.UserName) << "': " << std::flush;
        soap::platform::ReadLineWithoutEcho(credentials.Password);
        // The Enter key is not echoed either, so the line break after the prompt is written here.
        environment.Err << '\n' << std::flush;
        return credentials;
    }
    // Reached only when standard input is no terminal. A variable that is set but empty counts as
    // an empty password; only an unset one leads to the error below.
    if (const char* password = std::getenv(variable)) {
        credentials.Password = password;
        return credentials;
    }
    throw EUsage("no password for " + std::string(option) + " " + credentials.UserName +
                 ": give USER:PASSWORD, type it at a terminal, or set " + variable);
}

// Serves --connect-timeout and --max-time. 0 is accepted and, by the usage text, means no limit;
// negative values and fractions such as "1.5" are refused by Number.
std::chrono::seconds Seconds(const std::string& text, std::string_view option)
{
    return std::chrono::seconds(Number(text, option, 0, 31536000));
}

// How a command reaches the service, with the trace it writes (kept here,
// as the transport only refers to it).
struct TConnection {
    // Its transport settings point to the object owned by Trace below, so the target must not be
    // used once this TConnection is gone.
    TServiceTarget Target;
    // Set only for --trace; with --verbose the trace writes to the environment's error stream and
    // this stays null. It is declared before Trace so that it is destroyed after it, since the
    // trace writes to this stream.
    std::unique_ptr<std::ostream> TraceFile;
    // Null when neither --trace nor --verbose is given. Being on the heap, the trace keeps its
    // address when the TConnection is moved, so the pointer in the transport settings stays right.
    std::unique_ptr<soap::TTextTrace> Trace;
    // The forms of the passwords given (soap::AddSecretForms), which a
    // service may echo into the texts printed.
    std::vector<std::string> Secrets;

    // `text` as printed: without the passwords given and URL passwords.
    std::string Shown(std::string_view text) const
    {
        // The views refer to the strings in Secrets and live only for this call.
        return soap::Redacted(text, std::vector<std::string_view>(Secrets.begin(), Secrets.end()));
    }
};

// Turns the options into a TConnection, checking them in a fixed order: address, plain settings,
// trace, then passwords. Whatever is wrong with an option is thrown as EUsage, before the command
// contacts the service. `defaultMaxTime` is the calling command's whole-call limit when --max-time
// is absent.
TConnection Connection(const TArguments& arguments, const TToolEnvironment& environment,
                       std::chrono::seconds defaultMaxTime)
{
    const std::string* address = arguments.Option("--address");
    const std::string* wsdl = arguments.Option("--wsdl");
    if (address && wsdl)
        throw EUsage("--address and --wsdl exclude each other");
    TConnection connection;
    TServiceTarget& target = connection.Target;
    // The stored address is looked up only when neither option is given, so an explicit address
    // does not depend on the settings file. The callback passes on the lines that lookup reports.
    // In WSDL mode Address stays empty, and ServiceTestJson tells the modes apart by whether
    // WSDLLocation is empty.
    if (wsdl)
        target.WSDLLocation = *wsdl;
    else
        target.Address = address ? *address : StoredServiceAddress(environment.ProgramDir, [&](const std::string& line) {
            environment.Err << line << '\n' << std::flush;
        });
    TTransportSettings& settings = target.Transport;
    if (const std::string* ca = arguments.Option("--cacert")) {
        // The TLS library would wait on a FIFO for ever.
        if (const char* kind = soap::NonRegularKind(std::filesystem::path(*ca)))
            throw EUsage("option --cacert needs a regular file: \"" + *ca + "\" is " + kind);
        settings.CAFile = *ca;
    }
    if (const std::string* proxy = arguments.Option("--proxy"))
        settings.Proxy = *proxy;
    if (const std::string* noProxy = arguments.Option("--noproxy"))
        settings.NoProxy = *noProxy;
    if (const std::string* size = arguments.Option("--max-filesize"))
        settings.MaxFileSize = static_cast<std::uint64_t>(
            Number(*size, "--max-filesize", 0, std::numeric_limits<long long>::max()));
    if (const std::string* connect = arguments.Option("--connect-timeout"))
        settings.ConnectTimeout = Seconds(*connect, "--connect-timeout");
    // Set first and then overwritten, so that "--max-time 0" really puts 0 in place of the
    // command's default.
    settings.MaxTime = defaultMaxTime;
    if (const std::string* whole = arguments.Option("--max-time"))
        settings.MaxTime = Seconds(*whole, "--max-time");
    // Checked even when no trace is asked for, so a bad --trace-max is an error in either case.
    std::uint64_t traceMax = soap::TTextTrace::DefaultMaxBodyBytes;
    if (const std::string* max = arguments.Option("--trace-max"))
        traceMax = static_cast<std::uint64_t>(Number(*max, "--trace-max", 0, std::numeric_limits<long long>::max()));
    // With both options given, --trace wins and nothing is traced to the error stream. A file that
    // cannot be opened becomes EUsage, so it is reported like any other bad option and before a
    // password is asked for.
    if (const std::string* file = arguments.Option("--trace")) {
        try {
            connection.TraceFile = soap::OpenOutputFile(*file);
        } catch (const soap::Exception& e) {
            throw EUsage("cannot write the trace file \"" + *file + "\": " + e.Message());
        }
        connection.Trace = std::make_unique<soap::TTextTrace>(*connection.TraceFile, traceMax);
    } else if (arguments.Flag("--verbose")) {
        connection.Trace = std::make_unique<soap::TTextTrace>(environment.Err, traceMax);
    }
    // A plain pointer, null for no trace; the TConnection remains the owner.
    settings.Trace = connection.Trace.get();
    // Passwords last, so that a command line with another fault asks nothing.
    if (const std::string* user = arguments.Option("--user"))
        settings.User = Credentials(*user, "--user", "TORVEXA_PASSWORD", environment);
    if (const std::string* user = arguments.Option("--proxy-user"))
        settings.ProxyUser = Credentials(*user, "--proxy-user", "TORVEXA_PROXY_PASSWORD", environment);
    // Has to follow both Credentials calls, because a password typed or read from the environment
    // is known only then. An option that was not given leaves its optional empty and adds nothing.
    for (const std::optional<soap::TCredentials>* given : {&settings.User, &settings.ProxyUser})
        if (*given)
            soap::AddSecretForms(connection.Secrets, (*given)->UserName, (*given)->Password);
    for (const std::string* url : {&target.Address, &target.WSDLLocation, &settings.Proxy}) {
        const soap::TURLUserInfo info = soap::URLUserInfo(*url);
        soap::AddSecretForms(connection.Secrets, info.User, info.Password);
    }
    return connection;
}

// Reads the job file into a new message object that the caller owns. Errors in the file arrive as
// exceptions, which SendCommand and RequestCommand catch to print them with "HATA: ".
std::unique_ptr<ITorvexa1::ImpExpInterface> ReadJob(const std::string& file)
{
    auto object = ReadMessageJsonFile(file, ITorvexa1::ImpExpInterface::StaticType());
    // The downcast is unchecked and rests on the type passed to the reader above. release gives up
    // the first pointer's ownership, so exactly one owner remains.
    return std::unique_ptr<ITorvexa1::ImpExpInterface>(static_cast<ITorvexa1::ImpExpInterface*>(object.release()));
}

// Looks an operation up by its exact name and gives its Pos from the metadata, the number the
// request encoder is called with, not its place in the vector. An unknown name is a programming
// error, hence logic_error; the handlers for soap::Exception let it through to RunTorvexa.
int MethodIndex(std::string_view name)
{
    const auto& methods = ITorvexa1::ITorvexa::MetaData().Methods;
    for (const soap::TIntfMethEntry& method : methods)
        if (method.Name == name)
            return method.Pos;
    throw std::logic_error("ITorvexa has no operation " + std::string(name));
}

// Milliseconds from libcurl's microseconds, kept to the microsecond.
double Milliseconds(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// The one JSON object of `servicetest --json`.
std::string ServiceTestJson(const TServiceTarget& target, const TServiceTestReport& report)
{
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps keys in the order they are assigned, so the order of the
    // statements below is the order in the output. A default-made Json is null, which is how
    // values that are not known are written.
    const soap::THTTPCallFacts& facts = report.Facts;
    Json out;
    // The location used is the one that was given: the WSDL location in WSDL mode, else the
    // address. It is masked here, before the whole text goes through Shown.
    out["address"] = soap::MaskedURL(target.WSDLLocation.empty() ? target.Address : target.WSDLLocation);
    out["endpoint"] = report.Endpoint.empty() ? Json() : Json(report.Endpoint);
    // The missing code has to be tested first, since the second test reads it. No code gives
    // "failed", "00" gives "ok", and another answer such as "17" gives "code".
    out["outcome"] = !report.Code ? "failed" : *report.Code == "00" ? "ok" : "code";
    out["code"] = report.Code ? Json(*report.Code) : Json();
    out["lines"] = report.Lines;
    // A status of 0 stands for no HTTP answer and is written as null.
    out["httpStatus"] = facts.Status ? Json(facts.Status) : Json();
    // An empty protocol name means there are no TLS facts to show. The key is still written, as
    // null, so a reader of the output finds it in every case.
    if (facts.TLS.Protocol.empty()) {
        out["tls"] = nullptr;
    } else {
        // nlohmann::json turns a list made up of pairs that begin with a string into an object,
        // not an array. An element of another shape added here would change the result to an
        // array.
        out["tls"] = {{"protocol", facts.TLS.Protocol},   {"cipher", facts.TLS.Cipher},
                      {"subject", facts.TLS.Subject},     {"issuer", facts.TLS.Issuer},
                      {"notBefore", facts.TLS.NotBefore}, {"notAfter", facts.TLS.NotAfter}};
    }
    // A total of 0 is taken as not measured. Otherwise each time is converted on its own: 1234
    // microseconds become 1.234.
    if (facts.Times.Total == 0) {
        out["timings"] = nullptr;
    } else {
        out["timings"] = {{"nameLookup", Milliseconds(facts.Times.NameLookup)},
                          {"connect", Milliseconds(facts.Times.Connect)},
                          {"tls", Milliseconds(facts.Times.TLS)},
                          {"firstByte", Milliseconds(facts.Times.FirstByte)},
                          {"total", Milliseconds(facts.Times.Total)}};
    }
    // The one key that is not always present; it appears exactly when outcome is "failed".
    if (!report.Code)
        out["error"] = report.Error;
    return JsonText(out);
}

// Runs the service test in one of two output modes and returns the status RunServiceTest gives.
// There is no handler here, so exceptions go to RunTorvexa.
int ServiceTestCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    std::vector<std::string_view> allowed = ConnectionOptions;
    allowed.push_back("--json");
    const TArguments arguments = Split(args, "servicetest", allowed);
    if (!arguments.Positional.empty())
        throw EUsage("servicetest takes no argument \"" + arguments.Positional.front() + "\"");
    const TConnection connection = Connection(arguments, environment, ServiceTestMaxTime);
    // Each line is printed and flushed as it arrives, so progress shows while the call is still
    // running.
    if (!arguments.Flag("--json"))
        return RunServiceTest(connection.Target, [&](const std::string& line) {
            environment.Out << connection.Shown(line) << '\n' << std::flush;
        });
    TServiceTestReport report;
    // The line callback does nothing here, because the lines are printed as part of the report.
    // Standard output then holds just the one JSON object, written after the test has ended.
    const int status = RunServiceTest(connection.Target, [](const std::string&) {}, &report);
    environment.Out << connection.Shown(ServiceTestJson(connection.Target, report)) << '\n' << std::flush;
    return status;
}

// Sends one job and prints the response as JSON. Split and Connection stay outside the try block:
// EUsage derives from soap::Exception, so inside it would be caught by the handler below and lose
// its hint to --help.
int SendCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(args, "send", ConnectionOptions);
    if (arguments.Positional.size() != 1)
        throw EUsage("send needs exactly one job file");
    const TConnection connection = Connection(arguments, environment, SendMaxTime);
    try {
        // The file is read completely before SendJob is called, so a bad job file ends in the
        // handler with nothing sent.
        const auto job = ReadJob(arguments.Positional.front());
        const auto response = SendJob(connection.Target, *job);
        environment.Out << connection.Shown(WriteMessageJson(response.get())) << '\n' << std::flush;
        return 0;
    } catch (const soap::Exception& e) {
        // A fault text may repeat what was sent, so the message passes through Shown as the
        // response does. The connection is declared before the try block to be available here.
        environment.Err << "HATA: " << connection.Shown(soap::PrintableMessage(e)) << '\n' << std::flush;
        return 2;
    }
}

// Encodes a request and prints it without contacting a service, so it needs no Connection. The
// empty list of allowed options makes Split refuse any option, while "--" still works.
int RequestCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(args, "request", {});
    if (arguments.Positional.size() != 1)
        throw EUsage("request needs \"servicetest\" or one job file");
    const std::string& what = arguments.Positional.front();
    try {
        // Declared outside the branch because `values` receives only a pointer to the job: the
        // object must exist until Encode has run.
        std::unique_ptr<ITorvexa1::ImpExpInterface> job;
        std::vector<soap::TArgValue> values;
        int method = 0;
        // The word is compared exactly, so "./servicetest" goes to the other branch and is read as
        // a file. ServiceTest is encoded with an empty argument list.
        if (what == "servicetest") {
            method = MethodIndex("ServiceTest");
        } else {
            job = ReadJob(what);
            method = MethodIndex("osImpExpInterface");
            values.emplace_back(static_cast<const soap::TRemotable*>(job.get()));
        }
        soap::TEncodeCall call{&ITorvexa1::ITorvexa::MetaData(), method, values, {}, soap::DefaultConvertOptions};
        const std::string document = soap::TRequestEncoder().Encode(call);
        // Written by length and without a final line break, so the output is the document byte for
        // byte.
        environment.Out.write(document.data(), static_cast<std::streamsize>(document.size()));
        environment.Out.flush();
        return 0;
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
}

// Compares a WSDL document with the built-in binding. The location comes as a positional argument,
// so --address and --wsdl are taken out of the allowed options; the rest of ConnectionOptions
// applies, and an option added there is accepted here too.
int WSDLCheckCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    std::vector<std::string_view> allowed;
    for (const std::string_view option : ConnectionOptions)
        if (option != "--address" && option != "--wsdl")
            allowed.push_back(option);
    TArguments arguments = Split(args, "wsdl-check", allowed);
    if (arguments.Positional.size() != 1)
        throw EUsage("wsdl-check needs exactly one WSDL location (a URL or a file)");
    // The location is what --wsdl gives the other commands, with the same
    // transport options and the servicetest's whole-call limit.
    arguments.Options.emplace("--wsdl", arguments.Positional.front());
    const TConnection connection = Connection(arguments, environment, ServiceTestMaxTime);
    // RunWSDLCheck writes to streams, while Shown works on a finished text, so both outputs are
    // collected first and printed after the check. A trace to the error stream is not held back
    // and appears before them.
    std::ostringstream out, err;
    const int status = RunWSDLCheck(connection.Target, out, err);
    environment.Out << connection.Shown(out.str()) << std::flush;
    environment.Err << connection.Shown(err.str()) << std::flush;
    return status;
}

// "127.0.0.1:8080", "[::1]:8080", "localhost:0", ":8080" (every interface).
void ParseListen(const std::string& text, TMockServerOptions& options)
{
    // The last colon separates the port, as an IPv6 host has colons itself. "[::1]:8080" gives
    // host "[::1]", which loses its brackets below, and port "8080". "::1:8080" leaves the host
    // "::1" without brackets and is refused, since it could also be an address without a port.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw EUsage("--listen needs HOST:PORT, not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        throw EUsage("--listen needs an IPv6 address in brackets: [" + host + "]:PORT");
    options.Host = host;
    // Checking the port and writing it out again normalises it: "08080" becomes "8080". A missing
    // port, as in "localhost:", is an empty text and is refused by Number.
    options.Port = std::to_string(Number(text.substr(colon + 1), "--listen PORT", 0, 65535));
}

// Runs the mock service until it is told to stop. Options that are not given leave the defaults of
// TMockServerOptions untouched. The order is fixed: options, hold on stop signals, server start,
// wait, server stop, release of the signals.
int MockCommand(std::span<const std::string> args, const TToolEnvironment& environment)
{
    const TArguments arguments = Split(
        args, "mock", std::vector<std::string_view>{"--listen", "--code", "--fault", "--status", "--delay-ms", "--tls-cert", "--tls-key",
                                                    "--threads"});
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
    if (const std::string* threads = arguments.Option("--threads"))
        options.Threads = static_cast<std::size_t>(Number(*threads, "--threads", 1, MaxServingThreads));
    const std::string* cert = arguments.Option("--tls-cert");
    const std::string* key = arguments.Option("--tls-key");
    // The negations turn the pointers into truth values, so the comparison is true exactly when
    // one of the two is given without the other. After it, testing cert alone is enough.
    if (!cert != !key)
        throw EUsage("--tls-cert and --tls-key go together");
    if (cert) {
        options.TLSCertFile = *cert;
        options.TLSKeyFile = *key;
    }

    // Stop requests are taken by Wait below; the server's threads, started
    // afterwards, hold them back too, so none of them is interrupted by one.
    const bool bySignal = !environment.WaitForStop;
    // Optional because a caller that supplies WaitForStop decides itself when to stop, and the
    // process's signal handling is then left alone.
    std::optional<soap::platform::TStopRequests> stopSignals;
    if (bySignal)
        stopSignals.emplace();

    // One write per line: the mock logs every request.
    TMockServer server(options, [&](const std::string& line) { environment.Err << line + '\n' << std::flush; });
    try {
        // A failed start, such as a port already in use, ends with status 2 and is reported here
        // without the hint to --help.
        server.Start();
    } catch (const soap::Exception& e) {
        stopSignals.reset();
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
    // Asked for after Start, because with port 0 the system picks the port when the server begins
    // to listen. The line printed below is where a user or a script learns the real address.
    const std::string base = server.BaseAddress();
    environment.Err << "torvexa mock: listening on " << base << " (SOAP " << base << SOAPPath << ", WSDL " << base
                    << WSDLPath << ")\n"
                    << std::flush;
    if (bySignal)
        stopSignals->Wait();
    else
        environment.WaitForStop();
    // The server is stopped before the hold on the signals is released, the reverse of the
    // starting order, so its threads do not run without that hold.
    server.Stop();
    stopSignals.reset();
    environment.Err << "torvexa mock: stopped\n" << std::flush;
    return 0;
}

} // namespace

// The text is built on the first call and lives to the end of the program, so the reference stays
// valid. It is a raw string printed exactly as it stands, line breaks included. It repeats limits
// set elsewhere, among them the 120 s and 600 s call times and the ranges of --status and
// --threads, which have to be changed together with the code.
const std::string& UsageText()
{
    static const std::string text = R"(torvexa - companion command line of TorvexaTest

Usage:
  torvexa servicetest [--address ADDR | --wsdl LOCATION] [--json] [OPTIONS]
  torvexa send JOB.json [--address ADDR | --wsdl LOCATION] [OPTIONS]
  torvexa request servicetest
  torvexa request JOB.json
  torvexa wsdl-check LOCATION [OPTIONS]
  torvexa mock [--listen HOST:PORT] [--code CODE] [--fault TEXT] [--status N]
               [--delay-ms N] [--tls-cert FILE --tls-key FILE] [--threads N]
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
    --json            print one JSON object instead of the console lines:
                      address, endpoint, outcome ("ok" for code "00",
                      "code" for another code, "failed"), code, lines,
                      httpStatus, tls (protocol, cipher, subject, issuer,
                      notBefore, notAfter; null over plain HTTP), timings
                      in milliseconds from the start of the request
                      (nameLookup, connect, tls, firstByte, total), and
                      error when the call failed.
  Exit status: 0 the service answered "00", 1 any other code, 2 the call
  failed.

Options of servicetest and send (curl's names and meanings)
    --cacert FILE          HTTPS: trust only the certificate authorities in
                           this PEM file instead of the system's.
    -u, --user USER[:PASSWORD]
                           answer the service's HTTP authentication (Basic,
                           Digest, NTLM, Negotiate) on the request after its
                           401. Without ":PASSWORD" the password is read
                           from the terminal without echo, or, when standard
                           input is no terminal, from TORVEXA_PASSWORD; with
                           neither, exit status 2.
    -x, --proxy URL        send every request through this HTTP proxy
                           (http://host:port). Without it the proxy
                           environment applies (http_proxy, https_proxy,
                           all_proxy, no_proxy).
    --noproxy LIST         hosts reached without proxy, comma-separated
                           ("*" for all; "" for none, overriding no_proxy).
    --proxy-user USER[:PASSWORD]
                           answer the proxy's authentication (407); the
                           password as for --user, from
                           TORVEXA_PROXY_PASSWORD.
    -v, --verbose          trace every request of the call, WSDL loading
                           included, to standard error: request and response
                           heads and bodies ("> " sent, "< " received), the
                           HTTP library's connection notes ("* ", the proxy
                           used among them), TLS protocol, cipher and server
                           certificate, and phase times. Authorization and
                           Proxy-Authorization values, cookie values and the
                           passwords given (also echoed by a server, also in
                           base64 as user:password) show as ***; control
                           characters are escaped as on the console.
    --trace FILE           write that trace to FILE instead of standard
                           error; a FIFO that no process reads is refused at
                           once.
    --trace-max BYTES      show at most BYTES of each body in the trace
                           (default 65536), with a note of the bytes shown
                           and the full size; a UTF-8 character is never cut.
    --max-filesize BYTES, --connect-timeout SECONDS, --max-time SECONDS
                           change the limits below (0: no limit).
  A password given on the command line (-u, --proxy-user, or in the URL of
  --address, --wsdl, --proxy) is blanked in the process listing (ps) as soon
  as torvexa starts, but shows there for that moment and stays in the
  shell's history; prefer the terminal or the environment variable. No
  output, trace or error shows it, even where a service echoes it.

Limits (defaults)
    response size    64 MiB (67108864 bytes) for a SOAP answer and for a WSDL
                     document; a larger Content-Length is refused before the
                     body is read (--max-filesize)
    response head    100 KiB (102400 bytes) of status line and header lines,
                     complete within 10 s of the status line
    connect          30 s (--connect-timeout)
    no progress      60 s without a byte received or sent
    whole call       120 s for servicetest and wsdl-check, 600 s for send,
                     reading a WSDL file from disk included (--max-time)
    local files      a job file, a WSDL file and --cacert must be regular
                     files (a FIFO or a device is refused at once); job and
                     WSDL files are read up to 256 MiB
    answer shape     256 attributes on one element, 256 namespace
                     declarations in scope, nesting 256 deep, no DTD;
                     references may make 16 times the answer plus 16 MiB
                     of text and copies; a reference cycle is an error
  The error names the limit that struck and its value.

send
  Calls osImpExpInterface with the job read from JOB.json and prints the
  response as JSON:
    {"webServiceReqId": ..., "result": ...,
     "errors": [{"errorCode": ..., "errorDescription": ...}]}
  or null when the answer held no result. Address and other options as for
  servicetest. Exit status 0; 2 with "HATA: " and the message on standard
  error when the job file is bad (nothing is sent) or the call failed.

request
  Prints the exact request document that would be sent for ServiceTest
  ("request servicetest") or for osImpExpInterface with the job in JOB.json;
  sends nothing. Exit status 0; 2 for a bad job file. (A job file named
  "servicetest" is given as ./servicetest.)

wsdl-check
  Reads the WSDL 1.1 document at LOCATION (an http or https URL, or a file)
  as --wsdl does and compares it with the built-in ITorvexa binding: service
  ITorvexaservice, port ITorvexaPort and its address path /soap/ITorvexa;
  each operation's soapAction, style, use and body namespace; each message
  part and its type; every complex type's fields (names, order, types) and
  every array's item type. Prints one line per difference under the service,
  operation or type it concerns:
    drift: WHERE: the binding expects X, the WSDL says Y
  and "note:" lines for differences the wire does not see (another array
  type name, a SOAP-encoded array declared another way, another name for
  the part that carries the result, an operation the binding never calls).
  OPTIONS (credentials, proxy, trace, limits) as for servicetest.
  Exit status: 0 nothing but notes differs, 1 something drifts, 2 the
  document cannot be read or is not WSDL ("HATA: " and why on standard
  error).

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
    --threads N         answer requests over 4 KiB (jobs) with N threads
                        (1-256; default: one per CPU); one more thread serves
                        the connections and answers the smaller requests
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
  xsd:decimal (kept digit for digit; a JSON number is also accepted and
  kept digit for digit as written, an exponent moving the point),
  date-times strings holding an xsd:dateTime (kept as written). Missing keys
  keep their initial values. See tools/examples/job.json.
  Refused, with the $.path of the value: a key given twice in one object;
  a string holding a control character other than tab, line feed and
  carriage return (XML 1.0 cannot carry them); nesting deeper than 64
  levels; a number beyond a double's range such as 1e400.
)";
    return text;
}

// Entry point for a whole command line without the program name. Exceptions thrown by a command
// end here as a message and status 2; the streams come from `environment`, so a caller can capture
// the output.
int RunTorvexa(std::span<const std::string> args, const TToolEnvironment& environment)
{
    // Comes before any command because they work with the types and metadata of this binding. It
    // stands outside the try block, so a failure in it goes to the caller.
    ITorvexa1::InitITorvexa1();
    try {
        if (args.empty())
            throw EUsage("no command given");
        const std::string& command = args.front();
        // args is not empty at this point, which subspan(1) requires; for a command without
        // arguments the result is an empty span.
        const auto rest = args.subspan(1);
        // Looked at before Split sees any word, so help is recognised only as the first word:
        // "send --help" is an unknown option of send.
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
        if (command == "wsdl-check")
            return WSDLCheckCommand(rest, environment);
        throw EUsage("unknown command \"" + command + "\"");
    } catch (const EUsage& e) {
        environment.Err << "torvexa: " << soap::PrintableMessage(e) << "\nTry 'torvexa --help'.\n" << std::flush;
        return 2;
    } catch (const std::exception& e) {
        environment.Err << "HATA: " << soap::PrintableText(e.what()) << '\n' << std::flush;
        return 2;
    }
}

} // namespace tools
