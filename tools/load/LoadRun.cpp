#include "tools/load/LoadRun.h"

#include "soap/base/Exceptions.h"
#include "soap/base/Platform.h"
#include "soap/base/Format.h"
#include "soap/base/PrintableText.h"
#include "soap/http/HTTPReqResp.h"
#include "soap/proxy/HTTPRIO.h"
#include "tools/load/LoadTexts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view CallNumber = "${n}";

// One connection: its transport (the connection lives in it, and in the
// multi handle's cache between its calls) and the call it carries.
struct TSlot {
    std::unique_ptr<soap::THTTPReqResp> Transport;
    std::string Request;
    std::string Response;
    CURL* Handle = nullptr;
    bool Busy = false;
    Clock::time_point Due, Sent;
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The latencies so far for the status line, once a second: counted in
// buckets 1 % wide instead of sorting every call's again (the summary's
// figures are exact, from every call's latency).
class TLatencyBuckets {
public:
    void Add(std::int64_t ns)
    {
        const std::size_t bucket = Bucket(ns);
        if (bucket >= FCounts.size())
            FCounts.resize(bucket + 1);
        ++FCounts[bucket];
        ++FTotal;
    }
    // The upper bound of the bucket holding quantile `q`; 0 before any call.
    std::int64_t Quantile(double q) const
    {
        const auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(FTotal)));
        std::uint64_t seen = 0;
        for (std::size_t bucket = 0; bucket < FCounts.size(); ++bucket) {
            seen += FCounts[bucket];
            if (seen >= rank && seen > 0)
                return static_cast<std::int64_t>(std::pow(Growth, static_cast<double>(bucket + 1)));
        }
        return 0;
    }

private:
    static constexpr double Growth = 1.01;
    static std::size_t Bucket(std::int64_t ns)
    {
        return ns <= 1 ? 0 : static_cast<std::size_t>(std::log(static_cast<double>(ns)) / std::log(Growth));
    }
    std::vector<std::uint64_t> FCounts;
    std::uint64_t FTotal = 0;
};

// The sockets of the run's connections, watched as libcurl asks
// (curl_multi_socket_action), and libcurl's one timer. A socket libcurl is
// done with stays watched for reading until it shows something or closes,
// so that a kept-alive connection's next call costs the system no change.
struct TSockets {
    struct TState {
        unsigned Wanted = 0;     // what libcurl waits for on it
        unsigned Registered = 0; // what the watch watches it for
    };
    soap::platform::TSocketWatch Watch;
    std::vector<TState> States; // by socket number
    std::optional<Clock::time_point> Timer;

    TState& At(curl_socket_t socket)
    {
        const auto index = static_cast<std::size_t>(socket);
        if (index >= States.size())
            States.resize(index + 1);
        return States[index];
    }

    static int OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        using soap::platform::TSocketWatch;
        auto& sockets = *static_cast<TSockets*>(self);
        TState& state = sockets.At(socket);
        // CURL_POLL_REMOVE holds neither bit.
        state.Wanted = ((what & CURL_POLL_IN) ? TSocketWatch::Readable : 0u) |
                       ((what & CURL_POLL_OUT) ? TSocketWatch::Writable : 0u);
        if (state.Wanted == 0 || state.Wanted == state.Registered)
            return 0;
        if (!sockets.Watch.Watch(socket, state.Wanted, state.Registered != 0)) {
            state.Registered = 0;
            return -1;
        }
        state.Registered = state.Wanted;
        return 0;
    }
    static int OnTimer(CURLM*, long timeoutMs, void* self)
    {
        auto& sockets = *static_cast<TSockets*>(self);
        if (timeoutMs < 0)
            sockets.Timer.reset();
        else
            sockets.Timer = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    // Whether libcurl's timer has struck by `now`; it is then cleared, for
    // libcurl to set again.
    bool TimerDue(Clock::time_point now)
    {
        if (!Timer || *Timer > now)
            return false;
        Timer.reset();
        return true;
    }
    // What libcurl is to be told of `event` (CURL_CSELECT_ bits); 0 for a
    // socket libcurl left behind that shows something (the server closed
    // it, say), which is then no longer watched.
    int Happened(const soap::platform::TSocketWatch::TEvent& event)
    {
        using soap::platform::TSocketWatch;
        TState& state = At(event.Socket);
        if (state.Wanted == 0) {
            if (state.Registered != 0) {
                Watch.Forget(event.Socket);
                state.Registered = 0;
            }
            return 0;
        }
        return ((event.What & TSocketWatch::Readable) ? CURL_CSELECT_IN : 0) |
               ((event.What & TSocketWatch::Writable) ? CURL_CSELECT_OUT : 0) |
               ((event.What & TSocketWatch::Failed) ? CURL_CSELECT_ERR : 0);
    }
    // The system forgets a socket as it is closed.
    void Closed(std::intptr_t socket)
    {
        if (socket >= 0 && static_cast<std::size_t>(socket) < States.size())
            States[static_cast<std::size_t>(socket)] = {};
    }
    // Calls `run` with every socket libcurl waits for.
    template <class Run>
    void RunWanted(Run&& run)
    {
        std::vector<int> wanted;
        for (std::size_t socket = 0; socket < States.size(); ++socket)
            if (States[socket].Wanted != 0)
                wanted.push_back(static_cast<int>(socket));
        for (int socket : wanted)
            run(socket);
    }
};

