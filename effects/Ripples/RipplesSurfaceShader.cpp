/*
 * Turns a wave height field into shaded output pixels for one cell. For each pixel that is not
 * flat, ShadeRect takes the slope from the neighbouring heights, derives a refracted point from
 * it, reads the source there, runs the colour through the optional reflection lookup, adds the
 * highlight and then replaces or blends the output by the mask. Colours are worked on as doubles
 * in 0..1 and return to T just before the blend. Where blending is on, the output must already
 * hold the source pixels, since the blend reads them.
 */
#include "effects/Ripples/RipplesSurfaceShader.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderException.h"
#include "image/core/SampleTraits.h"
#include "image/core/Vector2.h"
#include "surfaces/ReflectionMapRenderer.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace didora::ripples {

namespace {

/// The bilinear read of every sample at `p`, unscaled (0..max).
template <typename T>
void SampleSource(const Image<T>& source, const DoublePoint& p, Pixel<double>& out)
{
    if constexpr (std::is_same<T, unsigned char>::value)
        source.SampleBilinearDouble(p, out);
    else
        source.SampleBilinearToDouble(p, out);
}

} // namespace

// The pixel's colour samples are passed as both backdrop and destination, which makes the blend
// work in place. Passing colorChannels rather than samplesPerPixel is what keeps the alpha out of
// it.
template <typename T>
void BlendToward(Pixel<T>& pixel, const Pixel<T>& top, int32_t opacity)
{
    detail::CompositeOverOpaque(top.ColorSamples(), opacity, pixel.ColorSamples(), pixel.ColorSamples(),
                                pixel.format.colorChannels);
}

