// Electrify beyond its default row of the catalogue benchmark (which renders
// without a selection, where the effect leaves the picture as it is): the
// default setting through a soft elliptic selection of half the size of a
// 6000 x 4000 RGBA picture at 8 bits. The arcs are seeded over the whole mask
// and their glow is formed once per chunk; every cell composites its part.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Electrify/ElectrifyFilter.h"

namespace {

using namespace didora;

void BM_ElectrifyEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<electrify::ElectrifyFilter>(map);
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1000, 4500, 3000), 40.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_ElectrifyEllipseSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
