// Bevel: the default setting rendered through the real tile drivers on a
// 6000 x 4000 RGBA picture at 8 bits, without a selection (the bevel runs
// along the picture's edge). In percent mode every task measures the whole
// selection again, which the CPU ratio shows.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Bevel/BevelFilter.h"

namespace {

using namespace didora;

void BM_BevelRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    boost::shared_ptr<BevelFilter> filter(new BevelFilter());
    ParameterMap map = NewParameterMap();
    for (const EffectParameterDeclaration& row : BevelParameterTable())
        map.insert(row.code, row.defaultValue);
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_BevelRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
