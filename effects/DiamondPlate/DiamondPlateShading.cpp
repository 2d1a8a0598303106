/*
 * Colours the pixels of a cell from the prepared heights. For each pixel, differences between
 * neighbouring heights give a slope, and ModulateByLighting darkens or brightens the metal colour
 * by that slope. If there is a reflection map, the lit colour is then blended with it, given a
 * highlight and tinted by the metal colour. The pixel objects are scratch values reused from pixel
 * to pixel, so whatever a step changes must be set again before the next pixel reads it.
 */
#include "effects/DiamondPlate/DiamondPlateShading.h"

#include "effects/DiamondPlate/DiamondPlateRenderStageTask.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "engines/LightingModel.h"
#include "image/core/SampleTraits.h"
#include "image/core/Vector2.h"
#include "surfaces/ReflectionMapRenderer.h"
#include "surfaces/SurfaceShading.h"

#include <cmath>
#include <memory>

namespace didora::diamondplate {

namespace {

/// S (with its alpha) over the work pixel, as ModulateByLighting describes.
void CompositeShadow(Pixel<double>& work, const Pixel<double>& shadow)
{
    // Without alpha this is a plain mix toward the shadow colour. With alpha, both colours are
    // weighted by their coverage: a = 0.5 over an alpha of 0.5 gives t = 0.25 and g = 0.75. When g
    // is 0 the colour is left alone, which avoids dividing by zero.
    const double a = *shadow.AlphaSample();
    const double* s = shadow.ColorSamples();
    double* c = work.ColorSamples();
    const int32_t n = work.format.colorChannels;
    if (!work.format.hasAlpha) {
        for (int32_t i = 0; i < n; ++i)
            c[i] = c[i] + (s[i] - c[i]) * a;
        return;
    }
    double* alpha = work.AlphaSample();
    const double t = (1.0 - a) * *alpha;
    const double g = a + t;
    if (g > 0.0) {
        for (int32_t i = 0; i < n; ++i)
            c[i] = (c[i] * t + a * s[i]) / g;
    }
    *alpha = g;
}

} // namespace

void ModulateByLighting(Pixel<double>& work, Pixel<double>& shadow, double ambient, double gx, double gy,
                        const LightVector<double>& light, double brightness, double exponent, double strength)
{
    // The dot product of the light with the unnormalised surface normal (-gx, -gy, 1). The negated
    // test below also sends a NaN to the unlit branch.
    const double d = -gx * light.x - gy * light.y + light.z;
    if (!(d > 0.0)) {
        *shadow.AlphaSample() = strength;
        CompositeShadow(work, shadow);
        return;
    }
    *shadow.AlphaSample() = (1.0 - ambient) * strength;
    CompositeShadow(work, shadow);
    // n2 is the squared length of the normal, and r is the z part of the light mirrored about it.
    // On a flat pixel with light.z = 0.8, d and r are both 0.8, so the factor is 0.8 + brightness
    // * 0.8^exponent. A negative r is kept out of pow, which would return NaN for a fractional
    // exponent.
    const double n2 = 1.0 + gx * gx + gy * gy;
    const double r = 2.0 * d / n2 - light.z;
    const double factor = d / std::sqrt(n2) + (r > 0.0 ? brightness * std::pow(r, exponent) : 0.0);
    double* c = work.ColorSamples();
    for (int32_t i = 0; i < work.format.colorChannels; ++i)
        c[i] *= factor;
}

template <typename T>
void ShadePlateCell(const PreparedPlate& prepared, const Settings& settings, const RenderContext<T>& context,
                    Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress)
{
    const SingleChannelImage<float>* heights = prepared.heights.get();
    if (!heights)
        return;
    // The written pixels: those of the cell inside the selection rectangle
    // (and the render's output).
    const Rect X = Rect::Intersection(cell.Bounds(), prepared.area);
    if (X.IsEmpty())
        return;
    const SingleChannelImage<float>& H = *heights;

    // Light and colours in the cell's format.
    const PixelFormat& format = cell.format;
    const LightingModel model(settings.lighting);
    const LightSource<double> light(model, format);
    const PixelFormat withAlpha(format.colorModel, format.colorChannels, true);
    Pixel<double> base(format);
    Pixel<double> work(format);
    Pixel<double> highlight(withAlpha);
    Pixel<double> shadow(withAlpha);
    Pixel<float> lookup(withAlpha);
    settings.metalColor.ToPixelDouble(base);
    settings.metalColor.ToPixelDouble(highlight);
    shadow.Fill(0.0);
    base.SetOpaque();
    work.SetOpaque();
    highlight.SetOpaque();
    shadow.SetOpaque();
    // The reflection carries the work pixel as an opaque one whether or not
    // the image has alpha (an unset alpha would decide how much of the map
    // shows).
    lookup.SetOpaque();

    // Without a usable map the highlight and the tint are skipped too, leaving just the lit metal
    // colour.
    const bool reflect = prepared.map && prepared.map->levelCount >= 1 && !prepared.map->levels.empty();
    std::unique_ptr<ReflectionMapRenderer<float>> renderer;
    if (reflect) {
        PixelFormat mapFormat = context.source ? context.source->format : format;
        mapFormat.alphaStraight = 0;
        renderer.reset(new ReflectionMapRenderer<float>(1.0f, *prepared.map, mapFormat, context.scaledSelectionRect, X,
                                                        prepared.maxHeight, H, 0.0f));
    }
    const double strength = prepared.strength;
    const float opacity = static_cast<float>(strength);

    const int32_t channels = format.colorChannels;
    const int32_t samples = format.samplesPerPixel;
    const int32_t rows = X.Height();
    for (int32_t y = X.top; y < X.bottom; ++y) {
        abort.ThrowIfAborted();
        T* out = cell.PixelAddress(X.left, y);
        // The neighbour rows and columns may lie outside X, but the margin of the height field, at
        // least 3 pixels, covers them.
        const float* h = H.SampleAddress(X.left, y);
        const float* above = H.SampleAddress(X.left, y - 1);
        const float* below = H.SampleAddress(X.left, y + 1);
        for (int32_t x = X.left; x < X.right; ++x, ++h, ++above, ++below, out += cell.pixelStep) {
            work.Assign(base);
            // Central difference, the mean rise per pixel: neighbours of 3 and 5 give a slope of
            // 1.
            const float gxf = (h[1] - h[-1]) * 0.5f;
            const float gyf = (*below - *above) * 0.5f;
            const double gx = gxf;
            const double gy = gyf;
            // With ambient and strength both 1, a lit pixel gets a shadow alpha of 0 and keeps its
            // colour, while one turned from the light gets 1 and becomes black.
            ModulateByLighting(work, shadow, 1.0, gx, gy, light.lightVector, light.brightnessFactor,
                               light.specularExponent, 1.0);
            if (reflect) {
                // The renderer works on floats, so the colour goes through lookup and back. Alpha
                // is not copied back, and work keeps its own.
                const double* c = work.ColorSamples();
                float* f = lookup.ColorSamples();
                for (int32_t i = 0; i < channels; ++i)
                    f[i] = static_cast<float>(c[i]);
                renderer->ShadeFromImage(lookup, x, y, opacity);
                double* back = work.ColorSamples();
                for (int32_t i = 0; i < channels; ++i)
                    back[i] = f[i];
                AddSpecularHighlight(work, highlight, Vector2<double>(gx, gy), gx * gx + gy * gy, light);
                // The tint comes after the highlight, so it colours the highlight as well as the
                // reflection.
                work.MultiplyBlend(base, strength);
            }
            for (int32_t i = 0; i < samples; ++i)
                out[i] = UnitSample<T>(work.data[i]);
            // Replaces the alpha written by the loop above, so covered pixels are fully opaque
            // before the merge.
            if (format.hasAlpha)
                out[format.AlphaIndex()] = static_cast<T>(SampleTraits<T>::kMax);
        }
        // Counts finished rows: with 10 rows the first reports 0.64 and the last 1.0.
        progress.SetProgress(0.6 + 0.4 * (y - X.top + 1) / rows);
    }
}

template void ShadePlateCell<unsigned char>(const PreparedPlate&, const Settings&, const RenderContext<unsigned char>&,
                                            Image<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void ShadePlateCell<unsigned short>(const PreparedPlate&, const Settings&,
                                             const RenderContext<unsigned short>&, Image<unsigned short>&, AbortTester&,
                                             ProgressUpdateSink&);

} // namespace didora::diamondplate