template <class Map, class Key>
void Count(Map& map, Key&& key)
{
    ++map[std::forward<Key>(key)];
}

// Counts `text` in `map`, a text not met before only while the run's texts
// are within their bound.
void CountText(TLoadResult& result, std::map<std::string, std::uint64_t>& map, std::string text)
{
    if (const auto known = map.find(text); known != map.end()) {
        ++known->second;
        return;
    }
    if (result.KeptTextBytes + text.size() > MaxKeptTextBytes) {
        ++map[soap::Format(texts::TextsNotKept, {static_cast<std::int64_t>(MaxKeptTextBytes)})];
        return;
    }
    result.KeptTextBytes += text.size();
    ++map[std::move(text)];
}

} // namespace

struct TLoadCall::Impl {
    std::shared_ptr<soap::THTTPRIO> Proxy;
    int MethodIndex = 0;
    const soap::TTypeInfo* ResultType = nullptr;
    TCodeOf CodeOf;
    // The request document cut at each "${n}": pieces[0] n pieces[1] n ...;
    // one piece when it holds none.
    std::vector<std::string> Pieces;

    void WriteRequest(std::uint64_t number, std::string& out) const
    {
        out.clear();
        const std::string digits = std::to_string(number);
        for (std::size_t i = 0; i < Pieces.size(); ++i) {
            if (i > 0)
                out += digits;
            out += Pieces[i];
        }
    }
};

TLoadCall::TLoadCall(std::shared_ptr<soap::THTTPRIO> proxy, const soap::TIntfMetaData& intf, int methodIndex,
                     std::span<const soap::TArgValue> args, TCodeOf codeOf)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->Proxy = std::move(proxy);
    FImpl->MethodIndex = methodIndex;
    FImpl->ResultType = intf.Methods.at(static_cast<std::size_t>(methodIndex)).ResultType;
    FImpl->CodeOf = std::move(codeOf);
    std::string document;
    FImpl->Proxy->MakeCall(methodIndex, args, document);
    // The number is put into the encoded bytes, not into the job before each
    // encoding: a job's texts enter the document escaped for XML, which
    // leaves '$', '{', '}' and 'n' as they are, and nothing else of the
    // document (names, prefixes, identifiers) holds a '$'; so every "${n}"
    // here is one written in a text of the job, and digits need no escaping.
    std::size_t from = 0;
    for (std::size_t at; (at = document.find(CallNumber, from)) != std::string::npos; from = at + CallNumber.size())
        FImpl->Pieces.push_back(document.substr(from, at - from));
    FImpl->Pieces.push_back(document.substr(from));
}

TLoadCall::~TLoadCall() = default;

std::uint64_t TLoadResult::Failures() const
{
    const auto ok = Codes.find("00");
    return Calls - (ok == Codes.end() ? 0 : ok->second);
}

