#include "tools/mock/RecordCommand.h"

#include "soap/base/PrintableText.h"
#include "soap/http/CallAbort.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/message/SOAPFaultWriter.h"
#include "tools/cli/ServiceOptions.h"
#include "tools/mock/Answers.h"
#include "tools/mock/HTTPServer.h"
#include "tools/mock/MockCommand.h"
#include "tools/mock/Recording.h"
#include "tools/mock/RequestFacts.h"

#include <memory>
#include <mutex>
#include <ostream>

namespace tools {

namespace {

constexpr TOption Upstream{
    .Name = "--upstream",
    .Value = "URL",
    .Help = "the real service's address (as --address takes it);\n"
            "each request's path is appended",
};
constexpr TOption To{
    .Name = "--to",
    .Value = "DIR",
    .Help = "the folder the exchanges are stored in (made when\n"
            "missing; numbering goes on after what it holds)",
};

const std::vector<const TOption*>& RecordOptions()
{
    // Built on the first call, when the lists it draws on can be asked for. The vector keeps
    // pointers to the options, not copies, so each option has to have static storage.
    static const std::vector<const TOption*> options = [] {
        std::vector<const TOption*> all{&Upstream, &ListenOption, &To};
        const auto& transport = TransportOptions();
        all.insert(all.end(), transport.begin(), transport.end());
        return all;
    }();
    return options;
}

const THelpSection& RecordSection()
{
    static const THelpSection section{
        .Heading = "record",
        .Text = "  Stands between a client and the real service until SIGINT, SIGTERM or\n"
                "  SIGHUP: forwards every request to --upstream, answers with what came\n"
                "  back and stores each SOAP exchange in --to (request and answer bodies,\n"
                "  status, Content-Type, request headers, times), for\n"
                "  `torvexa mock --replay DIR`.\n"
                "  Authorization, Proxy-Authorization and Cookie headers are never stored;\n"
                "  the service is reached with the options below, as send reaches it. An\n"
                "  upstream that cannot be reached gets the client a fault with status 502.\n"
                "  Up to 64 calls are forwarded at once; more wait for one of them.\n",
        .Options = {&Upstream, &ListenOption, &To},
        .Column = 24,
    };
    return section;
}

// The calls record forwards at once; more wait for one of them to end.
constexpr std::size_t RecordWorkers = 64;

// Forwards each request and stores the exchange.
class TRecordService : public THTTPService {
public:
    TRecordService(std::string upstream, TTransportSettings transport, TRecorder& recorder)
        : FUpstream(std::move(upstream)), FTransport(std::move(transport)), FRecorder(recorder)
    {
        while (!FUpstream.empty() && FUpstream.back() == '/')
            FUpstream.pop_back();
    }

    THTTPResponse Handle(const THTTPRequest& request) override
    {
        if (request.Method != "POST" && request.Method != "GET")
            return Reject(405, "record forwards POST and GET requests only");
        soap::THTTPReqResp transport;
        FTransport.ApplyTo(transport);
        transport.Abort = FAbort;
        TRecordedExchange exchange;
        exchange.Request = request;
        try {
            // Only the path and query go on: the authority of a target in
            // absolute form, or anything that would read as one, never does.
            transport.SetURL(FUpstream + request.OriginForm);
            // The trace, when one is written, takes one call at a time.
            std::unique_lock<std::mutex> traceLock;
            if (FTransport.Trace)
                traceLock = std::unique_lock(FTraceLock);
            const auto started = std::chrono::steady_clock::now();
            if (request.Method == "GET") {
                transport.Get(exchange.Body);
            } else {
                const std::string* action = request.Header("SOAPAction");
                std::string_view unquoted = action ? std::string_view(*action) : std::string_view();
                if (unquoted.size() >= 2 && unquoted.front() == '"' && unquoted.back() == '"')
                    unquoted = unquoted.substr(1, unquoted.size() - 2);
                transport.SoapAction = std::string(unquoted);
                transport.Execute(request.Body, exchange.Body);
            }
            exchange.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  started);
        } catch (const soap::Exception& e) {
            return FaultAnswer(502, soap::ServerFaultCode, "the upstream service: " + e.Message());
        }
        exchange.Status = transport.LastCall().Status;
        exchange.ContentType = transport.ContentType();
        exchange.Times = transport.LastCall().Times;
        THTTPResponse response;
        response.Status = exchange.Status;
        response.ContentType = exchange.ContentType;
        response.Body = exchange.Body;
        if (request.Method == "GET") {
            response.LogNote = "forwarded, not recorded";
            return response;
        }
        TRequestFacts facts(request);
        ReadSOAPRequest(facts);
        exchange.Operation = facts.Operation;
        try {
            FRecorder.Store(exchange);
            response.LogNote = "recorded " + exchange.Name + (facts.Operation.empty() ? "" : " " + facts.Operation);
        } catch (const ERecordingError& e) {
            response.LogNote = "not recorded: " + e.Message();
        }
        return response;
    }

