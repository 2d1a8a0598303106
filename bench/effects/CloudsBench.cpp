// Clouds: the default setting (wispy clouds in perspective over a sky)
// rendered through the real tile drivers on a 6000 x 4000 RGBA picture at
// 8 bits, and the flat fluffy and puffy modes without a sky.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Clouds/CloudsFilter.h"

namespace {

using namespace didora;

void RenderClouds(benchmark::State& state, int32_t mode, bool perspective)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<CloudsFilter> filter(new CloudsFilter());
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);
    if (mode != 0) {
        map[kCLMode] = mode;
        map[kCLPerspective] = perspective;
        map[kCLDrawSky] = perspective;
    }
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

void BM_CloudsDefaultRender(benchmark::State& state)
{
    RenderClouds(state, 0, true);
}

void BM_CloudsFlatFluffy(benchmark::State& state)
{
    RenderClouds(state, kCLModeFluffy, false);
}

void BM_CloudsFlatPuffy(benchmark::State& state)
{
    RenderClouds(state, kCLModePuffy, false);
}

BENCHMARK(BM_CloudsDefaultRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CloudsFlatFluffy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CloudsFlatPuffy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
