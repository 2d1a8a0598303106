// Glass beyond its default row of the catalogue benchmark (which renders
// without a selection: the whole picture becomes one pane): the default
// setting through an elliptic selection in the middle of a 6000 x 4000 RGBA
// picture at 8 bits, and the same with a reflection map. The bevel, the edge
// mask and the shadow sources of the whole selection are prepared once per
// render.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Glass/GlassFilter.h"

namespace {

using namespace didora;

void BM_GlassEllipseSelection(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<glass::GlassFilter>(map);
    if (state.range(0) == 1)
        map[glass::kReflectionMap] = QStringLiteral("1*^*1*^*50*^*10*^*Indoor - Loft.jpg");
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(1500, 1000, 4500, 3000), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

// 0: the default setting; 1: with a reflection map.
BENCHMARK(BM_GlassEllipseSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
