// The Tiger (tapering wavy stripes) and Dalmatian (noise blotches) coats.

#include "effects/AnimalFur/AnimalFurPatternFrame.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"

#include "effects/framework/core/AbortTester.h"
#include "engines/FractalFields.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace didora::animalfur {

namespace {

/// Full-resolution pixels between the vertices of a stripe.
constexpr double kStripeVertexStep = 5.0;

} // namespace

// Each stripe is a quad strip centred on one scattered point and sampled top to bottom. Its shape
// is computed in full-resolution pixels and divided by s only when the vertices are made.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderTigerPattern(const Context& context, const Settings& settings,
                                                     const Image<T>& source, Image<T>& pattern, double from, double to)
{
    AbortTester& abort = TaskAbortTester(context);
    ProgressUpdateSink& sink = Sink();
    const double s = TaskPixelScale(context);
    const bool tileable = settings.seamless;
    const Rect& area = context.selectionRect;

    // The scatter runs on the area squeezed six times vertically and never
    // tiles, so the points mapped back lie about u apart across the stripes and
    // 6 u along them; with seamless tiling only the points inside are drawn
    // and the drawing wraps instead.
    const Rect squeezed(area.left, RoundToInt(area.top / 6.0), area.right, RoundToInt(area.bottom / 6.0));
    AnimalFurScatterFrame<T> frame;
    // Begin must succeed before spacing, spot, points or mid are read. It gets the whole progress
    // range, and drawing goes on from frame.mid to `to`.
    if (!frame.Begin(context, settings, source.format, pattern, abort, sink, from, to, squeezed, false, tileable, 1.0))
        return;
    const RectMapping mapping(squeezed, area);
    const double u = frame.spacing;
    PixelFormat stripeFormat = frame.spot.format;
    stripeFormat.hasAlpha = true;
    // The sample count must follow the new alpha flag before the pixel is built from this format,
    // or the alpha write below would have no sample of its own.
    stripeFormat.UpdateSamplesPerPixel();
    Pixel<T> stripeColour(stripeFormat);
    stripeColour.SetColor(frame.spot);
    *stripeColour.AlphaSample() = static_cast<T>(SampleTraits<T>::kMax);

    const int32_t z = settings.spotSize;
    const int32_t v = settings.patternVariation;
    // Vertices from a stripe's centre to one end, inclusive: a stripe is about 12 u long.
    const int32_t count = static_cast<int32_t>(std::min(std::ceil(0.5 * 12.0 * u / 5.0), 1e6));
    const std::vector<DoublePoint>& points = frame.points;
    const double mid = frame.mid;

    // The value is used as a shift in x. The fifth argument is 1 because the points passed are
    // full-resolution; the Dalmatian coat passes output pixels and s instead.
    FBMField<double> noise(DoublePoint(u, 12.0 * u), 0.02 * u * v, AnimalFurSeed(settings, 103), 0.4, 1.0, tileable,
                           IntPoint(area.Width(), area.Height()), true);
    Drawer drawer(&pattern, stripeColour, tileable);
    // Half the width at the stripe's middle grows with z: at u = 50 and z = 50 it is (0.1 + 0.15)
    // * 50 = 12.5 full-resolution pixels.
    const double halfWidth = (0.1 + 0.003 * z) * u;
    const double growth = AnimalFurEdgeGrowth(s);

    const Rect bounds = pattern.Bounds();
    std::vector<DidoraRasterize::StripVertex<T>> vertices;
    // One slot per vertex, so u = 50 gives count = 60 and 119 slots. With u = 0 the count is 0,
    // and the max keeps -1 from turning into a huge size_t.
    std::vector<double> wave(static_cast<size_t>(std::max(0, 2 * count - 1)));
    for (size_t i = 0; i < points.size(); ++i) {
        abort.ThrowIfAborted();
        sink.SetProgress(AnimalFurPointProgress(mid, to, i, points.size()));
        // The taper divides by count - 1, so a stripe needs at least two vertices per half.
        // Skipping here still checks for an abort and reports progress for the point.
        if (count < 2)
            continue;
        const DoublePoint c = mapping.Map(points[i]);
        // The field is sampled at k = 0 .. count - 1, then at k = -1 .. -(count - 1).
        auto at = [&](int32_t k) { return DoublePoint(c.x, c.y + kStripeVertexStep * k); };
        for (int32_t k = 0; k < count; ++k)
            wave[static_cast<size_t>(k + count - 1)] = noise.ValueAtPoint(at(k));
        // Both loops walk outward from the centre, while slot k + count - 1 keeps the array in top
        // to bottom order: for count = 60, k = 0 is slot 59 and k = -59 slot 0.
        for (int32_t k = -1; k > -count; --k)
            wave[static_cast<size_t>(k + count - 1)] = noise.ValueAtPoint(at(k));

        vertices.clear();
        for (int32_t k = -(count - 1); k <= count - 1; ++k) {
            const DoublePoint p = at(k);
            // Linear taper from the middle to both ends. With count = 60 and halfWidth = 12.5 it
            // gives 12.7 at k = 0 and 0.21 at k = 59; the floor of 0.01 keeps the quads from
            // collapsing.
            const double h =
                std::max(0.01, static_cast<double>(count - std::abs(k)) / static_cast<double>(count - 1) * halfWidth);
            const double w = wave[static_cast<size_t>(k + count - 1)];
            // Going down the stripe, the left hand is the side of larger x, hence + h here and - h
            // for the right. The growth is added after the division, so it is in output pixels.
            const DoublePoint left((p.x + w + h) / s + growth, p.y / s);
            const DoublePoint right((p.x + w - h) / s - growth, p.y / s);
            vertices.emplace_back(left, right, stripeColour);
        }
        drawer.FillQuadStrip(bounds, vertices, kAnimalFurEdgeSoftness, tileable, context.scaledSelectionRect);
    }
}

