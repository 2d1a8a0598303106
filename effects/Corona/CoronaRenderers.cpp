// The two renderers of Corona: light radiating from one centre point, and
// light radiating outward from every point of the selection's edge, one
// connected part of the selection after another. Both measure the distance
// from the selection's edge with the parallel distance transform, shape rays
// with the noise fields, blur and composite (CoronaRender.h).

#include "effects/Corona/CoronaRender.h"

#include "effects/Corona/CoronaFalloff.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/EffectValueHelpers.h"
#include "engines/ConnectedComponents.h"
#include "engines/DistanceTransformBands.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/MeanFilters.h"
#include "engines/SaturatedRect.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace didora::corona {

namespace {

// Rows handed to a helper thread at a time.
constexpr int32_t kRowsPerPart = 16;

// Half of the sample range. No 8-bit sample can equal 127.5, while a 16-bit sample can hit 16384
// exactly.
template <typename T>
constexpr double kThreshold = std::is_same<T, unsigned char>::value ? 127.5 : 16384.0;

/// Runs body(y) for every row of `r`, split over `threads`, asking `abort`
/// before every row.
template <typename Body>
void ForEachRow(const Rect& r, int threads, AbortTester& abort, Body body)
{
    if (r.IsEmpty())
        return;
    // Rounded up so that a short last part is not lost: 40 rows give (40 + 15) / 16 = 3 parts of
    // 16, 16 and 8 rows.
    const int parts = (r.Height() + kRowsPerPart - 1) / kRowsPerPart;
    ParallelFor(parts, threads, [&](int part) {
        const int32_t y0 = r.top + part * kRowsPerPart;
        const int32_t y1 = std::min(r.bottom, y0 + kRowsPerPart);
        for (int32_t y = y0; y < y1; ++y) {
            abort.ThrowIfAborted();
            body(y);
        }
    });
}

/// A blur of `falloff` with sigma b (when 'CObl' > 0), edges replicated.
void BlurFalloff(SingleChannelImage<float>& falloff, const Settings& s, double b, AbortTester& abort, int threads)
{
    if (s.blur <= 0)
        return;
    KWResult result;
    GaussianBlurIIR(result, falloff, b, &abort, true, nullptr, 0.0, 0.0, threads);
    // The blur reports through `result`. A failure is thrown here, so the callers carry on only
    // with a finished blur.
    ThrowOnRenderStatus(result);
}

/// A zero-filled float image over `r`.
std::unique_ptr<SingleChannelImage<float>> ZeroImage(const Rect& r)
{
    std::unique_ptr<SingleChannelImage<float>> image(new SingleChannelImage<float>(r));
    image->Fill(0.0f);
    return image;
}

/// The light of one connected part of the selection over its rectangle Z.
struct PartLight {
    // Holds the measured distance first. The ray pass overwrites it in place with the light, so it
    // can be run just once per measurement.
    std::unique_ptr<SingleChannelImage<float>> falloff;
    // Nearest edge point of each pixel, relative to Z's top left corner.
    std::unique_ptr<SingleChannelImage<float>> xOffsets;
    std::unique_ptr<SingleChannelImage<float>> yOffsets;
    // Stays null for kTurbulent; StreakyEdgeRays reads it without a check.
    std::unique_ptr<SingleChannelImage<float>> reach;
};

/// The smoothed nearest edge point of (x, y): Z's corner plus the offsets,
/// the sums formed in float.
DoublePoint NearestEdgePoint(const PartLight& part, const Rect& z, int32_t x, int32_t y)
{
    const float px = static_cast<float>(z.left) + *part.xOffsets->SampleAddress(x, y);
    const float py = static_cast<float>(z.top) + *part.yOffsets->SampleAddress(x, y);
    return DoublePoint(px, py);
}

// Turns the measured f of each pixel into light 1 - |f / (L x a)|. L is the ray's length at the
// nearest edge point and a is noise sampled near that point, so pixels sharing an edge point get
// much the same a and form a streak. With f = 0.3, L = 0.6 and a = 1 the light is 0.5.
void StreakyEdgeRays(PartLight& part, const Rect& z, const Settings& s, const CoronaNoise& noise, double depth,
                     AbortTester& abort, int threads)
{
    // Stretch flattens the noise: at 0 the exponent is 1, at 100 it is 0.2, which lifts the
    // smallest noise value from 0.1 to about 0.63.
    const double e = 1.0 - 0.008 * s.stretch;
    SingleChannelImage<float>& falloff = *part.falloff;
    ForEachRow(z, threads, abort, [&](int32_t y) {
        for (int32_t x = z.left; x < z.right; ++x) {
            DoublePoint p = NearestEdgePoint(part, z, x, y);
            float* out = falloff.SampleAddress(x, y);
            const double f = *out;
            // Read before the waver moves p below, so the length belongs to the edge point itself.
            double l = ClampDouble(part.reach->SampleBilinear(p), 0.0, 1.0);
            // A length of 0 would be a division by zero further down, so it counts as a full
            // length of 1.
            if (l == 0.0)
                l = 1.0;
            // Negative f lies inside the selection and is measured against three quarters of the
            // greatest inside depth instead.
            const double L = f < 0.0 ? 0.75 * depth : l;
            // At right angles to the line from the edge point to the pixel, so the waver slides
            // the sample point sideways and not along the ray.
            Vector2<double> t(y - p.y, -(x - p.x));
            Normalize(t);
            const double w = noise.waver->ValueAtPixel(IntPoint(x, y));
            p.x += t.x * w;
            p.y += t.y * w;
            // The lower limit of 0.1 keeps a above 0, as the division by it needs.
            const double a = std::pow(ClampDouble(noise.fractal->ValueAtPoint(p) + 0.5, 0.1, 1.0), e);
            // A NaN fails the test q >= 0 below and is taken as 0, which gives full light.
            const double q = std::fabs(f / (L * a));
            *out = static_cast<float>(1.0 - (q >= 0.0 ? std::min(q, 1.0) : 0.0));
        }
    });
}

// The light is 1 - (f x f + turbulence), held to 0..1: f = 0.5 with turbulence 0.25 gives 0.5.
// Squaring drops the sign of f, so inside and outside fade alike, but the sign is still needed
// before that to choose the waver's direction.
void TurbulentEdgeRays(PartLight& part, const Rect& z, const Settings& s, const CoronaNoise& noise, double depth,
                       AbortTester& abort, int threads)
{
    // How far from the edge point towards the pixel the turbulence is sampled: 0.7 of the way at
    // stretch 0, 0.1 at stretch 100. The shorter the way, the slower the noise changes along a ray
    // and the longer its shapes look.
    const double kt = 1.0 - (50.0 + s.stretch) * 0.006;
    SingleChannelImage<float>& falloff = *part.falloff;
    ForEachRow(z, threads, abort, [&](int32_t y) {
        for (int32_t x = z.left; x < z.right; ++x) {
            const DoublePoint p = NearestEdgePoint(part, z, x, y);
            const double ex = x - p.x;
            const double ey = y - p.y;
            float* out = falloff.SampleAddress(x, y);
            double f = *out;
            // Inside depths become a share of 0.7 x the greatest depth. The sign stays negative,
            // and the deepest pixel reaches about -1.43, whose square already puts out the light.
            if (f < 0.0)
                f = f / (0.7 * depth);
            // The vector from the edge point to the pixel turns round when the edge is crossed.
            // Negating the perpendicular inside keeps the waver pushing the same way on both
            // sides.
            Vector2<double> t = f > 0.0 ? Vector2<double>(ey, -ex) : Vector2<double>(-ey, ex);
            Normalize(t);
            // The waver's weight comes from 1 - |f|, which is 1 at the edge and 0 where |f|
            // reaches 1.
            const double wv = BiasedSmoothFalloff(1.0 - std::fabs(f), 0.8) * noise.waver->ValueAtPixel(IntPoint(x, y));
            const DoublePoint q(p.x + ex * kt + t.x * wv, p.y + ey * kt + t.y * wv);
            const double v = f * f + noise.turbulence->ValueAtPoint(q);
            *out = static_cast<float>(1.0 - (v >= 0.0 ? std::min(v, 1.0) : 0.0));
        }
    });
}

} // namespace

