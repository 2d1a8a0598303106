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
    boost::shared_ptr<chrome::ChromeFilter> filter(new chrome::ChromeFilter());
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);
    if (state.range(0) == 1)
        map[chrome::kSurface] = BevelSurfaceRough;
    RenderTestOptions shape;
    shape.selection = Rect(1500, 1000, 4500, 3000);
    shape.mask = MakeEllipseMask(shape.selection, 1, 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

// 0: the default setting; 1: with the rough surface.
BENCHMARK(BM_ChromeEllipseSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