// Blends from the base to the spot colour wherever a noise field rises above a threshold, pixel by
// pixel. Only colour samples are written, so the alpha already in the pattern stays.
template <typename T>
void AnimalFurRenderStageTask<T>::RenderDalmatianPattern(const Context& context, const Settings& settings,
                                                         const Image<T>& source, Image<T>& pattern, double from,
                                                         double to)
{
    AbortTester& abort = TaskAbortTester(context);
    const double s = TaskPixelScale(context);
    const Rect& area = context.selectionRect;

    Pixel<T> base, spot;
    AnimalFurPatternColours(settings, source.format, base, spot);

    double f = AnimalFurPatternSpacing(settings, context.referenceRect, 1.0);
    // An unusable spacing becomes 0, which makes the weight below 0 for finite noise and leaves
    // the plain base colour.
    if (!std::isfinite(f) || f < 0.0)
        f = 0.0;
    const int32_t z = settings.spotSize;
    const int32_t v = settings.patternVariation;
    const double persistence = 0.01 * v;
    const double h0 = 0.8 - 0.4 * persistence;
    // The threshold runs from h0 at z = 0 down to 0.05 at z = 100, so larger z lets more noise
    // through. With v = 50, h0 is 0.6, and z = 50 gives 0.325.
    const double threshold = h0 + 0.01 * z * (0.05 - h0);

    const FBMField<double> noise(DoublePoint(f, f), 1.0, AnimalFurSeed(settings, 123), persistence, s,
                                 settings.seamless, IntPoint(area.Width(), area.Height()), true);

    const int32_t channels = pattern.format.colorChannels;
    const int32_t colourOffset = pattern.format.FirstColorIndex();
    const T* b = base.ColorSamples();
    const T* sp = spot.ColorSamples();
    // The smaller channel count keeps the loop inside both the pattern's pixel and the colours,
    // which were made for the source's format.
    const int32_t n = std::min(channels, base.format.colorChannels);

    typename Image<T>::LeftToRightTopToBottomIterator it(pattern);
    for (it.BeginRect(pattern.Bounds(), &Sink(), from, to); it.IsValid(); it.Next()) {
        if (it.AtLineStart())
            abort.ThrowIfAborted();
        const double value = noise.ValueAtPoint(DoublePoint(it.x, it.y));
        // The ramp is 3 / f wide in noise value, so edges keep a similar width as the spacing
        // changes. With f = 60 and threshold 0.325, a value of 0.35 gives 0.5.
        const double weight = ClampDouble((value - threshold) * f / 3.0, 0.0, 1.0);
        T* samples = it.pixel.data + colourOffset;
        // The difference is taken in double because it may be negative, and truncation leans
        // towards the base: 200 to 50 at weight 0.25 gives 200 - 37 = 163.
        for (int32_t i = 0; i < n; ++i)
            samples[i] = static_cast<T>(b[i] + static_cast<int32_t>((static_cast<double>(sp[i]) - b[i]) * weight));
    }
}

// The template bodies live in this source file, so each sample type used elsewhere needs its
// instantiation here.
template void AnimalFurRenderStageTask<unsigned char>::RenderTigerPattern(const RenderContext<unsigned char>&,
                                                                          const Settings&, const Image<unsigned char>&,
                                                                          Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned char>::RenderDalmatianPattern(const RenderContext<unsigned char>&,
                                                                              const Settings&,
                                                                              const Image<unsigned char>&,
                                                                              Image<unsigned char>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderTigerPattern(const RenderContext<unsigned short>&,
                                                                           const Settings&,
                                                                           const Image<unsigned short>&,
                                                                           Image<unsigned short>&, double, double);
template void AnimalFurRenderStageTask<unsigned short>::RenderDalmatianPattern(const RenderContext<unsigned short>&,
                                                                               const Settings&,
                                                                               const Image<unsigned short>&,
                                                                               Image<unsigned short>&, double, double);

} // namespace didora::animalfur
