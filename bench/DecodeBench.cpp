// Decoding an osImpExpInterface response with 100,000 errors, each a
// multi-reference element, next to libxml2's bare parse of the same bytes.
// Reports MB/s, the peak heap in use during one run (libxml2's allocations
// and the program's) and its ratio to the document size, and for the
// decoder its time as a multiple of the bare parse.
// Targets: decode at most 1.5x the bare parse, peak below 6x the document.
#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/ResponseDecoder.h"
#include "soap/RpcMessageWriter.h"

#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

// Counting is switched on only while a peak is measured, so that the timed
// runs use the allocator undisturbed. The bench is single-threaded.
bool counting = false;
std::int64_t inUse = 0;
std::int64_t peak = 0;

void Count(void* p)
{
    if (!counting || !p)
        return;
    inUse += static_cast<std::int64_t>(malloc_usable_size(p));
    peak = std::max(peak, inUse);
}

void Uncount(void* p)
{
    if (counting && p)
        inUse -= static_cast<std::int64_t>(malloc_usable_size(p));
}

// Not inlined into the replaced operator delete: the compiler would take
// the free() there for a mismatch with new.
[[gnu::noinline]] void* CountedMalloc(std::size_t n)
{
    void* p = std::malloc(n);
    Count(p);
    return p;
}

[[gnu::noinline]] void CountedFree(void* p)
{
    Uncount(p);
    std::free(p);
}

void* CountedRealloc(void* p, std::size_t n)
{
    Uncount(p);
    void* q = std::realloc(p, n);
    if (q)
        Count(q);
    else if (n)
        Count(p); // a failed realloc leaves the old block in use
    return q;
}

char* CountedStrdup(const char* s)
{
    const std::size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(CountedMalloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

constexpr int ErrorCount = 100000;

const std::string& Response()
{
    static const std::string doc = [] {
        ITorvexa1::ImpExpInterface_Res res;
        res.set_webServiceReqId("REQ-2024-000042");
        res.set_result("E");
        for (int i = 1; i <= ErrorCount; ++i) {
            ITorvexa1::errors* e = res.get_errors().Add();
            std::string code = "E";
            code += std::to_string(10000 + i % 900);
            std::string description = "Fatura satırı ";
            description += std::to_string(i);
            description += ": geçersiz değer";
            e->set_errorCode(std::move(code));
            e->set_errorDescription(std::move(description));
        }
        const soap::TRpcPart part{"return", &ITorvexa1::ImpExpInterface_Res::StaticType(),
                                  static_cast<const soap::TRemotable*>(&res)};
        return soap::WriteRpcMessage(ITorvexa1::IntfNamespace, "osImpExpInterfaceResponse", {&part, 1});
    }();
    return doc;
}

void BareParse(const std::string& doc)
{
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!parsed)
        std::abort();
    xmlFreeDoc(parsed);
}

void Decode(const std::string& doc)
{
    soap::TResultValue result = soap::InitialResult(&ITorvexa1::ImpExpInterface_Res::StaticType());
    soap::TResponseDecoder().Decode(doc, ITorvexa1::ITorvexa::MetaData(), 0, result);
    const auto& object = std::get<std::unique_ptr<soap::TRemotable>>(result);
    if (!object ||
        static_cast<const ITorvexa1::ImpExpInterface_Res&>(*object).get_errors().Length() != std::size_t{ErrorCount})
        std::abort();
}

// The peak heap in use during one run of `f`, above what was in use before.
template <class F>
std::size_t PeakOf(F f)
{
    inUse = 0;
    peak = 0;
    counting = true;
    f();
    counting = false;
    return static_cast<std::size_t>(peak);
}

// The shortest of `runs` runs of `f`, in seconds.
template <class F>
double FastestOf(int runs, F f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Report(benchmark::State& state, std::size_t peakBytes)
{
    const double size = static_cast<double>(Response().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    state.counters["doc_MB"] = size / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakBytes) / 1e6;
    state.counters["peak_x_doc"] = static_cast<double>(peakBytes) / size;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& doc = Response();
    const std::size_t peakBytes = PeakOf([&] { BareParse(doc); });
    for (auto _ : state)
        BareParse(doc);
    Report(state, peakBytes);
}

void BM_Decode(benchmark::State& state)
{
    const std::string& doc = Response();
    const std::size_t peakBytes = PeakOf([&] { Decode(doc); });
    for (auto _ : state)
        Decode(doc);
    Report(state, peakBytes);
    // Measured here too, side by side, so that the ratio does not depend on
    // what else the machine did between the two benchmarks.
    const double bare = FastestOf(5, [&] { BareParse(doc); });
    const double decode = FastestOf(5, [&] { Decode(doc); });
    state.counters["x_bare_parse"] = decode / bare;
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

void* operator new(std::size_t n)
{
    if (void* p = CountedMalloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

int main(int argc, char** argv)
{
    // Before libxml2 allocates anything, so that every block it frees was counted.
    xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
    xmlInitParser();
    ITorvexa1::InitITorvexa1();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
