// Decoding an osImpExpInterface response with 100,000 errors, each a
// multi-reference element, next to two parses of the same bytes by
// libxml2: its SAX2 parse with empty callbacks (the floor for any decoder
// built on libxml2) and its tree-building parse. Three shapes of the same
// answer: the usual one (every reference before its target, as RPC encoders
// write), one whose targets all come before their references, and one whose
// 100,000 slots share 50,000 targets, each referred to twice. Reports MB/s,
// the peak heap in use during one run (libxml2's allocations and the
// program's) and its ratio to the document size, and for the decoder its
// time as a multiple of each parse of the same bytes.
// Targets: decode at most 1.5x the SAX floor, peak at most 1.5x the
// document, in every shape.
#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/base/Exceptions.h"
#include "soap/xml/ParserInput.h"
#include "soap/message/ResponseDecoder.h"
#include "soap/message/RpcMessageWriter.h"

#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <ctime>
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

// The shapes of the answer.
enum TShape : int { Usual, TargetsFirst, SharedTargets };

std::string UsualResponse()
{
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
}

// The usual answer is the response element, the ImpExpInterface_Res (id 1)
// and the errors (ids 2 to 100001), in this order, then the Body's end.
struct TParts {
    std::string Head, Response, Result, Errors, Tail;
};

TParts Split(const std::string& doc)
{
    const std::size_t response = doc.find("<NS1:osImpExpInterfaceResponse");
    const std::size_t result = doc.find("</NS1:osImpExpInterfaceResponse>") + 32;
    const std::size_t errors = doc.find("<NS2:errors id=\"2\"");
    const std::size_t tail = doc.find("</SOAP-ENV:Body>");
    if (response == std::string::npos || errors == std::string::npos || tail == std::string::npos)
        std::abort();
    return {doc.substr(0, response), doc.substr(response, result - response), doc.substr(result, errors - result),
            doc.substr(errors, tail - errors), doc.substr(tail)};
}

// Every target before its reference: the errors, then the result with its
// references to them, then the return element, all inside the response
// element (the first element of the Body must be the response element).
std::string TargetsFirstResponse(const std::string& usual)
{
    const TParts p = Split(usual);
    const std::size_t open = p.Response.find('>') + 1;
    const std::size_t close = p.Response.rfind("</");
    return p.Head + p.Response.substr(0, open) + p.Errors + p.Result + p.Response.substr(open, close - open) +
           p.Response.substr(close) + p.Tail;
}

// Slots k and k + 50,000 refer to one target: half the errors are written.
std::string SharedTargetsResponse(const std::string& usual)
{
    const TParts p = Split(usual);
    constexpr int Targets = ErrorCount / 2;
    std::string result;
    std::size_t at = 0;
    for (;;) {
        const std::size_t href = p.Result.find("href=\"#", at);
        if (href == std::string::npos)
            break;
        const std::size_t digits = href + 7;
        const std::size_t end = p.Result.find('"', digits);
        const int id = std::stoi(p.Result.substr(digits, end - digits));
        result.append(p.Result, at, digits - at);
        result += std::to_string(id < 2 ? id : 2 + (id - 2) % Targets);
        at = end;
    }
    result.append(p.Result, at);
    const std::size_t cut = p.Errors.find("<NS2:errors id=\"" + std::to_string(2 + Targets) + "\"");
    return p.Head + p.Response + result + p.Errors.substr(0, cut) + p.Tail;
}

const std::string& Response(int shape)
{
    static const std::string usual = UsualResponse();
    static const std::string targetsFirst = TargetsFirstResponse(usual);
    static const std::string shared = SharedTargetsResponse(usual);
    return shape == TargetsFirst ? targetsFirst : shape == SharedTargets ? shared : usual;
}

void BareParse(const std::string& doc)
{
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!parsed)
        std::abort();
    xmlFreeDoc(parsed);
}

void EmptyStartElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                       const xmlChar**)
{
}
void EmptyEndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void EmptyCharacters(void*, const xmlChar*, int) {}

// libxml2 reading every element, attribute and text and handing each to a
// callback that does nothing.
void SaxFloor(const std::string& doc)
{
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &EmptyStartElement;
    sax.endElementNs = &EmptyEndElement;
    sax.characters = &EmptyCharacters;
    sax.ignorableWhitespace = &EmptyCharacters;
    // The bytes handed over as the decoder hands them, through a context
    // kept from one parse to the next as the decoder's is.
    soap::TChunkReader reader{doc};
    const soap::TParserContext context(reader);
    xmlParserCtxtPtr ctxt = context.get();
    *ctxt->sax = sax;
    ctxt->userData = ctxt;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    xmlParseDocument(ctxt);
    if (!ctxt->wellFormed)
        std::abort();
}

// The answer `doc` decoded as osImpExpInterface's.
soap::TResultValue DecodeAny(const std::string& doc)
{
    soap::TResultValue result = soap::InitialResult(&ITorvexa1::ImpExpInterface_Res::StaticType());
    soap::TResponseDecoder().Decode(doc, ITorvexa1::ITorvexa::MetaData(), 0, result);
    return result;
}

void Decode(const std::string& doc)
{
    const soap::TResultValue result = DecodeAny(doc);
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

// The thread's CPU time in seconds: on a shared machine the ratios of wall
// times follow whatever else runs.
double CPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The CPU time of one run of `f`, in seconds.
template <class F>
double CPUTimeOf(F f)
{
    const double start = CPUSeconds();
    f();
    return CPUSeconds() - start;
}

// The shortest CPU time of `runs` runs of `f`, in seconds.
template <class F>
double FastestOf(int runs, F f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, CPUTimeOf(f));
    return best;
}

