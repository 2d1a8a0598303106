// Glow and Corona beyond their default rows of the catalogue benchmark (which
// render without a selection, where the default outside glow and the masked
// corona leave the picture as it is): their settings through a soft elliptic
// selection of half the size of a 6000 x 4000 RGBA picture at 8 bits. Both
// measure the distance from the selection's edge once per render (the glow
// field over the area the glow reaches; the corona's fall-off over the whole
// render area, or per part of the selection) and every cell composites its
// part.
//
// Rows: Glow/0 the default outside glow, Glow/1 an inside glow with
// distortion; Corona/0 the default (streaky, from the centre), Corona/1
// turbulent from the centre, Corona/2 streaky from the selection, Corona/3
// turbulent from the selection.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Corona/CoronaFilter.h"
#include "effects/Glow/GlowFilter.h"

namespace {

using namespace didora;

RenderTestOptions EllipseSelection()
{
    return effectbench::EllipseSelection(Rect(1500, 1000, 4500, 3000), 40.0);
}

void BM_GlowEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<glow::GlowFilter>(map);
    if (state.range(0) == 1) {
        map[glow::kGlowType] = glow::kInsideGlow;
        map[glow::kDistortion] = 60;
        map[glow::kLumpSize] = 30;
    }
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, EllipseSelection());
}

void BM_CoronaEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<corona::CoronaFilter>(map);
    const int64_t row = state.range(0);
    map[corona::kCoronaType] = row % 2 == 0 ? corona::kStreaky : corona::kTurbulent;
    map[corona::kFromSelection] = row >= 2;
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, EllipseSelection());
}

BENCHMARK(BM_GlowEllipseSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CoronaEllipseSelection)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
