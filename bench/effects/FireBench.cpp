// Fire: the default setting rendered through the real tile drivers on a
// 6000 x 4000 RGBA picture at 8 bits, without a selection (the flames rise
// from the picture's top edge, mostly beyond it) and through an elliptic
// selection in the middle (flames over a large part of the picture). The edge
// analysis of the whole selection runs once per render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Fire/FireFilter.h"

namespace {

using namespace didora;

ParameterMap FireDefaults(const boost::shared_ptr<FireFilter>& filter)
{
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);
    return map;
}

void BM_FireDefaultRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<FireFilter> filter(new FireFilter());
    effectbench::MeasureRender(state, filter, FireDefaults(filter), 6000, 4000);
}

void BM_FireEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<FireFilter> filter(new FireFilter());
    RenderTestOptions shape;
    shape.selection = Rect(1500, 1500, 4500, 3800);
    shape.mask = MakeEllipseMask(shape.selection, 1, 20.0);
    effectbench::MeasureRender(state, filter, FireDefaults(filter), 6000, 4000, {}, shape);
}

BENCHMARK(BM_FireDefaultRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FireEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
