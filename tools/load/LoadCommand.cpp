#include "tools/load/LoadCommand.h"

#include "binding/ITorvexa.h"
#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "soap/base/Format.h"
#include "soap/base/Platform.h"
#include "soap/base/PrintableText.h"
#include "soap/proxy/HTTPRIO.h"
#include "tools/cli/ClientCommands.h"
#include "tools/cli/MessageJson.h"
#include "tools/cli/OutputFiles.h"
#include "tools/cli/ServiceOptions.h"
#include "tools/load/LoadReport.h"
#include "tools/load/LoadRun.h"
#include "tools/load/LoadTexts.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>

namespace tools {

namespace {

// Whole-call limit of each call, as for servicetest.
constexpr std::chrono::seconds LoadMaxTime{120};
// Also keeps the conversion in ParseDuration in range: 24 h is 8.64e13 ns, far below the limit of
// a 64-bit integer.
constexpr std::chrono::hours MaxLoadDuration{24};

constexpr TOption Connections{
    .Name = "--connections",
    .Short = 'c',
    .Value = "N",
    .Help = "keep N calls in flight, each on a kept-alive\n"
            "connection of its own (1-1000; default 1)",
};
constexpr TOption Duration{
    .Name = "--duration",
    .Short = 'd',
    .Value = "DURATION",
    .Help = "start calls for this long: 500ms, 10s, 2m, 1h, or\n"
            "seconds without a unit (at most 24h) ...",
};
constexpr TOption Count{
    .Name = "--count",
    .Short = 'n',
    .Value = "COUNT",
    .Help = "... or make COUNT calls (1-100000000)",
};
constexpr TOption Rate{
    .Name = "--rate",
    .Value = "R",
    .Help = "start R calls per second, each at its due time,\n"
            "and measure each latency from that due time, so\n"
            "that a stalled service shows in it (0.001-1000000)",
};
constexpr TOption LoadJsonOption{
    .Name = "--json",
    .Help = "print one JSON object instead of the summary:\n"
            "calls, seconds, callsPerSecond, interrupted (true\n"
            "when a stop request ended the run), outcomes (code,\n"
            "fault, http, error, and otherFaults, otherErrors\n"
            "past the ten most frequent texts),\n"
            "latencyMs (min, p50, p90, p99, p999, max; with\n"
            "--rate also latencyFromSendMs), cpuSecondsPerCall",
};
constexpr TOption Report{
    .Name = "--report",
    .Value = "FILE.svg",
    .Help = "also write a picture of the run: calls per second\n"
            "(all, and those not \"00\") and p50/p99 latency per\n"
            "second, and the outcomes",
    .Files = "svg",
};

const THelpSection& LoadSection()
{
    static const THelpSection section{
        .Heading = "load",
        .Text = "  Calls ServiceTest (\"load servicetest\") or osImpExpInterface with the job in\n"
                "  JOB.json many times at once, decodes every answer and counts it: code \"00\",\n"
                "  each other code, SOAP fault (by faultstring), HTTP status, transport error\n"
                "  (by text). A \"${n}\" in a text of the job becomes the call's number from 1.\n"
                "  At the end it prints calls, calls/s, the outcome table (the ten most\n"
                "  frequent faults and errors), the latency of every call (min, p50, p90,\n"
                "  p99, p99.9, max, exact) and the processor time per call. On a terminal a\n"
                "  status line is refreshed once a second. Ctrl-C ends the run and still\n"
                "  prints the summary. Memory: 8 bytes per call recorded (16 with --rate),\n"
                "  and at most 16 MiB of distinct codes and texts (calls past them count\n"
                "  under one text that says so).\n",
        .Options = {&Connections, &Duration, &Count, &Rate, &LoadJsonOption, &Report},
        .Column = 22,
        .After = "  Address, credentials, proxy, TLS and limits as for send; each call's\n"
                 "  whole-call limit is 120 s (--max-time).\n"
                 "  Exit status: 0 every call answered \"00\", 1 any other code, fault, HTTP or\n"
                 "  transport error, 2 the run could not be made (\"HATA: \" and why on\n"
                 "  standard error) or no call ended.\n",
    };
    return section;
}

// DURATION of -d: a decimal number and a unit (ms, s, m, h; s when none).
std::chrono::nanoseconds ParseDuration(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Whatever follows the number is the unit: "1.5m" gives 1.5 and "m", thus 9e10 ns or 90 s. A
    // text such as "10 s" leaves " s", which matches no unit, and `scale` stays 0.
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    double scale = 0;
    if (unit.empty() || unit == "s")
        scale = 1e9;
    else if (unit == "ms")
        scale = 1e6;
    else if (unit == "m")
        scale = 60e9;
    else if (unit == "h")
        scale = 3600e9;
    const double ns = value * scale;
    // Written as !(ns >= 1e6) so that NaN, which from_chars accepts as "nan", is refused along
    // with negative values and those below 1 ms. The upper bound catches "inf". Both tests must
    // come before the cast below, which is undefined for values that do not fit.
    if (error != std::errc() || scale == 0 || !(ns >= 1e6) ||
        ns > std::chrono::duration<double, std::nano>(MaxLoadDuration).count())
        throw EUsage(soap::Format(texts::BadDuration, {text}));
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

double ParseRate(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "100/s" is refused. The negated comparison also
    // refuses NaN.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0.001) || value > 1e6)
        throw EUsage(soap::Format(texts::BadRate, {text}));
    return value;
}

TLoadPlan Plan(const TArguments& arguments)
{
    TLoadPlan plan;
    if (const std::string* c = arguments.Option(Connections.Name))
        plan.Connections = static_cast<std::size_t>(Number(*c, "-c", 1, MaxLoadConnections));
    const std::string* duration = arguments.Option(Duration.Name);
    const std::string* count = arguments.Option(Count.Name);
    // Exactly one of the two bounds has to be given; each of the other two cases has its own
    // message.
    if (duration && count)
        throw EUsage(texts::BothBounds);
    if (!duration && !count)
        throw EUsage(texts::NoBound);
    if (count)
        plan.Count = static_cast<std::uint64_t>(Number(*count, "-n", 1, MaxLoadCalls));
    if (duration)
        plan.Duration = ParseDuration(*duration);
    if (const std::string* rate = arguments.Option(Rate.Name)) {
        plan.Rate = ParseRate(*rate);
        // A count is already limited by its own range, but a duration with a rate limits the calls
        // only through their product. By the maximum in the help, 100000 per second for 1h is
        // refused, since it would make 360000000 calls. A duration without a rate is not checked,
        // as its number of calls is not known beforehand.
        if (duration && plan.Rate * std::chrono::duration<double>(plan.Duration).count() > MaxLoadCalls)
            throw EUsage(soap::Format(texts::RateTooHigh, {*rate, *duration, std::int64_t{MaxLoadCalls}}));
    }
    return plan;
}

int RunLoadCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    if (arguments.Operands.size() != 1)
        throw EUsage(texts::OneOperand);
    const TLoadPlan plan = Plan(arguments);
    const TConnection connection = Connection(arguments, environment, LoadMaxTime);
    const std::string& what = arguments.Operands.front();
    std::ostream* report = nullptr;
    std::unique_ptr<TLoadCall> call;
    // The job is kept for the life of the run: the request was made from it.
    std::unique_ptr<soap::TRemotable> job;
    try {
        if (const std::string* file = arguments.Option(Report.Name)) {
            report = &OutputFiles(environment).Open(*file, "the report");
        }
        const auto& intf = ITorvexa1::ITorvexa::MetaData();
        if (what == "servicetest") {
            call = std::make_unique<TLoadCall>(
                ServiceProxy(connection.Target), intf, ITorvexaMethodIndex("ServiceTest"),
                std::span<const soap::TArgValue>{}, [](soap::TResultValue& result) {
                    const auto* code = std::get_if<std::string>(&result);
                    return code ? *code : std::string();
                });
        } else {
            job = ReadMessageJsonFile(what, ITorvexa1::ImpExpInterface::StaticType());
            const std::vector<soap::TArgValue> args{static_cast<const soap::TRemotable*>(job.get())};
            call = std::make_unique<TLoadCall>(
                ServiceProxy(connection.Target), intf, ITorvexaMethodIndex("osImpExpInterface"), std::span<const soap::TArgValue>(args),
                [](soap::TResultValue& result) {
                    const auto* object = std::get_if<std::unique_ptr<soap::TRemotable>>(&result);
                    const auto* answer = object && *object
                                             ? dynamic_cast<const ITorvexa1::ImpExpInterface_Res*>(object->get())
                                             : nullptr;
                    return answer ? answer->get_result() : std::string();
                });
        }
    } catch (const soap::Exception& e) {
        environment.Err << "HATA: " << connection.Shown(soap::PrintableMessage(e)) << '\n' << std::flush;
        return 2;
    }

    const bool json = arguments.Flag(LoadJsonOption.Name);
    const bool terminal = !json && soap::platform::StandardOutputIsTerminal();
    std::optional<soap::platform::TStopRequests> signals;
    TLoadHooks hooks;
    hooks.StopRequested = environment.StopRequested;
    if (!hooks.StopRequested) {
        signals.emplace();
        hooks.StopRequested = [&] { return signals->TakePending(); };
    }
    if (terminal)
        hooks.EverySecond = [&](const TLoadProgress& progress) {
            environment.Out << '\r' << LoadStatusLine(progress) << "\x1b[K" << std::flush;
        };
    TLoadResult result = RunLoad(plan, *call, hooks);
    signals.reset();
    if (terminal)
        environment.Out << "\r\x1b[K";
    if (report)
        *report << connection.Shown(LoadSvg(result, "torvexa load " + soap::PrintableText(what))) << std::flush;
    environment.Out << connection.Shown(json ? LoadJson(result) + '\n' : LoadSummary(result)) << std::flush;
    if (result.Calls == 0)
        return 2;
    return result.Failures() == 0 ? 0 : 1;
}

} // namespace

// The static object is created once, and references to it stay valid until the program ends.
const TCommand& LoadCommand()
{
    static const TCommand command{
        .Name = "load",
        .Synopsis = "torvexa load servicetest|JOB.json [--address ADDR | --wsdl LOCATION] [-c N]\n"
                    "             (-d DURATION | -n COUNT) [--rate R] [--json] [--report FILE.svg] [OPTIONS]",
        .Options = ServiceCommandOptions({&Connections, &Duration, &Count, &Rate, &LoadJsonOption, &Report}),
        .Help = {&LoadSection(), &TransportSection(), &LimitsSection(), &JobFileSection()},
        .OperandWords = "servicetest",
        .OperandFiles = "json",
        .Run = RunLoadCommand,
    };
    return command;
}

} // namespace tools
