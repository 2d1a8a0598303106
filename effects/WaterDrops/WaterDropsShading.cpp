/*
 * Turns the height and edge fields into finished pixels. Shade clips its rectangle to the output
 * and the source, then picks one of two compiled forms of ShadeRows, with or without bounds tests
 * on the field reads. ShadeRows works row by row: for a wet pixel it derives the slope from
 * neighbouring heights, samples the source at the refracted point and passes one float colour
 * through lens shading, tint, liquid layer and highlight in that order. Only the last step goes
 * back to integer samples, where the result is blended into the output pixel by its depth below
 * the rim.
 */
#include "effects/WaterDrops/WaterDropsShading.h"

#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "image/core/Vector2.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>

namespace didora::waterdrops {

namespace {

float Clamp01F(float v)
{
    // NaN fails the first comparison and gives 0, so the casts to T below do not receive it.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// Reads of H and E: straight from the buffers when every position read lies
/// inside them (checked once per call), else through the bounds test, a
/// position outside reading 0.
template <bool Checked>
struct FieldReader {
    const SingleChannelImage<float>& field;
    float operator()(int32_t x, int32_t y) const
    {
        if (Checked)
            return field.GetValue(IntPoint(x, y));
        return *field.SampleAddress(x, y);
    }
};

template <typename T, bool Checked>
void ShadeRows(const WaterDropsShader<T>& s, const Rect& r, AbortTester& abort, ProgressUpdateSink* progress,
               double from, double to)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const Image<T>& source = *s.source;
    Image<T>& output = *s.output;
    const FieldReader<Checked> H{*s.height};
    const FieldReader<Checked> E{*s.edge};
    const LightSource<float>& light = *s.light;
    const LightVector<float>& L = light.lightVector;
    const float K = s.maxHeight;
    const float F = s.distanceScale;
    // 1 at refraction 0 and 0.02 at refraction 1, the value RefractionReach is sized for; 0.3
    // gives 0.706.
    const float fr = 1.0f - 0.98f * s.refraction;
    const float fc = 1.0f + 0.14999998f * s.focus;

    // The colour of the seen light and the layers, in the source's colour
    // model with an alpha sample.
    const PixelFormat colourFormat(source.format.colorModel, source.format.colorChannels, true);
    const int32_t channels = colourFormat.colorChannels;
    Pixel<float> Lq(colourFormat);
    s.liquidColor.ToPixelFloat(Lq);
    Pixel<float> La(Lq);
    Pixel<float> Hc(colourFormat);
    Hc.SetColor(light.highlightColor);
    *Hc.AlphaSample() = 1.0f;
    // Takes raw samples on the 0..kMax scale in the source's own layout; c holds the colour with
    // an alpha sample even when the source has none.
    Pixel<float> sample(source.format);
    Pixel<float> c(colourFormat);
    const bool sourceAlpha = source.format.hasAlpha;
    const bool outputAlpha = output.format.hasAlpha;
    Pixel<T> q(PixelFormat(output.format.colorModel, output.format.colorChannels, true));
    Pixel<T> o(output.format);
    Pixel<T> src(source.format);
    float* cs = c.ColorSamples();
    const float* lq = Lq.ColorSamples();

    const double total = static_cast<double>(r.Area());
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        for (int32_t x = r.left; x < r.right; ++x) {
            // Both pixels are pointed straight at image memory, so writing o writes the output.
            o.data = output.PixelAddress(x, y);
            src.data = source.PixelAddress(x, y);
            const float u = std::min(H(x, y), K);
            // The negated test also sends a NaN height down the dry path.
            if (!(u >= 1e-6f)) {
                o.Assign(src);
                continue;
            }
            const float gx = (H(x + 1, y) - H(x - 1, y)) * 0.5f;
            const float gy = (H(x, y + 1) - H(x, y - 1)) * 0.5f;
            const float s2 = gx * gx + gy * gy;

            // The image seen through the surface.
            Vector2<float> offset;
            RefractionOffset(offset, fr, u, Vector2<float>(gx, gy), s2);
            const float px = static_cast<float>(x) + offset.x;
            const float py = static_cast<float>(y) + offset.y;
            // A point outside the source cannot be sampled, so the pixel straight below is shown
            // without displacement.
            if (source.Bounds().ContainsInclusiveF(px, py)) {
                source.SampleBilinearToFloat(px, py, sample);
            } else {
                for (int32_t i = 0; i < source.format.samplesPerPixel; ++i)
                    sample.data[i] = static_cast<float>(src.data[i]);
            }
            c.SetColor(sample);
            *c.AlphaSample() = sourceAlpha ? *sample.AlphaSample() : kMax;
            for (int32_t i = 0; i < c.format.samplesPerPixel; ++i)
                c.data[i] /= kMax;

            // Lens shading: on the rim the light side darkens and the far
            // side brightens, deeper in everything brightens by fc.
            const float t = std::min(E(x, y), F) / F;
            // Runs from 0 at the rim to 1 at depth F, steepest near the rim: t = 0.5 gives 0.8,
            // which the smoothing turns into 0.896.
            const float lens = Clamp01F(1.3333333f + 0.4444443f / (-0.33333325f - t));
            const float smooth = lens * lens * (3.0f - 2.0f * lens);
            const float length = std::sqrt(gx * gx + gy * gy + 1.0f);
            // Dot product of the unit normal, built from (-gx, -gy, 1), with the light vector.
            const float facing = (-gx / length) * L.x + (-gy / length) * L.y + (1.0f / length) * L.z;
            // With focus 0 both this and fc are 1, so the lens leaves the colour as it is.
            float G = 1.0f - s.focus * facing;
            G = G + (fc - G) * smooth;
            for (int32_t i = 0; i < channels; ++i)
                cs[i] *= G;

            // Depth tint, then the liquid layer.
            const float M = 1.0f - std::exp(-2.0f * u / K);
            for (int32_t i = 0; i < channels; ++i) {
                const float tinted = lq[i] * cs[i];
                cs[i] = tinted + (cs[i] - tinted) * (1.0f - M * s.tinting);
            }
            const float M2 = M * s.opacity;
            // Up to opacity 0.6 the cover is just M2; above that it is raised towards full cover,
            // reached at 1. At u = K, opacity 0.8 gives 0.69 + 0.5 * 0.31, about 0.85. The factor
            // in the alpha line thins the layer at the rim: 0 at u = 0, 0.9 at K / 2 and 1 at K.
            const float cover = s.opacity > 0.6f ? M2 + (s.opacity - 0.6f) / 0.39999998f * (1.0f - M2) : M2;
            *La.AlphaSample() = cover * Clamp01F(1.125f + 0.140625f / (-0.125f - u / K));
            c.CompositeOver(La, c);

            // Added after the liquid layer so that an opaque liquid does not cover the highlight.
            AccumulateLitHalfPlane(c, Hc, Vector2<float>(gx, gy), s2, light);

            // Written with the rim fade.
            const float R = Clamp01F(E(x, y) * 0.6666667f);
            // Without output alpha the fade travels in the alpha of q and CompositeOver applies
            // it; with output alpha LerpPixels takes R itself, so it must not be applied here as
            // well. Both mix q with what o already holds.
            if (!outputAlpha)
                *c.AlphaSample() *= R;
            T* qs = q.ColorSamples();
            // Colour channels the output has beyond those of c are written as 0. The clamp keeps
            // the product within T before the cast, which drops the fraction: 0.5 * 255 gives 127.
            for (int32_t i = 0; i < q.format.colorChannels; ++i)
                qs[i] = static_cast<T>(Clamp01F(i < channels ? cs[i] : 0.0f) * kMax);
            *q.AlphaSample() = static_cast<T>(Clamp01F(*c.AlphaSample()) * kMax);
            if (outputAlpha)
                LerpPixels(static_cast<double>(R), o, q, o);
            else
                o.CompositeOver(q, o);
            if (s.keepAlpha && outputAlpha && sourceAlpha)
                *o.AlphaSample() = *src.AlphaSample();
        }
        if (progress)
            progress->SetProgress(from + (to - from) * static_cast<double>(y - r.top + 1) * r.Width() / total);
    }
}

} // namespace

template <typename T>
void WaterDropsShader<T>::Shade(const Rect& rect, AbortTester& abort, ProgressUpdateSink* progress, double from,
                                double to) const
{
    if (!source || !height || !edge || !light || !output)
        return;
    const Rect r = Rect::Intersection(Rect::Intersection(rect, output->Bounds()), source->Bounds());
    if (r.IsEmpty())
        return;
    // The slope reads the four neighbours of every pixel.
    const Rect read = r.Inflated(1);
    // Decided once for the whole rectangle to keep the test out of the pixel loop. The prepared
    // fields reach ceil(K), at least 1 pixel, beyond the effect area, so a rectangle inside that
    // area takes the unchecked form.
    if (read.IsInside(height->Bounds()) && read.IsInside(edge->Bounds()))
        ShadeRows<T, false>(*this, r, abort, progress, from, to);
    else
        ShadeRows<T, true>(*this, r, abort, progress, from, to);
}

template struct WaterDropsShader<unsigned char>;
template struct WaterDropsShader<unsigned short>;

} // namespace didora::waterdrops
