#include "tools/cli/ClientCommands.h"

#include "binding/ITorvexa.h"
#include "client/ServiceTestCommand.h"
#include "soap/base/MaskedURL.h"
#include "soap/base/PrintableText.h"
#include "soap/message/RequestEncoder.h"
#include "tools/cli/JsonValue.h"
#include "tools/cli/MessageJson.h"
#include "tools/cli/ServiceOptions.h"
#include "tools/cli/WSDLCheck.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace tools {

namespace {

// Has no Value, which makes it a flag to the parser: "--json=1" is refused. Its address is stored
// in the help section and in the command's option list, so it has to live as long as the program.
constexpr TOption Json{
    .Name = "--json",
    .Help = "print one JSON object instead of the console lines:\n"
            "address, endpoint, outcome (\"ok\" for code \"00\",\n"
            "\"code\" for another code, \"failed\"), code, lines,\n"
            "httpStatus, tls (protocol, cipher, subject, issuer,\n"
            "notBefore, notAfter; null over plain HTTP), timings\n"
            "in milliseconds from the start of the request\n"
            "(nameLookup, connect, tls, firstByte, total), and\n"
            "error when the call failed.",
};

const THelpSection& ServiceTestSection()
{
    static const THelpSection section{
        .Heading = "servicetest",
        .Text = "  Runs the window's \"Servis Test\" command and prints the console lines it\n"
                "  would append, one per line (UTF-8; the line breaks of a parse error's\n"
                "  line as \\r\\n). For a code the window shows no line for (not \"00\",\n"
                "  \"10\" or \"11\") it says so on standard error.\n",
        .Options = {&AddressOption, &WSDLOption, &Json},
        .Column = 22,
        .After = "  Exit status: 0 the service answered \"00\", 1 any other code, 2 the call\n"
                 "  failed.\n",
    };
    return section;
}

// Lists no options of its own. That does not affect parsing, since SplitArguments reads the
// command's Options and not its help sections.
const THelpSection& SendSection()
{
    static const THelpSection section{
        .Heading = "send",
        .Text = "  Calls osImpExpInterface with the job read from JOB.json and prints the\n"
                "  response as JSON:\n"
                "    {\"webServiceReqId\": ..., \"result\": ...,\n"
                "     \"errors\": [{\"errorCode\": ..., \"errorDescription\": ...}]}\n"
                "  or null when the answer held no result. Address and other options as for\n"
                "  servicetest. Exit status 0; 2 with \"HATA: \" and the message on standard\n"
                "  error when the job file is bad (nothing is sent) or the call failed.\n",
    };
    return section;
}

const THelpSection& RequestSection()
{
    static const THelpSection section{
        .Heading = "request",
        .Text = "  Prints the exact request document that would be sent for ServiceTest\n"
                "  (\"request servicetest\") or for osImpExpInterface with the job in JOB.json;\n"
                "  sends nothing. Exit status 0; 2 for a bad job file. (A job file named\n"
                "  \"servicetest\" is given as ./servicetest.)\n",
    };
    return section;
}

// The service, port and path are spelled out by hand in this text, while RunWSDLCheck takes them
// from the binding's constants and the endpoint rule; a change there has to be repeated here.
const THelpSection& WSDLCheckSection()
{
    static const THelpSection section{
        .Heading = "wsdl-check",
        .Text = "  Reads the WSDL 1.1 document at LOCATION (an http or https URL, or a file)\n"
                "  as --wsdl does and compares it with the built-in ITorvexa binding: service\n"
                "  ITorvexaservice, port ITorvexaPort and its address path /soap/ITorvexa;\n"
                "  each operation's soapAction, style, use and body namespace; each message\n"
                "  part and its type; every complex type's fields (names, order, types) and\n"
                "  every array's item type. Prints one line per difference under the service,\n"
                "  operation or type it concerns:\n"
                "    drift: WHERE: the binding expects X, the WSDL says Y\n"
                "  and \"note:\" lines for differences the wire does not see (another array\n"
                "  type name, a SOAP-encoded array declared another way, another name for\n"
                "  the part that carries the result, an operation the binding never calls).\n"
                "  OPTIONS (credentials, proxy, trace, limits) as for servicetest.\n"
                "  Exit status: 0 nothing but notes differs, 1 something drifts, 2 the\n"
                "  document cannot be read or is not WSDL (\"HATA: \" and why on standard\n"
                "  error).\n",
    };
    return section;
}

} // namespace

