// Reptile Skin beyond its default row of the catalogue benchmark: lizard
// bumps coloured from the picture and drawn whole across the selection's
// border, the setting that measures every scale's colour and selection over
// its whole footprint, through an elliptic selection in the middle of a
// 6000 x 4000 RGBA picture at 8 bits.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/ReptileSkin/ReptileSkinFilter.h"
#include "effects/framework/parameters/LayerFillValue.h"

namespace {

using namespace didora;

void BM_ReptileSkinLizardFromThePicture(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<reptileskin::ReptileSkinFilter>(map);
    map[reptileskin::kReptileType] = reptileskin::kTypeLizard;
    map[reptileskin::kSkinColor] = QString::number(kLayerFillMode2) + QStringLiteral("|RGB: 0 0 0 |RGB: 0 0 0 ");
    map[reptileskin::kDrawOutside] = true;
    map[reptileskin::kEdgeBumps] = 60;
    const RenderTestOptions shape = effectbench::EllipseSelection(Rect(900, 600, 5100, 3400), 20.0);
    effectbench::MeasureRender(state, filter, map, 6000, 4000, {}, shape);
}

BENCHMARK(BM_ReptileSkinLizardFromThePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
