/*
 * Composites a sheet of tinted glass onto an output image, guided by an edge mask and a height
 * field. Distances become the edge mask, and the mask, shifted and blurred, becomes the drop and
 * inner shadow sources. ShadeTile clips the task to the output, prepares colours and an optional
 * reflection renderer, and picks the row loop built for the effects in use. That loop gathers the
 * layers of each pixel in floats from 0 to 1 and blends the result into the output. Shadow sources
 * may be made beforehand and shared by several tiles; otherwise ShadeTile makes its own.
 */
#include "surfaces/GlassShader.h"

#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/core/SampleConversions.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "engines/BiasCurveFloat.h"
#include "engines/GaussianBlurIIR.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "image/core/Vector2.h"
#include "surfaces/ReflectionMapRenderer.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

namespace didora {

namespace {

float Clamp01F(float v)
{
    // NaN fails the first comparison and comes out as 0, so the later casts to integer samples
    // stay defined.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// Calls body(y) for every row of `r`, in bands of rows on the calling thread
/// and on up to threads - 1 helpers (ParallelFor); the abort tester is tested before every row;
/// the caller's thread reports from..to as rows are done.
template <typename Body>
void ForEachRow(const Rect& r, int threads, AbortTester& abortTester, ProgressUpdateSink* progress, double from,
                double to, const Body& body)
{
    const int64_t rows = r.Height();
    if (rows <= 0)
        return;
    // Up to four bands per thread even out uneven work, but never more bands than rows and at
    // least one. With 4 threads, 100 rows make 16 bands and 10 rows make 10.
    const int bands = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(rows, int64_t(threads) * 4)));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int64_t> done{0};
    ParallelFor(bands, threads, [&](int band) {
        // Each band ends where the next begins, so no row is skipped or done twice: 100 rows in 16
        // bands start 0..6, 6..12, 12..18.
        const int32_t first = static_cast<int32_t>(r.top + rows * band / bands);
        const int32_t last = static_cast<int32_t>(r.top + rows * (band + 1) / bands);
        for (int32_t y = first; y < last; ++y) {
            abortTester.ThrowIfAborted();
            body(y);
        }
        // fetch_add returns the count before the addition, hence the second addition. Rows
        // finished by helpers show up when the calling thread next completes a band, so the sink
        // is not called from several threads.
        const int64_t finished = done.fetch_add(last - first) + (last - first);
        if (progress && std::this_thread::get_id() == caller)
            progress->SetProgress(from + (to - from) * static_cast<double>(finished) / static_cast<double>(rows));
    });
}

/// The lowest edge-mask sample through which the glass refracts: a point on
/// a partly covered edge pixel shows the pixel below it unrefracted.
template <typename T>
constexpr T RefractionThreshold()
{
    return sizeof(T) == 1 ? T(254) : T(32767);
}

/// What the shading pass of one call reads, made once before its rows.
template <typename T>
struct ShadingPass {
    const GlassShader<T>& shader;
    const GlassShadowSources& shadows;
    // Refraction 0 gives 1 and refraction 1 gives 0.02, so the value never reaches 0 within that
    // range.
    float a;             ///< 1 - 0.98 refraction
    // Opacity 0.8 gives about 0.5 and opacity 1 about 1.
    float opacityBoost;  ///< (opacity - 0.6) / 0.39999998, used above opacity 0.6
    BiasCurveFloat bias; ///< through (0.1, 0.5)
    Pixel<float> glassTint;
    // ShadeRows overwrites the alpha of this colour and of shadowColor at each pixel, so one pass
    // must not be shared by threads shading at the same time.
    Pixel<float> glassLayer;
    Pixel<float> highlightColor;
    Pixel<float> shadowColor;
    const ReflectionMapRenderer<float>* renderer;
};

/// Shades the rows of `r`. kDrop: a drop shadow is drawn; kGlow: it glows;
/// kReflect: a renderer exists.
template <typename T, bool kDrop, bool kGlow, bool kReflect>
void ShadeRows(ShadingPass<T>& pass, const Rect& r, AbortTester& abortTester, ProgressUpdateSink* progress, double from,
               double to)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const GlassShader<T>& s = pass.shader;
    const Image<T>& source = *s.source;
    const SingleChannelImage<T>& edge = *s.edgeMask;
    const SingleChannelImage<float>& heights = *s.heights;
    Image<T>& output = *s.output;
    const Rect edgeRect = edge.Bounds();
    const Rect sourceRect = source.Bounds();
    const bool sourceAlpha = source.format.hasAlpha;
    const bool outputAlpha = output.format.hasAlpha;
    const bool cutAlpha = s.shapeFromTransparency && outputAlpha;
    const bool boosted = s.opacity > 0.6f;
    const float glowCover = Clamp01F(s.opacity + s.tinting);

