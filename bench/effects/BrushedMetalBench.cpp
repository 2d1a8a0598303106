// Brushed Metal: the default setting (Linear) rendered through the real tile
// drivers on a 6000 x 4000 RGBA picture at 8 bits, and the Circular and
// Hand-Brushed styles with otherwise default values. Every task walks the
// whole stroke layout of the hand-brushed style and builds its own stamp, so
// that style's CPU ratio says how much of its work cells repeat.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/BrushedMetal/BrushedMetalFilter.h"

namespace {

using namespace didora;
using namespace didora::brushedmetal;

void BM_BrushedMetalRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<BrushedMetalFilter>(map);
    const int32_t styles[] = {kStyleLinear, kStyleCircular, kStyleHandBrushed};
    map[kStyle] = styles[state.range(0)];
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

// 0: the default (Linear); 1 Circular; 2 Hand-Brushed.
BENCHMARK(BM_BrushedMetalRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
