// Drip beyond its default row of the catalogue benchmark (which renders
// without a selection: the whole picture melts and the drips hang from its
// bottom edge, mostly beyond it): the default setting through an elliptic
// selection in the middle of a 6000 x 4000 RGBA picture at 8 bits, so that
// the shape melts and drips inside the picture. The melt, the glow, the edge
// regions and the drips are made once per render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Drip/DripFilter.h"

namespace {

using namespace didora;

void BM_DripEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<drip::DripFilter>(map);
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(900, 600, 5100, 2800), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_DripEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
