// Wood beyond its default row of the catalogue benchmark: boards with their
// seams and six knots, the setting whose model does the most per pixel (a
// board lookup and three draws in both passes, the knots' contributions), on
// a 6000 x 4000 RGBA picture at 8 bits.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Wood/WoodFilter.h"

namespace {

using namespace didora;

void BM_WoodBoardsAndKnots(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<wood::WoodFilter>(map);
    map[wood::kBoards] = true;
    map[wood::kKnotCount] = 6;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_WoodBoardsAndKnots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