DoublePoint CoronaCenter(const Rect& selection, const Settings& s, const CoronaSizes& sizes)
{
    // The last pixel is right - 1, hence the - 1: a rectangle from 10 to 110 has its middle at 99
    // x 0.5 + 10 = 59.5.
    DoublePoint c((selection.right - selection.left - 1) * 0.5 + selection.left,
                  (selection.bottom - selection.top - 1) * 0.5 + selection.top);
    if (s.offsetCenter) {
        // A positive vertical offset moves the centre up.
        c.x += sizes.horizontalOffset;
        c.y -= sizes.verticalOffset;
    }
    return c;
}

// Measures the distances into p.falloff, reshapes them in place with noise, then blurs. The blur
// has to come last, since it smooths the finished rays. Nothing is composited here; that is left
// to the cells.
template <typename T>
void RenderFromCenter(CoronaPrepared<T>& p, const RenderContext<T>& context, const Rect& area, const Settings& s,
                      const CoronaSizes& sizes, const CoronaNoise& noise, int threads, AbortTester& abort,
                      ProgressUpdateSink& progress)
{
    const double b = sizes.blur;
    const double D = sizes.maximumDistance;
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    // Three sigmas plus 2 pixels of margin let the blur read measured values past the area's edge:
    // b = 2.12 gives 7 + 2 = 9. Where the frame cuts the margin, the blur replicates edges.
    const Rect w = Rect::Intersection(InflatedSaturated(area, static_cast<int64_t>(std::ceil(3.0 * b)) + 2), frame);
    // p.falloff stays null in this case.
    if (w.IsEmpty())
        return;
    p.falloff = ZeroImage(w);
    SingleChannelImage<float>& falloff = *p.falloff;

    // With D = 0 every pixel is unreached: the transform only sorts the
    // inside from the outside, and nothing is divided by D.
    CenterFalloffWriter writer{&falloff, s.coronaType == kTurbulent, std::max(D, 1.0)};
    ProgressRange measuring(&progress, 0.0, 0.5);
    ComputeDistanceTransform(*p.light.mask, D, w, kThreshold<T>, abort, &measuring, threads, writer);

    const Rect& sel = context.scaledSelectionRect;
    // At least 1, because the half sides are divisors below.
    const double sw = std::max(1, sel.Width());
    const double sh = std::max(1, sel.Height());
    const DoublePoint centre = CoronaCenter(sel, s, sizes);
    const double cx = centre.x;
    const double cy = centre.y;
    if (s.Streaky()) {
        // The noise is sampled on a circle of this radius, a tenth of the shorter side: 20 for a
        // selection of 400 x 200.
        const double u = 0.1 * std::min(sw, sh);
        const double exponent = 1.0 - s.stretch / 100.0 * 0.8;
        ForEachRow(w, threads, abort, [&](int32_t y) {
            for (int32_t x = w.left; x < w.right; ++x) {
                float* out = falloff.SampleAddress(x, y);
                // Here 1 is the edge and 0 the end of the light, the reverse of the edge
                // renderer's f, so 1 - v is the share of the distance covered.
                const double v = *out;
                Vector2<double> t(y - cy, -(x - cx));
                Normalize(t);
                const double n = noise.waver->ValueAtPixel(IntPoint(x, y));
                // Dividing by the half sides before normalising fits the directions to the
                // selection's proportions.
                Vector2<double> radial((x - cx) / (0.5 * sw), (y - cy) / (0.5 * sh));
                Normalize(radial);
                // The distance from the centre drops out, so pixels on one ray differ in their
                // sample point by the waver alone. The circle lies round the origin of the noise
                // field, not round the centre.
                const DoublePoint q(u * radial.x + t.x * n, u * radial.y + t.y * n);
                // Noise below -0.5 makes the base negative and the power possibly NaN; the test r
                // > 0 below then gives no light. With v = 0.7 and r = 0.6 the light is 1 - 0.3 /
                // 0.6 = 0.5.
                const double r = std::pow(noise.fractal->ValueAtPoint(q) + 0.5, exponent);
                *out = r > 0.0 ? static_cast<float>(1.0 - ClampDouble((1.0 - v) / r, 0.0, 1.0)) : 0.0f;
            }
        });
    } else {
        // Runs from 0.3 at stretch 0 to 0.9 at stretch 100.
        const double k = (50.0 + s.stretch) * 0.006;
        ForEachRow(w, threads, abort, [&](int32_t y) {
            for (int32_t x = w.left; x < w.right; ++x) {
                float* out = falloff.SampleAddress(x, y);
                const double v = *out;
                const double N = (y - cy) / (0.5 * sh);
                const double O = (x - cx) / (0.5 * sw);
                Vector2<double> t(N, -O);
                Normalize(t);
                const double n = noise.waver->ValueAtPixel(IntPoint(x, y));
                double U = std::sqrt(O * O + N * N);
                // At the centre itself U is 0, and dividing by it would give NaN.
                const double dx = U != 0.0 ? O / U : O;
                const double dy = U != 0.0 ? N / U : N;
                // Draws the radius towards 1, the ellipse that touches the selection's sides: with
                // k = 0.9, U = 3 becomes 1.2. The noise thus changes more slowly along a ray.
                U = U * (1.0 - k) + k;
                const DoublePoint q(t.x * n + cx + 0.5 * sw * dx * U, t.y * n + cy + 0.5 * sh * dy * U);
                // Turbulence darkens by adding to the distance: v = 0.8 and turbulence 0.3 give X
                // = 0.5 and light 0.5.
                const double X = noise.turbulence->ValueAtPoint(q) + (1.0 - v);
                *out = X < 0.0 ? 1.0f : static_cast<float>(1.0 - std::min(1.0, X));
            }
        });
    }
    progress.SetProgress(0.8);
    BlurFalloff(falloff, s, b, abort, threads);
    progress.SetProgress(1.0);
}