template <typename T>
void RipplesSurfaceShader<T>::ShadeRect(const Rect& cell, AbortTester& abort, ProgressUpdateSink* progress, double from,
                                        double to) const
{
    if (cell.IsEmpty())
        return;
    // The pass reads heights, mask, source and output by address: a cell
    // they do not all cover would read and write outside them.
    if (!source || !rippleMask || !heights || !light || !output || !cell.IsInside(source->Bounds()) ||
        !cell.IsInside(output->Bounds()) || !cell.IsInside(rippleMask->Bounds()) ||
        !cell.Inflated(1).IsInside(heights->Bounds()) ||
        output->format.samplesPerPixel != source->format.samplesPerPixel)
        throw RenderException();

    constexpr double kMax = SampleTraits<T>::kMax;
    // A mask read of 254 (8 bit) or 32767 (16 bit) already counts as full water, so a bilinear
    // read that ends slightly under the maximum does not cause mirroring.
    constexpr double kMaskLimit = SampleTraits<T>::kMax - 1;
    // Refraction 0 gives a = 1 and refraction 1 gives a = 0.02, so a stays above 0 over the whole
    // range of the setting.
    const double a = 1.0 - 0.98 * refraction;
    const Rect view = frame.IsEmpty() ? source->Bounds() : frame;
    const PixelFormat& format = source->format;
    const bool alpha = format.hasAlpha;
    const PixelFormat colourFormat(format.colorModel, format.colorChannels, true);

    Pixel<double> highlight(colourFormat);
    highlight.SetColor(light->highlightColor);
    *highlight.AlphaSample() = 1.0;
    Pixel<double> working(format);
    Pixel<double> reflection(colourFormat);
    Pixel<T> shaded(format);
    Pixel<T> out(output->format);
    Pixel<T> in(format);

    std::shared_ptr<ReflectionMapRenderer<double>> renderer;
    if (reflectionEnabled && reflectionMap) {
        PixelFormat mapFormat = format;
        mapFormat.alphaStraight = 0;
        renderer = std::make_shared<ReflectionMapRenderer<double>>(1.0, *reflectionMap, mapFormat, view, view,
                                                                   maxHeight, *heights, 1.0);
        // The lookups stay within the cell and its neighbours, however large
        // the frame is.
        renderer->RememberOnly(cell);
        if (coordinateMemory)
            renderer->LendMemory(std::move(*coordinateMemory));
    }
    // Returns the coordinate memory however ShadeRect is left, a cancellation thrown from the row
    // loop included. It is declared after `renderer` and so destroyed before it, which keeps the
    // raw pointer valid. Without a renderer nothing was lent, and the caller's vector stays as it
    // is.
    struct HandBack {
        ReflectionMapRenderer<double>* renderer;
        std::vector<double>* memory;
        ~HandBack()
        {
            if (renderer && memory)
                *memory = renderer->TakeMemory();
        }
    } handBack{renderer.get(), coordinateMemory};

    ProgressRange range(progress, 0.05, 1.0);
    const double total = static_cast<double>(cell.Area());
    const int32_t samples = format.samplesPerPixel;
    const int32_t channels = format.colorChannels;
    for (int32_t y = cell.top; y < cell.bottom; ++y) {
        abort.ThrowIfAborted();
        // The addresses are taken at the cell's left edge, so hRow[-1] and hRow[Width()] are the
        // columns beside the cell; with the rows above and below they are the one-pixel margin the
        // check demands.
        const double* hRow = heights->SampleAddress(cell.left, y);
        const double* hUp = heights->SampleAddress(cell.left, y - 1);
        const double* hDown = heights->SampleAddress(cell.left, y + 1);
        for (int32_t i = 0; i < cell.Width(); ++i) {
            const int32_t x = cell.left + i;
            out.data = output->PixelAddress(x, y);
            in.data = source->PixelAddress(x, y);
            working.Fill(0.0);
            const double h = hRow[i];
            // Written as a negated >= so that a NaN height also takes the flat path and copies the
            // source.
            if (!(h >= 1e-6)) {
                out.Assign(in);
                continue;
            }
            // Central differences: heights 1 and 3 on either side give a slope of (3 - 1) x 0.5 =
            // 1 per pixel.
            const double gx = (hRow[i + 1] - hRow[i - 1]) * 0.5;
            const double gy = (hDown[i] - hUp[i]) * 0.5;
            const double s = gx * gx + gy * gy;

            // The source seen through the surface, mirrored back into the
            // frame where the water there is not full.
            Vector2<double> offset;
            ScaleByLightFalloff(offset, a, h, Vector2<double>(gx, gy), s);
            const DoublePoint P(x + offset.x, y + offset.y);
            const double m = rippleMask->SampleBilinear(P);
            SampleSource(*source, (m >= kMaskLimit || view.ContainsInclusive(P)) ? P : view.ReflectPoint(P), working);
            for (int32_t k = 0; k < samples; ++k)
                working.data[k] /= kMax;

            if (renderer) {
                const double* w = working.ColorSamples();
                double* r = reflection.ColorSamples();
                for (int32_t k = 0; k < channels; ++k)
                    r[k] = static_cast<float>(w[k]);
                *reflection.AlphaSample() = alpha ? static_cast<float>(*working.AlphaSample()) : 1.0;
                renderer->ShadeAt(reflection, x, y, reflectionStrength);
                working.SetColor(reflection);
                if (alpha)
                    *working.AlphaSample() = *reflection.AlphaSample();
            }

            AddSpecularHighlight(working, highlight, Vector2<double>(gx, gy), s, *light);

            ToSamples(working, shaded);
            const int32_t coverage = *rippleMask->SampleAddress(x, y);
            if (!blendWithMask) {
                out.Assign(shaded);
            } else if (alpha) {
                *shaded.AlphaSample() = static_cast<T>(std::min<int32_t>(coverage, *shaded.AlphaSample()));
                if (output->format.hasAlpha) {
                    // What the mask leaves of the output's own alpha. In 16 bit, coverage 8192
                    // over an opaque pixel keeps 1 - 0.25 = 0.75, stored as 24576; it must be set
                    // before CompositeOver reads `out` as the backdrop.
                    const float kept = (1.0f - static_cast<float>(coverage) / static_cast<float>(kMax)) *
                                       static_cast<float>(*out.AlphaSample()) / static_cast<float>(kMax);
                    *out.AlphaSample() =
                        static_cast<T>((kept > 0.0f ? (kept < 1.0f ? kept : 1.0f) : 0.0f) * static_cast<float>(kMax));
                }
                out.CompositeOver(shaded, out);
            } else {
                BlendToward(out, shaded, coverage);
            }
        }
        range.SetProgress(from + (to - from) * static_cast<double>(y - cell.top + 1) * cell.Width() / total);
    }
}

// The header declares these same instantiations extern, so code that includes it relies on finding
// them here when linking; another sample type needs a line in both places.
template void BlendToward<unsigned char>(Pixel<unsigned char>&, const Pixel<unsigned char>&, int32_t);
template void BlendToward<unsigned short>(Pixel<unsigned short>&, const Pixel<unsigned short>&, int32_t);
template struct RipplesSurfaceShader<unsigned char>;
template struct RipplesSurfaceShader<unsigned short>;

} // namespace didora::ripples
