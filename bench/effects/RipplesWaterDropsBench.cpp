// Ripples and Water Drops beyond their default rows of the catalogue
// benchmark, on a 6000 x 4000 RGBA picture at 8 bits: ripples spreading from
// the edge of an elliptic selection (the distance to the whole selection's
// edge, measured once per render), and a dense rain of small drops (the
// longest drop placement, on one thread by its nature).

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Ripples/RipplesFilter.h"
#include "effects/WaterDrops/WaterDropsFilter.h"

namespace {

using namespace didora;

void BM_RipplesFromTheSelectionEdge(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<ripples::RipplesFilter>(map);
    map[ripples::kGenerator] = ripples::kSelectionEdge;
    map[ripples::kTime] = 4.0;
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1000, 4500, 3000), 40.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

void BM_WaterDropsDenseSmallDrops(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<waterdrops::WaterDropsFilter>(map);
    map[waterdrops::kDropSize] = QStringLiteral("3 1179869540");
    map[waterdrops::kCoverage] = 90;
    map[waterdrops::kClumping] = 5;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_RipplesFromTheSelectionEdge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WaterDropsDenseSmallDrops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