    // The working pixel follows the source's colour model but always has alpha, because the glass
    // coverage is carried there even for opaque images.
    PixelFormat jFormat(source.format.colorModel, source.format.colorChannels, true);
    jFormat.alphaLast = source.format.alphaLast;
    jFormat.UpdateSamplesPerPixel();
    Pixel<float> J(jFormat);
    float* jAlpha = J.AlphaSample();
    Pixel<T> result(jFormat);
    Pixel<T> O(output.format);
    const int32_t sourceSamples = source.format.samplesPerPixel;
    const int32_t jSamples = jFormat.samplesPerPixel;

    const double rows = static_cast<double>(r.Height());
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abortTester.ThrowIfAborted();
        for (int32_t x = r.left; x < r.right; ++x) {
            // O is a window onto the output pixel: reads through it see the current output, and
            // writes change the image at once.
            O.data = output.PixelAddress(x, y);
            // Coverage from 0 to 1; pixels outside the mask count as not covered by glass.
            const float I =
                edgeRect.ContainsPoint(IntPoint(x, y)) ? static_cast<float>(*edge.SampleAddress(x, y)) / kMax : 0.0f;
            float dropShadow = 0.0f;
            if (kDrop)
                dropShadow = (1.0f - I) * pass.shadows.drop.GetValue(IntPoint(x, y)) * s.dropShadowOpacity;
            if (I == 0.0f && dropShadow == 0.0f) {
                // Nothing of the glass reaches this pixel: every layer below
                // would be composited with opacity 0, which leaves the output
                // as it is; only the cut to the shape applies.
                if (cutAlpha)
                    *O.AlphaSample() = 0;
                continue;
            }

            const float h = heights.GetValue(IntPoint(x, y));
            // Limiting the height to 0..maxHeight keeps the relative thickness t below within
            // 0..1.
            const float G = h < 0.0f ? 0.0f : std::min(s.maxHeight, h);
            // Central differences: neighbours of height 2 and 6 give a slope of 2. They read one
            // pixel beyond the tile, so the heights must not be cropped to the tile, or seams
            // would appear.
            const float gx = (heights.GetValue(IntPoint(x + 1, y)) - heights.GetValue(IntPoint(x - 1, y))) * 0.5f;
            const float gy = (heights.GetValue(IntPoint(x, y + 1)) - heights.GetValue(IntPoint(x, y - 1))) * 0.5f;
            const float g2 = gx * gx + gy * gy;
            const Vector2<float> gradient(gx, gy);

            // Refraction: the pixel seen through the glass.
            Vector2<float> offset;
            RefractionOffset(offset, pass.a, G, gradient, g2);
            const float px = static_cast<float>(x) + offset.x;
            const float py = static_cast<float>(y) + offset.y;
            J.Fill(0.0f);
            // Both the mask and the source must contain the displaced point; otherwise the pixel
            // is taken straight from its own position. This keeps the refraction from pulling in
            // what lies outside the shape.
            if (edge.SampleBilinear(DoublePoint(px, py)) >= RefractionThreshold<T>() &&
                sourceRect.ContainsInclusiveF(px, py)) {
                source.SampleBilinearToFloat(px, py, J);
            } else {
                // Where the source does not reach, the current output pixel takes its place and is
                // read in the source's sample layout.
                const T* in = sourceRect.ContainsPoint(IntPoint(x, y)) ? source.PixelAddress(x, y) : O.data;
                for (int32_t i = 0; i < sourceSamples; ++i)
                    J.data[i] = static_cast<float>(in[i]);
            }
            for (int32_t i = 0; i < jSamples; ++i)
                J.data[i] /= kMax;
            // Without source alpha nothing has filled this sample since the clearing, so it is set
            // to opaque before the coverage scales it.
            if (!sourceAlpha)
                *jAlpha = 1.0f;
            *jAlpha *= I;

            // Inner shadow.
            *pass.shadowColor.AlphaSample() = pass.shadows.inner.GetValue(IntPoint(x, y)) * s.innerShadowOpacity * I;
            // The shadow is limited by I, so it darkens only what lies under the glass. J is both
            // the backdrop and the target.
            J.CompositeOver(pass.shadowColor, J);

            // Tint by thickness.
            const float t = G / s.maxHeight;
            // Absorption grows with thickness and levels off: 0 at t = 0, about 0.632 at t = 0.5
            // and about 0.865 at t = 1. With tinting 0.5 the weight passed below is then 1, 0.684
            // and 0.568.
            float P = 1.0f - std::exp(-2.0f * t);
            J.MultiplyBlend(pass.glassTint, static_cast<double>(1.0f - P * s.tinting));

            if (kDrop) {
                *pass.shadowColor.AlphaSample() = dropShadow;
                J.CompositeOver(pass.shadowColor, J);
                // The glow lays the glass colour over the shadow with the shadow's own shape, so
                // it cannot reach further than the shadow does.
                if (kGlow) {
                    *pass.glassLayer.AlphaSample() = dropShadow * s.shadowGlow * glowCover;
                    J.CompositeOver(pass.glassLayer, J);
                }
            }

            // The glass body.
            P *= s.opacity;
            // Opacity above 0.6 also closes the thin parts. At opacity 0.8 and t = 0.5, P is 0.506
            // and rises to about 0.753; at opacity 1 it reaches about 1 for any thickness. The
            // boost starts from 0 at 0.6, so there is no jump.
            if (boosted)
                P += (1.0f - P) * pass.opacityBoost;
            *pass.glassLayer.AlphaSample() = pass.bias.Apply(t) * P * I;
            // The bias curve passes through (0.1, 0.5), so a tenth of the full thickness already
            // counts as half and the body builds up quickly behind the edge.
            J.CompositeOver(pass.glassLayer, J);

            if (kReflect && s.reflectRect.ContainsPoint(IntPoint(x, y)))
                pass.renderer->ShadeFromHeights(J, x, y, I);

            // Added last, so neither the glass body nor the reflection covers the highlight.
            AddSharpHighlight<float>(J, pass.highlightColor, gradient, g2, *s.light, s.highlightSharpness, I);

            // The output's own alpha gives way to the glass.
            if (outputAlpha) {
                // Must happen before the final composite, which reads this same alpha. With I =
                // 0.25 an alpha of 0.8 drops to 0.6, making room for the glass; when the shape
                // comes from transparency it is first scaled by I, giving 0.2 and then 0.15.
                T& alpha = *O.AlphaSample();
                if (s.shapeFromTransparency)
                    alpha = static_cast<T>(Clamp01F(static_cast<float>(alpha) / kMax * I) * kMax);
                alpha = static_cast<T>(Clamp01F((1.0f - I) * static_cast<float>(alpha) / kMax) * kMax);
            }
            // Layers may push a sample past 1, so it is clamped before the cast, which drops the
            // fraction instead of rounding.
            for (int32_t i = 0; i < jSamples; ++i)
                result.data[i] = static_cast<T>(Clamp01F(J.data[i]) * kMax);
            O.CompositeOver(result, O);
        }
        if (progress)
            progress->SetProgress(from + (to - from) * static_cast<double>(y - r.top + 1) / rows);
    }
}

