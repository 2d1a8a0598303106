// Fire beyond its default row of the catalogue benchmark (which renders
// without a selection: the flames rise from the picture's top edge, mostly
// beyond it): the default setting through an elliptic selection in the middle
// of a 6000 x 4000 RGBA picture at 8 bits, so that flames cover a large part
// of it. The edge analysis of the whole selection runs once per render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Fire/FireFilter.h"

namespace {

using namespace didora;

void BM_FireEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<fire::FireFilter>(map);
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1500, 4500, 3800), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_FireEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
