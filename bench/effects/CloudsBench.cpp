// Clouds beyond its default row of the catalogue benchmark (wispy clouds in
// perspective over a sky, three fractal sums a pixel): the flat fluffy and
// puffy modes without a sky (one sum a pixel), on a 6000 x 4000 RGBA picture
// at 8 bits.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Clouds/CloudsFilter.h"

namespace {

using namespace didora;

void RenderFlatClouds(benchmark::State& state, int32_t mode)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<clouds::CloudsFilter>(map);
    map[clouds::kMode] = mode;
    map[clouds::kPerspective] = false;
    map[clouds::kDrawSky] = false;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

void BM_CloudsFlatFluffy(benchmark::State& state)
{
    RenderFlatClouds(state, clouds::kModeFluffy);
}

void BM_CloudsFlatPuffy(benchmark::State& state)
{
    RenderFlatClouds(state, clouds::kModePuffy);
}

BENCHMARK(BM_CloudsFlatFluffy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CloudsFlatPuffy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