// Unlike the centre renderer this composites at once, because every part has its own fall-off
// image and the next part must go over its result.
template <typename T>
void RenderFromSelection(CoronaPrepared<T>& p, const RenderContext<T>& context, const Rect& area, const Settings& s,
                         const CoronaSizes& sizes, const CoronaNoise& noise, int threads, AbortTester& abort,
                         ProgressUpdateSink& progress)
{
    const double scale = TaskPixelScale(context);
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    const SingleChannelImage<T>& m = *p.light.mask;

    // The finished pixels start as the source.
    p.work.reset(new Image<T>(context.output->format, area));
    if (context.source)
        p.work->CopyOverlapFrom(*context.source);

    // The parts of the selection at full resolution, taken to render pixels:
    // the smaller first when the light goes behind the image, else the larger.
    const auto g = SelectionMaskForDepth(context.fullMask, context.referenceRect);
    ConnectedComponents parts;
    int status = 0;
    const int order = p.light.decision.behind ? ConnectedComponents::ByPixelCountAscending
                                              : ConnectedComponents::ByPixelCountDescending;
    ProgressRange labelling(&progress, 0.1, 0.2);
    parts.Label(status, abort, &labelling, *g, order, scale > 1.0 ? scale : 1.0);
    // A selection that selects no pixel has no edge to radiate from.
    ThrowOnRenderStatus(KWResult::FromCode(status));
    const SingleChannelImage<unsigned short>& labels = *parts.labels;
    // Above full resolution the labels stay at full resolution and are
    // looked up at the nearest full-resolution pixel.
    const bool enlarged = scale < 1.0;
    auto labelAt = [&](int32_t x, int32_t y) -> int32_t {
        // At scale 0.5 the render pixel 7 looks up floor(3.5 + 0.5) = 4.
        IntPoint q(x, y);
        if (enlarged)
            q = IntPoint(static_cast<int32_t>(std::floor(x * scale + 0.5)),
                         static_cast<int32_t>(std::floor(y * scale + 0.5)));
        // A point outside the labels answers -1 instead of reading beyond the image.
        return labels.Bounds().ContainsPoint(q) ? *labels.SampleAddress(q.x, q.y) : -1;
    };

    // The smaller of the two counts, so indexing `components` stays in bounds.
    const int count = std::max(0, std::min(parts.count, static_cast<int>(parts.components.size())));
    const double share = count > 0 ? 0.8 / count : 0.8;
    const double b = sizes.blur;
    const double D = sizes.maximumDistance;
    // Covers the light and the blur's reach: b = 2.12 and D = 611 give 618 + 6 = 624 pixels.
    const int64_t grow = static_cast<int64_t>(std::ceil(3.0 * b + D)) + 6;
    double X = 0.2;
    for (int i = 0; i < count; ++i) {
        abort.ThrowIfAborted();
        const ConnectedComponent& component = parts.components[static_cast<size_t>(i)];
        Rect bounds = component.bounds;
        if (enlarged)
            bounds.DivideOutward(scale);
        const Rect z = Rect::Intersection(InflatedSaturated(bounds, grow), frame);
        const double from = X;
        // Moved on before the test for an empty rectangle, so that a skipped part still uses up
        // its share of the progress.
        X = std::min(X + share, 1.0);
        if (z.IsEmpty())
            continue;

        PartLight part;
        part.falloff = ZeroImage(z);
        // Only the type 'COtm' offers no reach (EdgeFalloffWriter).
        if (s.coronaType != kTurbulent)
            part.reach = ZeroImage(z);
        part.xOffsets = ZeroImage(z);
        part.yOffsets = ZeroImage(z);
        // Holds the samples of this part alone. Zero everywhere else keeps the other parts from
        // adding edges to the distance transform.
        SingleChannelImage<T> q(z);
        q.Fill(0);
        const Rect copied = Rect::Intersection(z, m.Bounds());
        ForEachRow(copied, threads, abort, [&](int32_t y) {
            for (int32_t x = copied.left; x < copied.right; ++x) {
                // Neighbouring parts can have overlapping bounds, so the label decides; the bounds
                // merely spare lookups.
                if (bounds.ContainsPoint(x, y) && labelAt(x, y) == component.index)
                    *q.SampleAddress(x, y) = *m.SampleAddress(x, y);
            }
        });
        progress.SetProgress(from + 0.1 * share);

        EdgeFalloffWriter writer{part.falloff.get(), part.xOffsets.get(), part.yOffsets.get(), part.reach.get(), frame,
                                 s.coronaType,       std::max(D, 1.0)};
        ProgressRange measuring(&progress, from + 0.1 * share, from + 0.6 * share);
        ComputeDistanceTransform(q, D, z, kThreshold<T>, abort, &measuring, threads, writer);
        // Taken after the transform, during which the writer gathers it.
        const double depth = writer.maxInsideDepth;

        // The nearest edge point jumps where two stretches of edge are equally far, so the offsets
        // are smoothed before the rays use them.
        if (s.Streaky()) {
            SelectiveMeanFilter(*part.xOffsets, 7, 9.0, abort, nullptr, threads);
            SelectiveMeanFilter(*part.yOffsets, 9, 7.0, abort, nullptr, threads);
            ThresholdMeanFilter(*part.reach, 7, 0.0, abort, nullptr, threads);
            progress.SetProgress(from + 0.8 * share);
            StreakyEdgeRays(part, z, s, noise, depth, abort, threads);
        } else {
            const int32_t window = s.waver > 0 ? 7 : 5;
            SelectiveMeanFilter(*part.xOffsets, window, 9.0, abort, nullptr, threads);
            SelectiveMeanFilter(*part.yOffsets, window, 9.0, abort, nullptr, threads);
            progress.SetProgress(from + 0.8 * share);
            TurbulentEdgeRays(part, z, s, noise, depth, abort, threads);
        }
        // No longer needed, and freed before the blur to hold less memory.
        part.xOffsets.reset();
        part.yOffsets.reset();
        part.reach.reset();
        BlurFalloff(*part.falloff, s, b, abort, threads);
        progress.SetProgress(from + 0.9 * share);

        // Each part goes over what the earlier ones left.
        CompositeCoronaLight(p.light, *part.falloff, *p.work, Rect::Intersection(z, area), abort, threads);
        progress.SetProgress(X);
    }
}

// The templates are defined in this source file, so both sample types must be instantiated here
// for other files to link against them.
template void RenderFromCenter<unsigned char>(CoronaPrepared<unsigned char>&, const RenderContext<unsigned char>&,
                                              const Rect&, const Settings&, const CoronaSizes&, const CoronaNoise&, int,
                                              AbortTester&, ProgressUpdateSink&);
template void RenderFromCenter<unsigned short>(CoronaPrepared<unsigned short>&, const RenderContext<unsigned short>&,
                                               const Rect&, const Settings&, const CoronaSizes&, const CoronaNoise&,
                                               int, AbortTester&, ProgressUpdateSink&);
template void RenderFromSelection<unsigned char>(CoronaPrepared<unsigned char>&, const RenderContext<unsigned char>&,
                                                 const Rect&, const Settings&, const CoronaSizes&, const CoronaNoise&,
                                                 int, AbortTester&, ProgressUpdateSink&);
template void RenderFromSelection<unsigned short>(CoronaPrepared<unsigned short>&, const RenderContext<unsigned short>&,
                                                  const Rect&, const Settings&, const CoronaSizes&, const CoronaNoise&,
                                                  int, AbortTester&, ProgressUpdateSink&);

} // namespace didora::corona
