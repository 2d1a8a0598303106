// Animal Fur, besides its catalogue row: the default setting (Leopard coat)
// rendered through the real tile drivers on a 1600 x 1200 RGBA picture at
// 8 bits, with the global pool's ideal thread count. Reports megapixels and strands per second of that
// render, and the ratio of the process CPU time of the all-threads render to
// that of a one-thread render (every task lays out the roots of the whole
// picture, so cells cost more than their share).

#include "bench/effects/EffectBenchSupport.h"
#include "effects/AnimalFur/AnimalFurFilter.h"
#include "effects/AnimalFur/AnimalFurParameters.h"
#include "engines/ProbabilityField.h"

#include <cstdint>

namespace {

using namespace didora;
using namespace didora::animalfur;

constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;

/// The roots of the picture: the pixels the root field allows (no selection,
/// so every pixel is selected). Edge twins are not counted.
double StrandCount(const ParameterMap& map, const Rect& area)
{
    const Settings settings = Settings::Read(map);
    const ProbabilityField roots(AnimalFurRootDensity(settings, area, 1.0), AnimalFurSeed(settings, 0),
                                 settings.seamless, IntPoint(area.Width(), area.Height()));
    int64_t count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            count += roots.IsOn(x, y) ? 1 : 0;
    return static_cast<double>(count);
}

void BM_AnimalFurDefaultRender(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<AnimalFurFilter>(map);
    const double strands = StrandCount(map, Rect(0, 0, kWidth, kHeight));
    effectbench::MeasureRender(state, filter, map, kWidth, kHeight, {{"strands/s", strands}});
}

BENCHMARK(BM_AnimalFurDefaultRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