// Used by both send and request. Closing moves it behind the sections of every command in the full
// reference, so it does not interrupt them.
const THelpSection& JobFileSection()
{
    static const THelpSection section{
        .Heading = "The job file",
        .Text = "  A JSON object for ImpExpInterface. Keys are the element names on the wire\n"
                "  (\"type\", \"var\" and \"unit\" for type_, var_ and unit_); objects nest as in\n"
                "  the message types, arrays hold objects or null for an empty slot, null\n"
                "  stands for an absent object. Texts are strings, Integer fields integers\n"
                "  within 32 bits, Boolean fields true/false, decimals strings holding an\n"
                "  xsd:decimal (kept digit for digit; a JSON number is also accepted and\n"
                "  kept digit for digit as written, an exponent moving the point),\n"
                "  date-times strings holding an xsd:dateTime (kept as written). Missing keys\n"
                "  keep their initial values. See tools/examples/job.json.\n"
                "  Refused, with the $.path of the value: a key given twice in one object;\n"
                "  a string holding a control character other than tab, line feed and\n"
                "  carriage return (XML 1.0 cannot carry them); nesting deeper than 64\n"
                "  levels; a number beyond a double's range such as 1e400.\n",
        .Closing = true,
    };
    return section;
}

std::vector<const TOption*> ServiceCommandOptions(std::vector<const TOption*> more)
{
    std::vector<const TOption*> options{&AddressOption, &WSDLOption};
    // The two iterators come from separate calls, so this relies on TransportOptions returning a
    // reference to the same list each time. The order built here is also the order in which the
    // completion lists the options.
    options.insert(options.end(), TransportOptions().begin(), TransportOptions().end());
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

namespace {

std::unique_ptr<ITorvexa1::ImpExpInterface> ReadJob(const std::string& file)
{
    auto object = ReadMessageJsonFile(file, ITorvexa1::ImpExpInterface::StaticType());
    // The cast is unchecked; it is right only because the reader was asked for ImpExpInterface's
    // own type, so the two must be changed together. Ownership passes straight from one pointer to
    // the other.
    return std::unique_ptr<ITorvexa1::ImpExpInterface>(static_cast<ITorvexa1::ImpExpInterface*>(object.release()));
}

} // namespace

// Matches the exact spelling, case included, and returns the entry's Pos rather than its place in
// the loop. The std::logic_error is no soap::Exception, so the handler in RunRequestCommand lets
// it through to RunCommandLine.
int ITorvexaMethodIndex(std::string_view name)
{
    const auto& methods = ITorvexa1::ITorvexa::MetaData().Methods;
    for (const soap::TIntfMethEntry& method : methods)
        if (method.Name == name)
            return method.Pos;
    throw std::logic_error("ITorvexa has no operation " + std::string(name));
}

namespace {

// Milliseconds from libcurl's microseconds, kept to the microsecond.
double Milliseconds(std::int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

// The one JSON object of `servicetest --json`.
std::string ServiceTestJson(const TServiceTarget& target, const TServiceTestReport& report)
{
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps keys in the order they are assigned, so the statements below fix
    // the order of the output.
    const soap::THTTPCallFacts& facts = report.Facts;
    Json out;
    // A WSDL location takes precedence over the address, and is masked because a URL can carry a
    // password.
    out["address"] = soap::MaskedURL(target.WSDLLocation.empty() ? target.Address : target.WSDLLocation);
    out["endpoint"] = report.Endpoint.empty() ? Json() : Json(report.Endpoint);
    // An absent code means the call failed. Otherwise "00" gives "ok", and another code, say "07",
    // gives "code" with the value itself in the next key.
    out["outcome"] = !report.Code ? "failed" : *report.Code == "00" ? "ok" : "code";
    out["code"] = report.Code ? Json(*report.Code) : Json();
    out["lines"] = report.Lines;
    // A status of 0 stands for no HTTP answer and is written as null, so a reader need not treat 0
    // as a status.
    out["httpStatus"] = facts.Status ? Json(facts.Status) : Json();
    if (facts.TLS.Protocol.empty()) {
        out["tls"] = nullptr;
    } else {
        out["tls"] = {{"protocol", facts.TLS.Protocol},   {"cipher", facts.TLS.Cipher},
                      {"subject", facts.TLS.Subject},     {"issuer", facts.TLS.Issuer},
                      {"notBefore", facts.TLS.NotBefore}, {"notAfter", facts.TLS.NotAfter}};
    }
    // A total of 0 is taken as nothing measured, and the whole object becomes null instead of a
    // row of zeros. Otherwise the values are converted from microseconds: 1500 becomes 1.5.
    if (facts.Times.Total == 0) {
        out["timings"] = nullptr;
    } else {
        out["timings"] = {{"nameLookup", Milliseconds(facts.Times.NameLookup)},
                          {"connect", Milliseconds(facts.Times.Connect)},
                          {"tls", Milliseconds(facts.Times.TLS)},
                          {"firstByte", Milliseconds(facts.Times.FirstByte)},
                          {"total", Milliseconds(facts.Times.Total)}};
    }
    // The key exists only for a failed call, unlike the others, which are always present and may
    // be null.
    if (!report.Code)
        out["error"] = report.Error;
    return JsonText(out);
}

int RunServiceTestCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    if (!arguments.Operands.empty())
        throw EUsage("servicetest takes no argument \"" + arguments.Operands.front() + "\"");
    const TConnection connection = Connection(arguments, environment, ServiceTestMaxTime);
    if (!arguments.Flag(Json.Name)) {
        std::string code;
        const int status = RunServiceTest(
            connection.Target,
            [&](const std::string& line) {
                // One terminal line for each console line: the line breaks
                // the window shows in a parse error's line are escaped too
                // (the rest of the line is escaped already).
                environment.Out << connection.Shown(soap::PrintableText(line)) << '\n' << std::flush;
            },
            nullptr, &code);
        // A code without a result line would leave status 1 unexplained.
        if (status == 1 && !client::HasResultLine(code))
            environment.Err << connection.Shown("torvexa: the service answered code \"" + soap::PrintableText(code) +
                                                "\", which the window shows no line for")
                            << '\n'
                            << std::flush;
        return status;
    }
    TServiceTestReport report;
    const int status = RunServiceTest(connection.Target, [](const std::string&) {}, &report);
    environment.Out << connection.Shown(ServiceTestJson(connection.Target, report)) << '\n' << std::flush;
    return status;
}

int RunSendCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    if (arguments.Operands.size() != 1)
        throw EUsage("send needs exactly one job file");
    // Stays outside the try: EUsage is itself a soap::Exception, so one thrown inside would be
    // printed as "HATA: " by the handler below and lose the "Try 'torvexa --help'" line that
    // RunCommandLine adds.
    const TConnection connection = Connection(arguments, environment, SendMaxTime);
    try {
        // The job is read completely before SendJob is called, so a file that cannot be read or
        // parsed ends in the handler with nothing sent.
        const auto job = ReadJob(arguments.Operands.front());
        const auto response = SendJob(connection.Target, *job);
        // Written in pieces as it is made, unless a password must be masked:
        // a piece could end inside one, so then the whole text is masked.
        if (connection.Secrets.empty())
            WriteMessageJson(response.get(), [&](std::string_view piece) { environment.Out << piece; });
        else
            environment.Out << connection.Shown(WriteMessageJson(response.get()));
        environment.Out << '\n' << std::flush;
        // The status reports only that the call worked; errors listed inside the response do not
        // change it.
        return 0;
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << connection.Shown(soap::PrintableMessage(e)) << '\n' << std::flush;
        return 2;
    }
}

int RunRequestCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    if (arguments.Operands.size() != 1)
        throw EUsage("request needs \"servicetest\" or one job file");
    const std::string& what = arguments.Operands.front();
    try {
        // Declared out here because the argument list below holds a plain pointer to the job; it
        // has to live until Encode has finished. For ServiceTest it stays null and the argument
        // list stays empty.
        std::unique_ptr<ITorvexa1::ImpExpInterface> job;
        std::vector<soap::TArgValue> values;
        int method = 0;
        // The word is compared before any file is looked for, so it wins over a file of that name.
        // With "./servicetest" the comparison fails and the file is read.
        if (what == "servicetest") {
            method = ITorvexaMethodIndex("ServiceTest");
        } else {
            job = ReadJob(what);
            method = ITorvexaMethodIndex("osImpExpInterface");
            values.emplace_back(static_cast<const soap::TRemotable*>(job.get()));
        }
        soap::TEncodeCall call{&ITorvexa1::ITorvexa::MetaData(), method, values, {}, soap::DefaultConvertOptions};
        const std::string document = soap::TRequestEncoder().Encode(call);
        // Written by length and without a line feed at the end, so that the output is exactly the
        // encoded document and can be saved or compared as it is.
        environment.Out.write(document.data(), static_cast<std::streamsize>(document.size()));
        environment.Out.flush();
        return 0;
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
}

int RunWSDLCheckCommand(const TArguments& given, const TToolEnvironment& environment)
{
    if (given.Operands.size() != 1)
        throw EUsage("wsdl-check needs exactly one WSDL location (a URL or a file)");
    // The location is what --wsdl gives the other commands, with the same
    // transport options and the servicetest's whole-call limit.
    TArguments arguments = given;
    arguments.Options.emplace(WSDLOption.Name, given.Operands.front());
    const TConnection connection = Connection(arguments, environment, ServiceTestMaxTime);
    // RunWSDLCheck writes its lines in many small pieces. Both streams are collected so that Shown
    // sees whole texts; masking piece by piece could miss a password split between two writes.
    std::ostringstream out, err;
    const int status = RunWSDLCheck(connection.Target, out, err);
    environment.Out << connection.Shown(out.str()) << std::flush;
    environment.Err << connection.Shown(err.str()) << std::flush;
    return status;
}

} // namespace

