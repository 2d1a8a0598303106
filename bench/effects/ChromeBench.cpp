// Chrome beyond its default row of the catalogue benchmark (which renders
// without a selection: the whole picture becomes one mirror): the default
// setting through an elliptic selection in the middle of a 6000 x 4000 RGBA
// picture at 8 bits, and the same with the rough surface texture. The
// selection is measured once per render and the bevel fields once per chunk.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Chrome/ChromeFilter.h"
#include "surfaces/BevelSettings.h"

namespace {

using namespace didora;

void BM_ChromeEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<chrome::ChromeFilter>(map);
    if (state.range(0) == 1)
        map[chrome::kSurface] = BevelSurfaceRough;
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1000, 4500, 3000), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

// 0: the default setting; 1: with the rough surface.
BENCHMARK(BM_ChromeEllipseSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
