// Weave beyond its default row of the catalogue benchmark: the picture itself
// woven and smeared along the ribbons (every chunk reads the whole effect
// rectangle's source, the thread texture is the picture), and a seamless
// satin whose smear wraps round the selection, on 6000 x 4000 RGBA at 8 bits.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/Weave/WeaveFilter.h"

namespace {

using namespace didora;

void MeasureWeave(benchmark::State& state, const std::vector<std::pair<int32_t, QVariant>>& values)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<weave::WeaveFilter>(map);
    for (const auto& [code, value] : values)
        map[code] = value;
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

void BM_WeaveSmearedPicture(benchmark::State& state)
{
    MeasureWeave(state, {{weave::kRibbonColor, QStringLiteral("1718174258|RGB: 0 0 0 |RGB: 0 0 0 ")},
                         {weave::kSmearOriginal, true}});
}

void BM_WeaveSeamlessSatin(benchmark::State& state)
{
    MeasureWeave(state, {{weave::kPattern, weave::kPatternSatin}, {weave::kSeamless, true}, {weave::kRoughness, 50}});
}

BENCHMARK(BM_WeaveSmearedPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WeaveSeamlessSatin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