// Its --json option is added to the shared list, which is what makes SplitArguments accept it;
// being in the help section alone would not be enough.
const TCommand& ServiceTestCommand()
{
    static const TCommand command{
        .Name = "servicetest",
        .Synopsis = "torvexa servicetest [--address ADDR | --wsdl LOCATION] [--json] [OPTIONS]",
        .Options = ServiceCommandOptions({&Json}),
        .Help = {&ServiceTestSection(), &TransportSection(), &LimitsSection()},
        .Run = RunServiceTestCommand,
    };
    return command;
}

const TCommand& SendCommand()
{
    static const TCommand command{
        .Name = "send",
        .Synopsis = "torvexa send JOB.json [--address ADDR | --wsdl LOCATION] [OPTIONS]",
        .Options = ServiceCommandOptions(),
        .Help = {&SendSection(), &TransportSection(), &LimitsSection(), &JobFileSection()},
        .OperandFiles = "json",
        .Run = RunSendCommand,
    };
    return command;
}

// Leaves Options empty, so everything but --help is refused as an unknown option. That fits a
// command that opens no connection.
const TCommand& RequestCommand()
{
    static const TCommand command{
        .Name = "request",
        .Synopsis = "torvexa request servicetest\n"
                    "torvexa request JOB.json",
        .Help = {&RequestSection(), &JobFileSection()},
        .OperandWords = "servicetest",
        .OperandFiles = "json",
        .Run = RunRequestCommand,
    };
    return command;
}

// Takes the transport options alone, without the address and WSDL options that
// ServiceCommandOptions puts in front, since its one operand says where the document is.
const TCommand& WSDLCheckCommand()
{
    static const TCommand command{
        .Name = "wsdl-check",
        .Synopsis = "torvexa wsdl-check LOCATION [OPTIONS]",
        .Options = TransportOptions(),
        .Help = {&WSDLCheckSection(), &TransportSection(), &LimitsSection()},
        .OperandFiles = "wsdl xml",
        .Run = RunWSDLCheckCommand,
    };
    return command;
}

// The list holds pointers to the static commands, so returning it by value copies no command. Its
// order is that of the reference and of the completion's command names.
TCommandLine ClientCommandLine()
{
    return {{&ServiceTestCommand(), &SendCommand(), &RequestCommand(), &WSDLCheckCommand()}};
}

} // namespace tools
