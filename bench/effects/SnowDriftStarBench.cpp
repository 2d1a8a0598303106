// Snow Drift and Star beyond their default rows of the catalogue benchmark
// (which render without a selection: Snow Drift then piles snow only along
// the picture's top edge): Snow Drift through an elliptic selection in the
// middle of a 6000 x 4000 RGBA picture at 8 bits, so that snow lies along a
// long curved edge, once with its default dust and once without; and an
// irregular star, whose pixels are each measured against every curve of the
// outline. The edge regions of the whole selection and the piles are made
// once per render, the snow field, texture and dust once per chunk.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/SnowDrift/SnowDriftFilter.h"
#include "effects/Star/StarFilter.h"

namespace {

using namespace didora;

void MeasureSnowDrift(benchmark::State& state, bool dust)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<snowdrift::SnowDriftFilter>(map);
    if (!dust) {
        map[snowdrift::kDustAll] = 0;
        map[snowdrift::kDustBright] = 0;
    }
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1000, 1200, 5000, 3800), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

void BM_SnowDriftEllipseSelection(benchmark::State& state)
{
    MeasureSnowDrift(state, true);
}

void BM_SnowDriftEllipseSelectionNoDust(benchmark::State& state)
{
    MeasureSnowDrift(state, false);
}

void BM_StarIrregular(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<star::StarFilter>(map);
    map[star::kStarType] = star::kIrregular;
    map[star::kSides] = 24;
    map[star::kIrregularity] = 60;
    map[star::kAlternation] = 30;
    map[star::kBulge] = 20;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_SnowDriftEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SnowDriftEllipseSelectionNoDust)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_StarIrregular)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
