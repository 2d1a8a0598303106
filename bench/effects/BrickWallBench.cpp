// Brick Wall: the default setting rendered through the real tile drivers on a
// 6000 x 4000 RGBA picture at 8 bits. Each cell computes its heights one pixel
// beyond its edges, so the CPU ratio shows that small overlap only.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/BrickWall/BrickWallFilter.h"

namespace {

using namespace didora;

void BM_BrickWallDefaultRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<BrickWallFilter> filter(new BrickWallFilter());
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_BrickWallDefaultRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