    THTTPResponse Reject(int status, const std::string& why) override
    {
        THTTPResponse response = FaultAnswer(status, soap::ClientFaultCode, why);
        response.LogNote = why;
        return response;
    }

    THTTPResponse Fail(const std::string& why) override
    {
        THTTPResponse response = FaultAnswer(500, soap::ServerFaultCode, why);
        response.LogNote = why;
        return response;
    }

    // Ends the calls to the upstream under way, and every one after: when
    // record stops, a client's call must not keep it waiting for the
    // service (up to the whole-call limit), nor be stored unanswered.
    void StopCalls() { FAbort->Abort(); }

private:
    std::string FUpstream;
    TTransportSettings FTransport;
    TRecorder& FRecorder;
    std::mutex FTraceLock;
    std::shared_ptr<soap::TCallAbort> FAbort = std::make_shared<soap::TCallAbort>();
};

int RunRecordCommand(const TArguments& arguments, const TToolEnvironment& environment)
{
    if (!arguments.Operands.empty())
        throw EUsage("record takes no argument \"" + arguments.Operands.front() + "\"");
    const std::string* upstream = arguments.Option(Upstream.Name);
    const std::string* folder = arguments.Option(To.Name);
    if (!upstream || !folder)
        throw EUsage("record needs --upstream URL and --to DIR");
    THTTPServerOptions options;
    if (const std::string* listen = arguments.Option(ListenOption.Name))
        ParseListen(*listen, options.Host, options.Port);
    // Every answer waits on the service: none is given on the thread that
    // serves the connections, and the workers wait on the network, not on a
    // processor, so that a slow service holds up no more than one client's
    // call each.
    options.AnswerOnWorkers = true;
    options.Workers = RecordWorkers;
    const TConnection connection = Connection(arguments, environment, SendMaxTime);

    std::optional<TRecorder> recorder;
    try {
        recorder.emplace(*folder);
    } catch (const ERecordingError& e) {
        environment.Err << "HATA: " << soap::PrintableMessage(e) << '\n' << std::flush;
        return 2;
    }
    TRecordService service(*upstream, connection.Target.Transport, *recorder);
    THTTPServer server(options, service, [&](const std::string& line) {
        environment.Err << connection.Shown(line) + '\n' << std::flush;
    });
    return ServeUntilStopped(
        "record",
        [&] {
            server.Start();
            std::string host = options.Host;
            if (host.find(':') != std::string::npos)
                host = "[" + host + "]";
            return "listening on http://" + host + ":" + std::to_string(server.Port()) + ", forwarding to " +
                   connection.Shown(*upstream) + ", recording into " + *folder;
        },
        [&] {
            service.StopCalls();
            server.Stop();
        },
        environment);
}

} // namespace

const TCommand& RecordCommand()
{
    static const TCommand command{
        .Name = "record",
        .Synopsis = "torvexa record --upstream URL --to DIR [--listen HOST:PORT] [OPTIONS]",
        .Options = RecordOptions(),
        .Help = {&RecordSection(), &TransportSection(), &LimitsSection()},
        .Run = RunRecordCommand,
    };
    return command;
}

} // namespace tools
