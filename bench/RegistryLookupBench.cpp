// Cost of the registry lookups the encoder and decoder make per value.
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "binding/addCosts.h"
#include "binding/invoiceLine.h"
#include "soap/remotable/RemClassRegistry.h"

#include <benchmark/benchmark.h>

namespace {

// Times the lookup from a type descriptor to its XML name. The bindings are registered before the
// loop, so that one-off work stays out of the measured time.
void TypeToURI(benchmark::State& state)
{
    ITorvexa1::InitITorvexa1();
    // One object receives the answer of every iteration, which keeps its construction out of the
    // timing.
    soap::TXMLTypeName uri;
    for (auto _ : state) {
        soap::RemClassRegistry().TypeToURI(ITorvexa1::invoiceLine::StaticType(), uri);
        benchmark::DoNotOptimize(uri);
    }
}
BENCHMARK(TypeToURI);

void URIToType(benchmark::State& state)
{
    ITorvexa1::InitITorvexa1();
    for (auto _ : state)
        benchmark::DoNotOptimize(soap::RemClassRegistry().URIToType(ITorvexa1::TypesNamespace, "processBasedFields2"));
}
BENCHMARK(URIToType);

// The renamed case: Register gives type_ of addCosts the external name "type".
void ElementNameRenamed(benchmark::State& state)
{
    ITorvexa1::InitITorvexa1();
    for (auto _ : state)
        benchmark::DoNotOptimize(soap::RemClassRegistry().GetElementName(ITorvexa1::addCosts::StaticType(), "type_"));
}
BENCHMARK(ElementNameRenamed);

// The counterpart of ElementNameRenamed: invoiceLine has an external name registered for unit_,
// but none for this property.
void ElementNamePlain(benchmark::State& state)
{
    ITorvexa1::InitITorvexa1();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            soap::RemClassRegistry().GetElementName(ITorvexa1::invoiceLine::StaticType(), "businessUnitCodeReceived"));
}
BENCHMARK(ElementNamePlain);

} // namespace

BENCHMARK_MAIN();
