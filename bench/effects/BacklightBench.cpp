// Backlight: the default setting rendered through the real tile drivers on a
// 6000 x 4000 RGBA picture at 8 bits, without a selection (the light comes
// from the picture's outline). Every task draws, streaks and blurs the light
// over the whole area before projecting its own cell, which the CPU ratio
// shows.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Backlight/BacklightFilter.h"

namespace {

using namespace didora;

void BM_BacklightRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<BacklightFilter> filter(new BacklightFilter());
    ParameterMap map = NewParameterMap();
    for (const EffectParameterDeclaration& row : BacklightParameterTable())
        map.insert(row.code, row.defaultValue);
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_BacklightRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
