// The Chrome kernel: every pixel of a cell mirrors the reflection map in the
// bevel's slope, takes the light's sharp highlight and the tint, and is laid
// over the source by the bevel's coverage.

#include "effects/Chrome/ChromePreparation.h"

#include "image/core/SampleTraits.h"
#include "image/core/Vector2.h"
#include "surfaces/ReflectionMapRenderer.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <optional>

namespace didora::chrome {

namespace {

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// Shades the rows of the cell. kReflect: a map with levels is mirrored
/// inside the reflection area; kTint: the tint takes part (an amount of 0
/// leaves the colour exactly as it is, which the blend's float steps would
/// not always do); kTransparency: the layer's transparency is the
/// shape (the cell has alpha), so the shaded pixel replaces the output with
/// the coverage as its alpha bound; otherwise it is composited over the
/// output with the coverage as its alpha.
template <typename T, bool kReflect, bool kTint, bool kTransparency>
void ShadeRows(const ChromeFields<T>& fields, const ReflectionMapRenderer<float>* renderer, Image<T>& cell,
               AbortTester& abortTester, ProgressUpdateSink& progress)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const ChromeRender<T>& render = *fields.render;
    const Rect r = cell.Bounds();
    const PixelFormat& f = render.format;
    const PixelFormat withAlpha(f.colorModel, f.colorChannels, true, f.alphaStraight, f.alphaLast);
    Pixel<float> P(withAlpha);
    Pixel<float> highlight = render.highlight;
    float* alpha = P.AlphaSample();
    Pixel<T> Q(withAlpha);
    Pixel<T> O(cell.format);
    const int32_t colours = std::min(f.colorChannels, cell.format.colorChannels);
    const bool cellAlpha = cell.format.hasAlpha;
    const int32_t samples = withAlpha.samplesPerPixel;

    const double total = static_cast<double>(r.Height());
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abortTester.ThrowIfAborted();
        const float* distance = fields.distance.SampleAddress(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x) {
            const float d = distance[x - r.left];
            const float coverage = d >= 1.5f ? 1.0f : Clamp01F(d / 1.5f);
            // Composited with opacity 0 the pixel would stay as it is.
            if (!kTransparency && coverage == 0.0f)
                continue;
            O.data = cell.PixelAddress(x, y);

            const Vector2<float> g = fields.heights.GradientAt(IntPoint(x, y));
            // The source pixel (the cell holds it), alpha 1 when it has none.
            const T* in = O.ColorSamples();
            float* c = P.ColorSamples();
            for (int32_t i = 0; i < colours; ++i)
                c[i] = static_cast<float>(in[i]) / kMax;
            *alpha = cellAlpha ? static_cast<float>(*O.AlphaSample()) / kMax : 1.0f;

            if (kReflect && render.reflectionArea.ContainsPoint(IntPoint(x, y)))
                renderer->ShadeFromHeights(P, x, y, 1.0f);
            AddSharpHighlight<float>(P, highlight, g, g.x * g.x + g.y * g.y, *render.light, 0.5f, 1.0f);
            if (kTint)
                P.MultiplyBlend(render.tint, render.tintKeep);

            if (kTransparency)
                *alpha = std::min(coverage, *alpha);
            else
                *alpha = coverage;
            for (int32_t i = 0; i < samples; ++i)
                Q.data[i] = static_cast<T>(Clamp01F(P.data[i]) * kMax);
            if (kTransparency)
                O.Assign(Q);
            else
                O.CompositeOver(Q, O);
        }
        progress.SetProgress(static_cast<double>(y - r.top + 1) / total);
    }
}

/// ShadeRows with the kernel the flags pick.
template <typename T>
void ShadeWith(const ReflectionMapRenderer<float>* renderer, bool tint, bool transparency,
               const ChromeFields<T>& fields, Image<T>& cell, AbortTester& abortTester, ProgressUpdateSink& progress)
{
    using Kernel = void (*)(const ChromeFields<T>&, const ReflectionMapRenderer<float>*, Image<T>&, AbortTester&,
                            ProgressUpdateSink&);
    static constexpr Kernel kernels[2][2][2] = {
        {{ShadeRows<T, false, false, false>, ShadeRows<T, false, false, true>},
         {ShadeRows<T, false, true, false>, ShadeRows<T, false, true, true>}},
        {{ShadeRows<T, true, false, false>, ShadeRows<T, true, false, true>},
         {ShadeRows<T, true, true, false>, ShadeRows<T, true, true, true>}},
    };
    kernels[renderer ? 1 : 0][tint ? 1 : 0][transparency ? 1 : 0](fields, renderer, cell, abortTester, progress);
}

} // namespace

template <typename T>
void ShadeChromeCell(const ChromeFields<T>& fields, const RenderContext<T>& context, Image<T>& cell,
                     AbortTester& abortTester, ProgressUpdateSink& progress)
{
    const ChromeRender<T>& render = *fields.render;
    // No map level (the map source off): no reflection; the surface keeps
    // the source colour, as outside the reflection area.
    std::optional<ReflectionMapRenderer<float>> renderer;
    const PreparedReflectionMap& map = *render.map;
    if (map.levelCount >= 1 && !map.levels.empty())
        renderer.emplace(1.0f, map, render.format, render.reflectionArea, cell.Bounds(), fields.heightScale,
                         fields.heights, fields.flatness);
    const bool transparency = context.layerTransparencyIsMask && cell.format.hasAlpha;
    const bool tint = render.tintKeep != 1.0;
    ShadeWith<T>(renderer ? &*renderer : nullptr, tint, transparency, fields, cell, abortTester, progress);
}

template void ShadeChromeCell<unsigned char>(const ChromeFields<unsigned char>&, const RenderContext<unsigned char>&,
                                             Image<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void ShadeChromeCell<unsigned short>(const ChromeFields<unsigned short>&, const RenderContext<unsigned short>&,
                                              Image<unsigned short>&, AbortTester&, ProgressUpdateSink&);

} // namespace didora::chrome
