// Icicles beyond its default row of the catalogue benchmark (which renders
// without a selection: ice along the picture's bottom edge, the icicles
// beyond it): the default setting through an elliptic selection in the upper
// middle of a 6000 x 4000 RGBA picture at 8 bits, so that the icicles hang
// inside the picture. The edge regions, the icicle layout and the blurred
// refraction source are made once per render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Icicles/IciclesFilter.h"

namespace {

using namespace didora;

void BM_IciclesEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<icicles::IciclesFilter>(map);
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(900, 300, 5100, 2000), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_IciclesEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
