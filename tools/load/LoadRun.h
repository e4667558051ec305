// The load generator's engine: a fixed number of calls in flight on
// kept-alive connections (libcurl's multi socket interface over epoll, one
// thread), each answer decoded and counted by outcome, every call's latency
// recorded.
#pragma once

#include "soap/remotable/Invokable.h"
#include "soap/remotable/InvokeValue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soap {
class THTTPRIO;
}

namespace tools {

struct TLoadResult;
struct TLoadPlan;
struct TLoadHooks;
class TLoadCall;
TLoadResult RunLoad(const TLoadPlan& plan, TLoadCall& call, const TLoadHooks& hooks);

// Most calls in flight at once (-c).
inline constexpr std::int64_t MaxLoadConnections = 1000;
// Most calls one run records (-n, and where a -d run stops): 8 bytes of
// latency per call, 16 with --rate.
inline constexpr std::int64_t MaxLoadCalls = 100'000'000;

// How a run is bounded and paced.
struct TLoadPlan {
    std::size_t Connections = 1;          // calls in flight at once
    std::uint64_t Count = 0;              // calls to make; 0: bounded by Duration
    std::chrono::nanoseconds Duration{0}; // calls started within it; 0: bounded by Count
    double Rate = 0;                      // calls due per second; 0: each as soon as a connection is free
};

// The most bytes of distinct codes, fault and error texts a run keeps.
inline constexpr std::size_t MaxKeptTextBytes = 16 * 1024 * 1024;

// What a run found.
struct TLoadResult {
    std::uint64_t Calls = 0;    // answered or failed
    double Seconds = 0;         // from the first call's start to the last one's end
    double CpuSeconds = 0;      // processor time the run took
    bool Interrupted = false;   // ended early by a stop request
    std::string LimitReached;   // the message of a limit that ended the run; empty when none did
    std::map<std::string, std::uint64_t> Codes;  // the service's codes ("00", ...)
    std::map<std::string, std::uint64_t> Faults; // SOAP faults by faultstring
    std::map<int, std::uint64_t> HTTPStatuses;   // HTTP statuses refused before decoding
    std::map<std::string, std::uint64_t> Errors; // transport and decoding errors by text
    // The bytes of the distinct codes and texts kept, at most
    // MaxKeptTextBytes: a service answering each call with another text
    // would grow the run without end. A text met once they are full counts
    // under texts::TextsNotKept.
    std::size_t KeptTextBytes = 0;
    // Every call's latency in nanoseconds, in the order the calls ended: from
    // its due time with a rate, else from its send time.
    std::vector<std::int64_t> Latencies;
    // With a rate: every call's latency from its send time, in the same order.
    std::vector<std::int64_t> SendLatencies;
    // For each whole second of the run: the count of calls ended by its end,
    // and of those that did not answer "00".
    std::vector<std::uint64_t> EndedBySecond;
    std::vector<std::uint64_t> FailedBySecond;

    // Calls that did not answer "00".
    std::uint64_t Failures() const;
};

// How far a run is, for the status line.
struct TLoadProgress {
    double Seconds = 0;
    std::uint64_t Calls = 0;
    std::uint64_t Failures = 0;
    std::int64_t P50 = 0, P99 = 0; // nanoseconds, of the calls so far, to within 1 %
};

struct TLoadHooks {
    // Asked about ten times a second; true ends the run (calls in flight are
    // left unanswered and not counted). Empty: never.
    std::function<bool()> StopRequested;
    // Called about once a second. Empty: nothing.
    std::function<void(const TLoadProgress&)> EverySecond;
};

// What every call sends and how its answer is read: one operation of the
// proxy's interface, its request document made once.
class TLoadCall {
public:
    // The code a decoded answer carries ("00" when all went well).
    using TCodeOf = std::function<std::string(soap::TResultValue& result)>;

    // The request of the method at `methodIndex` of `intf` (the interface
    // `proxy` is bound to) with `args`, made by `proxy`; its
    // endpoint, SOAP action and transport settings are used for every call.
    // Each "${n}" in the document becomes the call's number from 1. Raises
    // the errors of making the request (a WSDL document that cannot be
    // loaded, a value the encoder refuses).
    TLoadCall(std::shared_ptr<soap::THTTPRIO> proxy, const soap::TIntfMetaData& intf, int methodIndex,
              std::span<const soap::TArgValue> args, TCodeOf codeOf);
    ~TLoadCall();
    TLoadCall(const TLoadCall&) = delete;
    TLoadCall& operator=(const TLoadCall&) = delete;

private:
    friend TLoadResult RunLoad(const TLoadPlan& plan, TLoadCall& call, const TLoadHooks& hooks);
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// Runs `plan` with `call`; the outcome of every call is counted, a failure
// of any kind included. Throws std::runtime_error when libcurl cannot start.
TLoadResult RunLoad(const TLoadPlan& plan, TLoadCall& call, const TLoadHooks& hooks = {});

// The value at quantile `q` (0 to 1) of `sorted` (ascending), the nearest
// rank; 0 for an empty list.
std::int64_t Quantile(const std::vector<std::int64_t>& sorted, double q);

} // namespace tools
