// Encoding speed and peak memory of osImpExpInterface requests of 10 fully
// filled invoices with 100 and 1,000 lines each.
//
// Reported: document MB/s (bytes_per_second), the document size, and the
// peak of heap bytes allocated during one encoding above what was live
// before it (peak_MB; peak_per_doc = peak / document size), counted by the
// replaced global operator new/delete below.

// The full-tree builder is the binding tests' own (torvexa_full_job).
#include "tests/support/FullJob.h"

#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/message/RequestEncoder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Counted(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                            malloc_usable_size(p);
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Uncounted(void* p) noexcept
{
    if (!p)
        return;
    liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

// Evicts the tree and the last document from the caches, so that both job
// sizes start from memory as a request built some time before would.
void EvictCaches()
{
    static std::vector<char> sweep(256u << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = static_cast<char>(sweep[i] + 1);
    benchmark::ClobberMemory();
}

// `reuse`: the document is written into the same string every time, as a
// proxy writes its requests into its own request stream; otherwise each
// encoding returns a new string, as a single call does. `cold`: the caches
// are emptied before every encoding.
void Encode(benchmark::State& state, bool reuse, bool cold)
{
    ITorvexa1::InitITorvexa1();
    const auto job = ITorvexa1::test::MakeFullJob(10, static_cast<int>(state.range(0)));
    const soap::TArgValue args[] = {static_cast<const soap::TRemotable*>(job.get())};
    const soap::TEncodeCall call{&ITorvexa1::ITorvexa::MetaData(), 0, args, ""};
    soap::TRequestEncoder encoder;
    std::string reused;
    std::size_t documentBytes = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        const std::size_t before = liveBytes.load(std::memory_order_relaxed);
        peakBytes.store(before, std::memory_order_relaxed);
        std::string fresh;
        std::string& document = reuse ? reused : fresh;
        const std::size_t reusedBytes = document.capacity();
        encoder.Encode(call, document);
        // The memory the encoding holds at its peak, the document included
        // (a reused one was live before).
        const std::size_t held = peakBytes.load(std::memory_order_relaxed) - before + reusedBytes;
        peak = std::max(peak, held);
        documentBytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentBytes));
    state.counters["doc_MB"] = static_cast<double>(documentBytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_doc"] = static_cast<double>(peak) / static_cast<double>(documentBytes);
}

// A single call: a new document each time; the small job stays in the caches.
void EncodeFullJob(benchmark::State& state) { Encode(state, false, false); }
BENCHMARK(EncodeFullJob)->ArgName("lines")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A single call starting from cold caches.
void EncodeFullJobCold(benchmark::State& state) { Encode(state, false, true); }
BENCHMARK(EncodeFullJobCold)->ArgName("lines")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Repeated calls on one proxy, each from cold caches: both job sizes write
// into memory already mapped and start from main memory, so the two times
// compare the work itself (time linear in size).
void EncodeFullJobReused(benchmark::State& state) { Encode(state, true, true); }
BENCHMARK(EncodeFullJobReused)->ArgName("lines")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

BENCHMARK_MAIN();