void Report(benchmark::State& state, const std::string& doc, std::size_t peakBytes)
{
    const double size = static_cast<double>(doc.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    state.counters["doc_MB"] = size / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakBytes) / 1e6;
    state.counters["peak_x_doc"] = static_cast<double>(peakBytes) / size;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& doc = Response(static_cast<int>(state.range(0)));
    const std::size_t peakBytes = PeakOf([&] { BareParse(doc); });
    for (auto _ : state)
        BareParse(doc);
    Report(state, doc, peakBytes);
}

void BM_SaxFloor(benchmark::State& state)
{
    const std::string& doc = Response(static_cast<int>(state.range(0)));
    const std::size_t peakBytes = PeakOf([&] { SaxFloor(doc); });
    for (auto _ : state)
        SaxFloor(doc);
    Report(state, doc, peakBytes);
}

void BM_Decode(benchmark::State& state)
{
    const std::string& doc = Response(static_cast<int>(state.range(0)));
    const std::size_t peakBytes = PeakOf([&] { Decode(doc); });
    for (auto _ : state)
        Decode(doc);
    Report(state, doc, peakBytes);
    // Measured here too, side by side, so that the ratio does not depend on
    // what else the machine did between the two benchmarks; the floor and
    // the decoder take turns, so that a change in the machine's speed falls
    // on both alike.
    double floor = 1e9;
    double decode = 1e9;
    for (int round = 0; round < 9; ++round) {
        floor = std::min(floor, CPUTimeOf([&] { SaxFloor(doc); }));
        decode = std::min(decode, CPUTimeOf([&] { Decode(doc); }));
    }
    const double bare = FastestOf(3, [&] { BareParse(doc); });
    state.counters["x_sax_floor"] = decode / floor;
    state.counters["x_bare_parse"] = decode / bare;
}

// Hostile start tags of about 2.3 MB each, decoded or refused in time linear
// in their size: 0, one element with 200,000 attributes; 1, elements with
// as many attributes as allowed, one after the other; 2, as many namespace
// declarations in scope as allowed, around elements whose prefix is looked
// up through all of them; 3, a malformed start tag, then one element with
// 200,000 attributes.
std::string HostileStartTags(int shape)
{
    const std::string open = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<SOAP-ENV:Body>";
    const std::string close = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    constexpr std::size_t Size = 2300000;
    std::string d = open;
    if (shape == 0 || shape == 3) {
        d += shape == 3 ? "<x y\"/><a" : "<a";
        for (int i = 0; i < 200000; ++i)
            d += " a" + std::to_string(i) + "=\"1\"";
        d += "/>";
    } else if (shape == 1) {
        while (d.size() < Size) {
            d += "<a";
            for (int i = 0; i < 256; ++i)
                d += " a" + std::to_string(i) + "=\"1\"";
            d += "/>";
        }
    } else {
        d += "<r xmlns:q=\"urn:q\">";
        for (int level = 0; level < 8; ++level) {
            d += "<e";
            for (int i = 0; i < 31; ++i)
                d += " xmlns:p" + std::to_string(level) + "_" + std::to_string(i) + "=\"urn:x\"";
            d += ">";
        }
        while (d.size() < Size)
            d += "<q:a q:b=\"1\"/>";
        for (int level = 0; level < 8; ++level)
            d += "</e>";
        d += "</r>";
    }
    return d + close;
}

void BM_HostileStartTags(benchmark::State& state)
{
    const std::string doc = HostileStartTags(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(DecodeAny(doc));
        } catch (const soap::Exception&) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
}

BENCHMARK(BM_HostileStartTags)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
// Arguments: the shape, 0 usual, 1 targets first, 2 shared targets.
BENCHMARK(BM_SaxFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(Usual)->Arg(TargetsFirst)->Arg(SharedTargets);
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(Usual);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(Usual)->Arg(TargetsFirst)->Arg(SharedTargets);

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
void* operator new(std::size_t n, std::align_val_t alignment)
{
    if (void* p = std::aligned_alloc(static_cast<std::size_t>(alignment), n ? n : 1)) {
        Count(p);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }

// Writes the answers of the three shapes, and a tiny one of one error, to
// FOLDER/usual.xml, targets-first.xml, shared-targets.xml and tiny.xml.
int WriteAnswers(const std::string& folder)
{
    const auto write = [&](const char* name, const std::string& doc) {
        std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!f || std::fwrite(doc.data(), 1, doc.size(), f) != doc.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "DecodeBench: cannot write %s/%s\n", folder.c_str(), name);
            std::exit(1);
        }
    };
    write("usual.xml", Response(Usual));
    write("targets-first.xml", Response(TargetsFirst));
    write("shared-targets.xml", Response(SharedTargets));
    ITorvexa1::ImpExpInterface_Res res;
    res.set_webServiceReqId("REQ-2024-000042");
    res.set_result("E");
    ITorvexa1::errors* e = res.get_errors().Add();
    e->set_errorCode("E10001");
    e->set_errorDescription("Fatura satırı 1: geçersiz değer");
    const soap::TRpcPart part{"return", &ITorvexa1::ImpExpInterface_Res::StaticType(),
                              static_cast<const soap::TRemotable*>(&res)};
    write("tiny.xml", soap::WriteRpcMessage(ITorvexa1::IntfNamespace, "osImpExpInterfaceResponse", {&part, 1}));
    return 0;
}

int main(int argc, char** argv)
{
    // --write-answers FOLDER: only the answers, for bench/send-memory.sh.
    if (argc == 3 && std::string(argv[1]) == "--write-answers") {
        ITorvexa1::InitITorvexa1();
        return WriteAnswers(argv[2]);
    }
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
