// Smoke beyond its default row of the catalogue benchmark (which renders
// without a selection: the smoke rises from the picture's top edge, beyond
// it, and the selection hides the rest): wispy and billowing smoke through an
// elliptic selection in the middle of a 6000 x 4000 RGBA picture at 8 bits,
// so that the columns cover a large part of it. The column search over the
// whole selection and the noise fields are made once per render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Smoke/SmokeFilter.h"

namespace {

using namespace didora;

void MeasureSmoke(benchmark::State& state, int32_t smokeType)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<smoke::SmokeFilter>(map);
    map[smoke::kSmokeType] = smokeType;
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1500, 4500, 3800), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

void BM_SmokeWispyEllipseSelection(benchmark::State& state)
{
    MeasureSmoke(state, smoke::kWispy);
}

void BM_SmokeBillowingEllipseSelection(benchmark::State& state)
{
    MeasureSmoke(state, smoke::kBillowing);
}

BENCHMARK(BM_SmokeWispyEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SmokeBillowingEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
