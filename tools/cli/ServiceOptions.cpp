#include "tools/cli/ServiceOptions.h"
#include "tools/cli/TerminalText.h"

#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "soap/http/TraceRedaction.h"
#include "tools/cli/OutputFiles.h"

#include <cstdlib>
#include <limits>

namespace tools {

namespace {

constexpr TOption CACert{
    .Name = "--cacert",
    .Value = "FILE",
    .Help = "HTTPS: trust only the certificate authorities in\n"
            "this PEM file instead of the system's.",
    .Files = "pem crt",
};
// The Secret kind makes BlankPasswords overwrite what follows the first ':': "-u ann:pw1" becomes
// "-u ann:***". A value without ':' is left as it is.
constexpr TOption User{
    .Name = "--user",
    .Short = 'u',
    .Value = "USER[:PASSWORD]",
    .Help = "answer the service's HTTP authentication (Basic,\n"
            "Digest, NTLM, Negotiate) on the request after its\n"
            "401. Without \":PASSWORD\" the password is read\n"
            "from the terminal without echo, or, when standard\n"
            "input is no terminal, from TORVEXA_PASSWORD; with\n"
            "neither, exit status 2.",
    .Secret = TSecretValue::UserPassword,
};
// Only the password inside the URL is blanked in the arguments, so the rest of the proxy address
// stays readable there.
constexpr TOption Proxy{
    .Name = "--proxy",
    .Short = 'x',
    .Value = "URL",
    .Help = "send every request through this HTTP proxy\n"
            "(http://host:port). Without it the proxy\n"
            "environment applies (http_proxy, https_proxy,\n"
            "all_proxy, no_proxy).",
    .Secret = TSecretValue::URL,
};
constexpr TOption NoProxy{
    .Name = "--noproxy",
    .Value = "LIST",
    .Help = "hosts reached without proxy, comma-separated\n"
            "(\"*\" for all; \"\" for none, overriding no_proxy).",
};
// Credentials() recognises this very object by its address to ask for the "proxy password", so it
// has to be passed by reference, not as a copy.
constexpr TOption ProxyUser{
    .Name = "--proxy-user",
    .Value = "USER[:PASSWORD]",
    .Help = "answer the proxy's authentication (407); the\n"
            "password as for --user, from\n"
            "TORVEXA_PROXY_PASSWORD.",
    .Secret = TSecretValue::UserPassword,
};
// Has no Value: Connection() reads it as a flag, and only when --trace is absent.
constexpr TOption Verbose{
    .Name = "--verbose",
    .Short = 'v',
    .Help = "trace every request of the call, WSDL loading\n"
            "included, to standard error: request and response\n"
            "heads and bodies (\"> \" sent, \"< \" received), the\n"
            "HTTP library's connection notes (\"* \", the proxy\n"
            "used among them), TLS protocol, cipher and server\n"
            "certificate, and phase times. Authorization and\n"
            "Proxy-Authorization values, cookie values and the\n"
            "passwords given (also echoed by a server, also in\n"
            "base64 as user:password) show as ***; control\n"
            "characters are escaped as on the console.",
};
// Takes precedence over --verbose: with both given, the trace goes to the file and not to standard
// error.
constexpr TOption Trace{
    .Name = "--trace",
    .Value = "FILE",
    .Help = "write that trace to FILE instead of standard\n"
            "error; a FIFO that no process reads is refused at\n"
            "once.",
    .Files = "*",
};
constexpr TOption TraceMax{
    .Name = "--trace-max",
    .Value = "BYTES",
    .Help = "show at most BYTES of each body in the trace\n"
            "(default 65536), with a note of the bytes shown\n"
            "and the full size; a UTF-8 character is never cut.",
};
// The three limits share one help text, given with the last.
constexpr TOption MaxFileSize{.Name = "--max-filesize", .Value = "BYTES"};
constexpr TOption ConnectTimeout{.Name = "--connect-timeout", .Value = "SECONDS"};
constexpr TOption MaxTime{
    .Name = "--max-time",
    .Value = "SECONDS",
    .Help = "change the limits below (0: no limit).",
};

// USER[:PASSWORD] of --user or --proxy-user. Without ":PASSWORD" the
// password is read from the terminal without echo when standard input is
// one, else from the environment variable `variable`.
soap::TCredentials Credentials(const std::string& value, const TOption& option, const char* variable,
                               const TToolEnvironment& environment)
{
    const auto colon = value.find(':');
    soap::TCredentials credentials{value.substr(0, colon), {}};
    if (colon != std::string::npos) {
        credentials.Password = value.substr(colon + 1);
        return credentials;
    }
    if (soap::platform::StandardInputIsTerminal()) {
        environment.Err << "Enter " << (&option == &ProxyUser ? "proxy " : "") << "password for user '"
                        << soap::PrintableText(credentials.UserName) << "': " << std::flush;
        soap::platform::ReadLineWithoutEcho(credentials.Password);
        // Typed on a terminal of another character set: sent as UTF-8, as
        // the window sends it.
        if (const std::string charset = TerminalCharset(); !charset.empty())
            credentials.Password = TerminalInputToUtf8(credentials.Password, charset);
        environment.Err << '\n' << std::flush;
        return credentials;
    }
    if (const char* password = std::getenv(variable)) {
        credentials.Password = password;
        return credentials;
    }
    throw EUsage("no password for " + std::string(option.Name) + " " + credentials.UserName +
                 ": give USER:PASSWORD, type it at a terminal, or set " + variable);
}

std::chrono::seconds Seconds(const std::string& text, const TOption& option)
{
    return std::chrono::seconds(Number(text, option.Name, 0, 31536000));
}

std::uint64_t Bytes(const std::string& text, const TOption& option)
{
    // Number() works within long long, hence the upper bound; the lower bound 0 rules out
    // negatives, so the cast changes no value.
    return static_cast<std::uint64_t>(Number(text, option.Name, 0, std::numeric_limits<long long>::max()));
}

} // namespace

const TOption AddressOption{
    .Name = "--address",
    .Value = "ADDR",
    .Help = "the service address as typed in the window; the\n"
            "endpoint is ADDR followed by \"/soap/ITorvexa\". Default:\n"
            "ServisAdres of the window's TorvexaTest.ini (beside\n"
            "this program, or in $XDG_CONFIG_HOME/TorvexaTest,\n"
            "~/.config/TorvexaTest by default, when this program's\n"
            "folder is not writable and holds none),\n"
            "else https://localhost:8080; a settings file that\n"
            "cannot be read is reported on standard error.",
    .Secret = TSecretValue::URL,
};

// Cannot be combined with --address; Connection() refuses the pair.
const TOption WSDLOption{
    .Name = "--wsdl",
    .Value = "LOCATION",
    .Help = "WSDL mode instead: endpoint, SOAP actions and namespace\n"
            "come from the WSDL document at LOCATION (an http or\n"
            "https URL, or a file), service ITorvexaservice, port\n"
            "ITorvexaPort.",
    .Files = "wsdl xml",
    .Secret = TSecretValue::URL,
};

const std::vector<const TOption*>& TransportOptions()
{
    // This is the order of the reference. MaxFileSize and ConnectTimeout have no help text and
    // must stay directly before MaxTime, or AppendOptions would join them to the line of another
    // option. Being built on the first call, the list does not depend on the initialisation order
    // of other source files.
    static const std::vector<const TOption*> options{&CACert, &User,     &Proxy,       &NoProxy,        &ProxyUser, &Verbose,
                                                     &Trace,  &TraceMax, &MaxFileSize, &ConnectTimeout, &MaxTime};
    return options;
}

const THelpSection& TransportSection()
{
    // One static object for all callers: ReferenceText recognises a section already printed by its
    // address, so a copy per command would be printed again. With Column 27, help starts beside
    // forms of up to 25 characters, indent included: "-v, --verbose" takes 4 + 13 = 17 and shares
    // its line, while "-u, --user USER[:PASSWORD]" takes 4 + 26 = 30 and gets its help on the
    // next.
    static const THelpSection section{
        .Heading = "Options of servicetest and send (curl's names and meanings)",
        .Options = TransportOptions(),
        .Column = 27,
        .After = "  A password given on the command line (-u, --proxy-user, or in the URL of\n"
                 "  --address, --wsdl, --proxy) is blanked in the process listing (ps) as soon\n"
                 "  as torvexa starts, but shows there for that moment and stays in the\n"
                 "  shell's history; prefer the terminal or the environment variable. No\n"
                 "  output, trace or error shows it, even where a service echoes it.\n",
    };
    return section;
}

const THelpSection& LimitsSection()
{
    // Static for the same reason as the transport section. The figures are plain text, not derived
    // from the constants, so a changed limit has to be changed here too: 120 s and 600 s repeat
    // ServiceTestMaxTime and SendMaxTime, and 64 MiB is 64 * 1024 * 1024 = 67108864 bytes.
    static const THelpSection section{
        .Heading = "Limits (defaults)",
        .Text = "    response size    64 MiB (67108864 bytes) for a SOAP answer and for a WSDL\n"
                "                     document; a larger Content-Length is refused before the\n"
                "                     body is read (--max-filesize)\n"
                "    response head    100 KiB (102400 bytes) of status line and header lines,\n"
                "                     complete within 10 s of the status line\n"
                "    connect          30 s (--connect-timeout)\n"
                "    no progress      60 s without a byte received or sent\n"
                "    whole call       120 s for servicetest and wsdl-check, 600 s for send,\n"
                "                     reading a WSDL file from disk included (--max-time)\n"
                "    local files      a job file, a WSDL file and --cacert must be regular\n"
                "                     files (a FIFO or a device is refused at once); job and\n"
                "                     WSDL files are read up to 256 MiB\n"
                "    answer shape     256 attributes on one element, 256 namespace\n"
                "                     declarations in scope, nesting 256 deep, no DTD;\n"
                "                     references may make 16 times the answer plus 16 MiB\n"
                "                     of text and copies; a reference cycle is an error\n"
                "  The error names the limit that struck and its value.\n",
    };
    return section;
}

std::string TConnection::Shown(std::string_view text) const
{
    // The views point into Secrets and are needed only during this call. Text that may carry
    // something a service echoed has to pass through here before it is printed.
    return soap::Redacted(text, std::vector<std::string_view>(Secrets.begin(), Secrets.end()));
}

TConnection Connection(const TArguments& arguments, const TToolEnvironment& environment,
                       std::chrono::seconds defaultMaxTime)
{
    const std::string* address = arguments.Option(AddressOption.Name);
    const std::string* wsdl = arguments.Option(WSDLOption.Name);
    if (address && wsdl)
        throw EUsage("--address and --wsdl exclude each other");
    TConnection connection;
    TServiceTarget& target = connection.Target;
    if (wsdl)
        target.WSDLLocation = *wsdl;
    else
        target.Address = address ? *address : StoredServiceAddress(environment.ProgramDir, [&](const std::string& line) {
            environment.Err << line << '\n' << std::flush;
        });
    TTransportSettings& settings = target.Transport;
    if (const std::string* ca = arguments.RegularFileOption(CACert.Name))
        settings.CAFile = *ca;
    if (const std::string* proxy = arguments.Option(Proxy.Name))
        settings.Proxy = *proxy;
    if (const std::string* noProxy = arguments.Option(NoProxy.Name))
        settings.NoProxy = *noProxy;
    if (const std::string* size = arguments.Option(MaxFileSize.Name))
        settings.MaxFileSize = Bytes(*size, MaxFileSize);
    if (const std::string* connect = arguments.Option(ConnectTimeout.Name))
        settings.ConnectTimeout = Seconds(*connect, ConnectTimeout);
    settings.MaxTime = defaultMaxTime;
    if (const std::string* whole = arguments.Option(MaxTime.Name))
        settings.MaxTime = Seconds(*whole, MaxTime);
    std::uint64_t traceMax = soap::TTextTrace::DefaultMaxBodyBytes;
    if (const std::string* max = arguments.Option(TraceMax.Name))
        traceMax = Bytes(*max, TraceMax);
    if (const std::string* file = arguments.Option(Trace.Name)) {
        try {
            std::ostream& trace = OutputFiles(environment).Open(*file, "the trace file");
            connection.Trace = std::make_unique<soap::TTextTrace>(trace, traceMax);
        } catch (const soap::Exception& e) {
            throw EUsage(e.Message());
        }
    } else if (arguments.Flag(Verbose.Name)) {
        connection.Trace = std::make_unique<soap::TTextTrace>(environment.Err, traceMax);
    }
    settings.Trace = connection.Trace.get();
    // Passwords last, so that a command line with another fault asks nothing.
    if (const std::string* user = arguments.Option(User.Name))
        settings.User = Credentials(*user, User, "TORVEXA_PASSWORD", environment);
    if (const std::string* user = arguments.Option(ProxyUser.Name))
        settings.ProxyUser = Credentials(*user, ProxyUser, "TORVEXA_PROXY_PASSWORD", environment);
    for (const std::optional<soap::TCredentials>* given : {&settings.User, &settings.ProxyUser})
        if (*given)
            soap::AddSecretForms(connection.Secrets, (*given)->UserName, (*given)->Password);
    for (const std::string* url : {&target.Address, &target.WSDLLocation, &settings.Proxy})
        soap::AddURLSecretForms(connection.Secrets, *url);
    return connection;
}

} // namespace tools