// Turns the presence of a renderer into a template argument, so that the row loop does not decide
// it at each pixel.
template <typename T, bool kDrop, bool kGlow>
void ShadeRowsWithMap(ShadingPass<T>& pass, const Rect& r, AbortTester& abortTester, ProgressUpdateSink* progress,
                      double from, double to)
{
    if (pass.renderer)
        ShadeRows<T, kDrop, kGlow, true>(pass, r, abortTester, progress, from, to);
    else
        ShadeRows<T, kDrop, kGlow, false>(pass, r, abortTester, progress, from, to);
}

} // namespace

// The edge mask and the light must be set, as both are used without a null check. The returned
// images cover only the kept rectangle and read 0 outside it.
template <typename T>
std::unique_ptr<GlassShadowSources> GlassShader<T>::MakeShadowSources(AbortTester& abortTester,
                                                                      ProgressUpdateSink* progress, const Rect& keep,
                                                                      int threads) const
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const SingleChannelImage<T>& edge = *edgeMask;
    const Rect r = edge.Bounds();
    // An empty rectangle asks for the whole mask; any other is clipped to it. The blur still runs
    // over the full mask, so cropping does not alter the kept values.
    const Rect kept = keep.IsEmpty() ? r : Rect::Intersection(keep, r);
    auto sources = std::make_unique<GlassShadowSources>(kept);
    sources->drop.outsideValue = 0.0f;
    sources->inner.outsideValue = 0.0f;

    // One source at a time over the whole mask (the blur's edges are those
    // of the mask's rectangle), kept over `kept` once blurred.
    const auto make = [&](SingleChannelImage<float>& into, double sigma, double from, const auto& sample) {
        // Each source takes three sixths of the progress, one for sampling and two for blurring;
        // the second source therefore starts at 0.5.
        const double step = 1.0 / 6.0;
        SingleChannelImage<float> full(r);
        full.outsideValue = 0.0f;
        ForEachRow(r, threads, abortTester, progress, from, from + step, [&](int32_t y) {
            float* out = full.SampleAddress(r.left, y);
            for (int32_t x = r.left; x < r.right; ++x, ++out)
                *out = sample(static_cast<float>(x), static_cast<float>(y));
        });
        KWResult status;
        GaussianBlurIIR(status, full, sigma, &abortTester, false, progress, from + step, from + 3.0 * step, threads);
        // Raises a failed blur as an exception before the samples are copied into the result.
        ThrowOnRenderStatus(status);
        for (int32_t y = kept.top; y < kept.bottom; ++y)
            std::copy_n(full.SampleAddress(kept.left, y), kept.Width(), into.SampleAddress(kept.left, y));
    };

    const float lx = light->lightVector.x;
    const float ly = light->lightVector.y;
    Vector2<float> n(lx, ly);
    // With a unit direction the drop shadow moves by the full shadow offset, however steep the
    // light is.
    Normalize(n);
    const float K = shadowOffset;
    make(sources->drop, static_cast<double>(shadowBlur), 0.0, [&](float x, float y) {
        // Sampling ahead moves the picture back: with n = (1, 0) and K = 10, pixel 20 reads the
        // mask at 30, so the shadow lands 10 pixels to the left.
        const float dx = x + n.x * K;
        const float dy = y + n.y * K;
        return r.ContainsPointF(dx, dy) ? static_cast<float>(edge.SampleBilinear(DoublePoint(dx, dy))) / kMax : 0.0f;
    });
    // The inner shadow is twice as soft as the drop shadow but has a sigma of at least 1.5: a blur
    // of 4 gives 8, and 0.5 gives 1.5.
    make(sources->inner, static_cast<double>(std::max(1.5f, 2.0f * shadowBlur)), 0.5, [&](float x, float y) {
        // Uses the light vector as it is, so the shift shrinks as its x and y parts do, unlike the
        // drop shadow's.
        const float ix = x + K * lx;
        const float iy = y + K * ly;
        // The mask is inverted, and points beyond its rectangle count as uncovered, so the shadow
        // also creeps in where the shape touches the border.
        return r.ContainsPointF(ix, iy) ? 1.0f - static_cast<float>(edge.SampleBilinear(DoublePoint(ix, iy))) / kMax
                                        : 1.0f;
    });
    return sources;
}