std::int64_t Quantile(const std::vector<std::int64_t>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    // The nearest rank: the smallest value with at least q of all at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

TLoadResult RunLoad(const TLoadPlan& plan, TLoadCall& call, const TLoadHooks& hooks)
{
    const TLoadCall::Impl& job = *call.FImpl;
    soap::THTTPReqResp& model = job.Proxy->HTTPWebNode();
    TLoadResult result;
    // A connection for each caller, and a few files more of the program's.
    const std::size_t files = plan.Connections + 64;
    if (const std::size_t allowed = soap::platform::RaiseOpenFileLimit(files); allowed < files)
        throw std::runtime_error(soap::Format(texts::TooFewFiles, {static_cast<std::int64_t>(plan.Connections),
                                                                   static_cast<std::int64_t>(files),
                                                                   static_cast<std::int64_t>(allowed)}));

    // Made before the multi handle, which tells it of sockets until it goes.
    TSockets sockets;
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        throw std::runtime_error(texts::MultiNotStarted);
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(plan.Connections));
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &TSockets::OnSocket);
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, &sockets);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &TSockets::OnTimer);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, &sockets);
    // The multi handle must go before the slots: the connections in its
    // cache call back into the transports that opened them when they close.
    // MultiFirst below sees to that.
    std::vector<TSlot> slots(plan.Connections);
    for (TSlot& slot : slots) {
        slot.Transport = std::make_unique<soap::THTTPReqResp>();
        slot.Transport->CopySettings(model);
        slot.Transport->SetURL(model.URL());
        slot.Transport->SoapAction = model.SoapAction;
        slot.Transport->SocketClosing = [&sockets](std::intptr_t socket) { sockets.Closed(socket); };
    }
    // Destroyed before the slots, whatever happens below.
    struct MultiFirst {
        std::unique_ptr<CURLM, MultiDeleter>& Multi;
        std::vector<TSlot>& Slots;
        ~MultiFirst()
        {
            for (TSlot& slot : Slots)
                if (slot.Busy)
                    curl_multi_remove_handle(Multi.get(), slot.Handle);
            Multi.reset();
        }
    } multiFirst{multi, slots};

    const std::uint64_t limit = plan.Count > 0 ? plan.Count : static_cast<std::uint64_t>(MaxLoadCalls);
    const bool timed = plan.Duration.count() > 0;
    const double cpuStart = soap::platform::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + plan.Duration;
    Clock::time_point lastEnd = start;
    std::uint64_t issued = 0;
    std::size_t busy = 0;
    std::size_t nextSecond = 1;
    Clock::time_point nextStopCheck = start;

    const auto dueOf = [&](std::uint64_t index) {
        return start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(static_cast<double>(index) / plan.Rate));
    };
    TLatencyBuckets sofar;
    const auto closeSeconds = [&](Clock::time_point now) {
        while (start + std::chrono::seconds(nextSecond) <= now) {
            result.EndedBySecond.push_back(result.Calls);
            result.FailedBySecond.push_back(result.Failures());
            ++nextSecond;
            if (hooks.EverySecond)
                hooks.EverySecond({std::chrono::duration<double>(now - start).count(), result.Calls,
                                   result.Failures(), sofar.Quantile(0.5), sofar.Quantile(0.99)});
        }
    };
    const auto record = [&](TSlot& slot, Clock::time_point now, auto&& outcome) {
        outcome();
        ++result.Calls;
        result.Latencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(now - slot.Due).count());
        if (hooks.EverySecond)
            sofar.Add(result.Latencies.back());
        if (plan.Rate > 0)
            result.SendLatencies.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - slot.Sent).count());
        lastEnd = now;
    };
    // The outcome of the call of `slot` that raised `failure`.
    const auto failed = [&](TSlot& slot, Clock::time_point now, std::exception_ptr failure) {
        record(slot, now, [&] {
            try {
                std::rethrow_exception(failure);
            } catch (const soap::ERemotableException& e) {
                CountText(result, result.Faults, soap::PrintableMessage(e));
            } catch (const soap::ESOAPHTTPException& e) {
                const int status = slot.Transport->LastCall().Status;
                if (status >= 300 && status != 500 && e.StatusCode == status)
                    Count(result.HTTPStatuses, status);
                else
                    CountText(result, result.Errors, soap::PrintableMessage(e));
            } catch (const soap::Exception& e) {
                CountText(result, result.Errors, soap::PrintableMessage(e));
            } catch (const std::exception& e) {
                CountText(result, result.Errors, soap::PrintableText(e.what()));
            }
        });
    };
    const auto issue = [&](TSlot& slot, Clock::time_point due) {
        ++issued;
        slot.Due = due;
        slot.Sent = Clock::now();
        if (plan.Rate == 0)
            slot.Due = slot.Sent;
        // Without "${n}" every call sends the one document as it is.
        const std::string* request = &job.Pieces.front();
        if (job.Pieces.size() > 1) {
            job.WriteRequest(issued, slot.Request);
            request = &slot.Request;
        }
        slot.Response.clear();
        try {
            slot.Handle = static_cast<CURL*>(slot.Transport->StartTransfer(*request));
        } catch (...) {
            failed(slot, Clock::now(), std::current_exception());
            return;
        }
        curl_easy_setopt(slot.Handle, CURLOPT_PRIVATE, &slot);
        curl_multi_add_handle(multi.get(), slot.Handle);
        slot.Busy = true;
        ++busy;
    };
    const auto finish = [&](TSlot& slot, CURLcode code) {
        curl_multi_remove_handle(multi.get(), slot.Handle);
        std::exception_ptr failure;
        try {
            if (!slot.Transport->EndTransfer(code, slot.Response)) {
                // An authentication round: the same call goes out again.
                curl_easy_setopt(slot.Handle, CURLOPT_PRIVATE, &slot);
                curl_multi_add_handle(multi.get(), slot.Handle);
                return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        slot.Busy = false;
        --busy;
        const Clock::time_point now = Clock::now();
        if (failure)
            return failed(slot, now, failure);
        try {
            soap::TResultValue value = soap::InitialResult(job.ResultType);
            job.Proxy->ReadResponse(*slot.Transport, slot.Response, job.MethodIndex, value);
            std::string code = job.CodeOf(value);
            record(slot, now, [&] { CountText(result, result.Codes, std::move(code)); });
        } catch (...) {
            failed(slot, now, std::current_exception());
        }
    };

    // The transfers libcurl has finished.
    const auto collect = [&] {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            TSlot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            finish(*slot, message->data.result);
        }
    };
    std::vector<soap::platform::TSocketWatch::TEvent> events(std::min<std::size_t>(plan.Connections + 1, 64));
    Clock::time_point nextQuietRun = start + std::chrono::milliseconds(100);

    for (;;) {
        Clock::time_point now = Clock::now();
        if (hooks.StopRequested && now >= nextStopCheck) {
            nextStopCheck = now + std::chrono::milliseconds(100);
            if (hooks.StopRequested()) {
                result.Interrupted = true;
                break;
            }
        }
        // New calls on the free connections.
        std::optional<Clock::time_point> wake;
        bool more = issued < limit;
        for (TSlot& slot : slots) {
            if (slot.Busy)
                continue;
            if (issued >= limit) {
                more = false;
                break;
            }
            const Clock::time_point due = plan.Rate > 0 ? dueOf(issued) : now;
            if (timed && due >= end) {
                more = false;
                break;
            }
            if (due > now) {
                wake = due;
                break;
            }
            issue(slot, due);
        }
        if (plan.Count == 0 && issued >= limit && result.LimitReached.empty())
            result.LimitReached = soap::Format(texts::CallLimit, {std::int64_t{MaxLoadCalls}});
        if (busy == 0 && !more)
            break;

        const std::size_t busyBefore = busy;
        int running = 0;
        // Calls just added, and libcurl's time-outs, run when its timer
        // strikes.
        if (sockets.TimerDue(Clock::now()))
            curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        collect();
        now = Clock::now();
        closeSeconds(now);
        // A connection set free takes its next call at once.
        if (busy < busyBefore || (busy == 0 && !more))
            continue;
        // libcurl runs a transfer only when its socket or its timer says so:
        // transfers quiet on the network run at least every 100 ms, so that
        // the transport's idle and head limits are looked at.
        if (now >= nextQuietRun) {
            nextQuietRun = now + std::chrono::milliseconds(100);
            sockets.RunWanted([&](int socket) { curl_multi_socket_action(multi.get(), socket, 0, &running); });
            collect();
            if (busy < busyBefore)
                continue;
        }
        // Wait for the sockets, at most until the next call is due, the next
        // second begins, libcurl's timer strikes or the stop request is
        // looked at again.
        Clock::time_point until = std::min({start + std::chrono::seconds(nextSecond), nextStopCheck, nextQuietRun});
        if (wake)
            until = std::min(until, *wake);
        // The end of a timed run matters until it has come: the calls still
        // under way after it are waited for, not spun through.
        if (timed && end > now)
            until = std::min(until, end);
        if (sockets.Timer)
            until = std::min(until, *sockets.Timer);
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        if (waitMs == 0 && until > now) {
            // The wait counts whole milliseconds: the rest before a due call
            // is slept, not spun through.
            std::this_thread::sleep_for(until - now);
            continue;
        }
        const std::size_t ready = sockets.Watch.Wait(events, static_cast<int>(std::max<std::int64_t>(waitMs, 0)));
        for (std::size_t i = 0; i < ready; ++i)
            if (const int bits = sockets.Happened(events[i]))
                curl_multi_socket_action(multi.get(), events[i].Socket, bits, &running);
        collect();
    }
    result.Seconds = std::chrono::duration<double>(lastEnd - start).count();
    result.CpuSeconds = soap::platform::ProcessCpuSeconds() - cpuStart;
    return result;
}

} // namespace tools
