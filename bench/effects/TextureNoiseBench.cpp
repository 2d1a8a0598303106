// Texture Noise beyond its default row of the catalogue benchmark (Smooth
// Fractal, three fields of five octaves a pixel): every other texture with
// the default amounts (three fields a pixel) on a 6000 x 4000 RGBA picture at
// 8 bits. Each task builds its own fields; the cellular ones answer the
// nearest features of every sample.
//
// Rows: TextureNoise/<code>: 0 Smooth Lumps, 1 Wrinkled Fractal, 2 Dots,
// 3 Crinkles, 4 Diamonds.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/TextureNoise/TextureNoiseFilter.h"

namespace {

using namespace didora;

void BM_TextureNoiseTextures(benchmark::State& state)
{
    static const int32_t textures[] = {texturenoise::kSmoothLumps, texturenoise::kWrinkledFractal, texturenoise::kDots,
                                       texturenoise::kCrinkles, texturenoise::kDiamonds};
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<texturenoise::TextureNoiseFilter>(map);
    map[texturenoise::kTexture] = textures[state.range(0)];
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_TextureNoiseTextures)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