template <typename T>
std::unique_ptr<SingleChannelImage<T>> GlassShader<T>::MakeEdgeMask(const SingleChannelImage<float>& distance,
                                                                    AbortTester& abortTester, int threads)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const Rect r = distance.Bounds();
    auto edge = std::make_unique<SingleChannelImage<T>>(r);
    edge->outsideValue = 0;
    ForEachRow(r, threads, abortTester, nullptr, 0.0, 1.0, [&](int32_t y) {
        const float* d = distance.SampleAddress(r.left, y);
        T* e = edge->SampleAddress(r.left, y);
        // Coverage ramps up over the first 1.5 units of distance: 0.75 gives half, 1.5 and more
        // give full, and negative values give 0.
        for (int32_t i = 0, n = r.Width(); i < n; ++i)
            e[i] = static_cast<T>(Clamp01F(d[i] / 1.5f) * kMax);
    });
    return edge;
}

template <typename T>
void GlassShader<T>::ShadeTile(const Rect& taskRect, AbortTester& abortTester, ProgressUpdateSink* progress) const
{
    // A shader with any of these inputs unset draws nothing and reports no error.
    if (!source || !edgeMask || !heights || !light || !output)
        return;
    const Rect r = Rect::Intersection(taskRect, output->Bounds());
    if (r.IsEmpty())
        return;
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);

    // Declared at function scope because the pass keeps a reference to these sources until the
    // last row is shaded.
    std::unique_ptr<GlassShadowSources> own;
    double from = 0.0;
    if (!shadows) {
        // The empty rectangle keeps the whole mask. Shading then reports from 0.4 onwards, so the
        // progress does not run backwards.
        ProgressRange making(progress, 0.1, 0.4);
        own = MakeShadowSources(abortTester, &making, Rect());
        from = 0.4;
    }

    const PixelFormat& sourceFormat = source->format;
    PixelFormat withAlpha(sourceFormat.colorModel, sourceFormat.colorChannels, true);
    withAlpha.alphaLast = sourceFormat.alphaLast;
    withAlpha.UpdateSamplesPerPixel();

    Pixel<float> glassTint(sourceFormat);
    glassColor.ToPixelFloat(glassTint);
    Pixel<float> glassLayer(withAlpha);
    glassColor.ToPixelFloat(glassLayer);
    *glassLayer.AlphaSample() = 1.0f;
    Pixel<float> highlightColor(withAlpha);
    highlightColor.SetColor(light->highlightColor);
    *highlightColor.AlphaSample() = 1.0f;
    // The shadow is a dark shade of the glass colour rather than black: tinting 0.3 and opacity
    // 0.5 scale it by 0.08. It is computed in the image's sample type and only then divided down
    // to 0..1, so it keeps that type's steps.
    Pixel<T> darkShadow = ColorToPixel<T>(glassColor, withAlpha);
    darkShadow.ScaleBrightness(0.1 * static_cast<double>(Clamp01F(tinting + opacity)));
    Pixel<float> shadowColor(withAlpha);
    for (int32_t i = 0; i < withAlpha.samplesPerPixel; ++i)
        shadowColor.data[i] = static_cast<float>(darkShadow.data[i]) / kMax;
    *shadowColor.AlphaSample() = 1.0f;

    // The renderer reads the map's levels and the height field; both outlive
    // this call.
    std::optional<ReflectionMapRenderer<float>> renderer;
    // A map without levels is treated like no map, and the reflection step is then left out.
    if (reflectionMap && reflectionMap->levelCount >= 1 && !reflectionMap->levels.empty()) {
        PixelFormat straight = sourceFormat;
        straight.alphaStraight = 1;
        renderer.emplace(reflectionStrength, *reflectionMap, straight, reflectRect, r, maxHeight, *heights, 0.5f);
    }

    ShadingPass<T> pass{*this,
                        shadows ? *shadows : *own,
                        1.0f - 0.98f * refraction,
                        (opacity - 0.6f) / 0.39999998f,
                        BiasCurveFloat(),
                        glassTint,
                        glassLayer,
                        highlightColor,
                        shadowColor,
                        renderer ? &*renderer : nullptr};
    // The curve has to be set before the rows run, since each shaded pixel applies it.
    pass.bias.SetFromPoint(0.1f, 0.5f);

    // The glow is built on the drop shadow, so it needs a visible one; that leaves three
    // combinations to choose from instead of four.
    const bool drop = dropShadowOpacity > 0.0f;
    const bool glow = drop && shadowGlow > 0.0f;
    if (glow)
        ShadeRowsWithMap<T, true, true>(pass, r, abortTester, progress, from, 1.0);
    else if (drop)
        ShadeRowsWithMap<T, true, false>(pass, r, abortTester, progress, from, 1.0);
    else
        ShadeRowsWithMap<T, false, false>(pass, r, abortTester, progress, from, 1.0);
}

// Only these two sample types are built here, matching the two cases of RefractionThreshold.
template struct GlassShader<unsigned char>;
template struct GlassShader<unsigned short>;

} // namespace didora
