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
    boost::shared_ptr<fire::FireFilter> filter(new fire::FireFilter());
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);
    RenderTestOptions shape;
    shape.selection = Rect(1500, 1500, 4500, 3800);
    shape.mask = MakeEllipseMask(shape.selection, 1, 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_FireEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
