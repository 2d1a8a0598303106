// Marble beyond its default row of the catalogue benchmark (Veiny with
// grain): the Layered and Fractured styles with their default values and
// grain, and Veiny without grain, on a 6000 x 4000 RGBA picture at 8 bits.
// The band profile and the crack halo are made once per render; every cell
// reads them.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Marble/MarbleFilter.h"

namespace {

using namespace didora;

void RenderMarble(benchmark::State& state, int32_t style, int32_t grain)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<marble::MarbleFilter>(map);
    map[marble::kStyle] = style;
    map[marble::kGrain] = grain;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

void BM_MarbleVeinyWithoutGrain(benchmark::State& state)
{
    RenderMarble(state, marble::kStyleVeiny, 0);
}

void BM_MarbleLayered(benchmark::State& state)
{
    RenderMarble(state, marble::kStyleLayered, 15);
}

void BM_MarbleFractured(benchmark::State& state)
{
    RenderMarble(state, marble::kStyleFractured, 15);
}

BENCHMARK(BM_MarbleVeinyWithoutGrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MarbleLayered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MarbleFractured)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
