/*
 * Draws icicles and ice in two steps. PrepareIcicles turns the settings into pixel values, finds
 * the lower edges of the selection, lays out the icicles from one seeded random sequence and blurs
 * a premultiplied copy of the source for refraction. RenderIciclesStrip needs that finished result
 * and only reads it: it builds a height field from icicles and ice, then uses the heights and
 * their slopes to refract, light and composite each pixel. Positions come from the shared layout
 * and not from the strip, so a strip's cut does not move an icicle.
 */
#include "effects/Icicles/IciclesKernels.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/RowBands.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/LightingModel.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace didora::icicles {

namespace {

/// Rows of a strip's pass handled by one part of its parallel loop.
constexpr int32_t kRowsPerBand = 8;

/// The edge threshold of the region search: 127 (8-bit) or 16384 (16-bit).
inline unsigned char EdgeThreshold(unsigned char) { return 127; }
// The argument only selects the overload and its value is ignored, so callers pass T().
inline unsigned short EdgeThreshold(unsigned short) { return 16384; }

// Converts a size setting to render pixels. Infinite, NaN and negative results become 0, which
// later tests such as v.width > 0.0 take as nothing to draw.
float SizePixels(const Rect& reference, double scale, int32_t code, const MultiModeValue& value)
{
    const float v = MultiModeValueToPixels(reference, static_cast<float>(scale), AdaptiveScaleFactor(code), value);
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

/// The area the driver renders for the context: the icicle reach below the
/// scaled selection rectangle, within the output.
template <typename T>
Rect RenderArea(const RenderContext<T>& context)
{
    const Rect area = IcicleReach(context.scaledSelectionRect, Settings::Read(*context.parameters), context.imageRect,
                                  TaskPixelScale(context));
    return Rect::Intersection(area, context.outputRect);
}

/// The layout of every icicle, in drawing order: the random draws of the
/// regions' counts and of each icicle (r1, r2, r3, r4), as every strip of
/// every chunk makes them. Each icicle's shape comes from its whole rectangle.
std::vector<Icicle> LayOutIcicles(const IciclesValues& v, const MaskRegions& regions, int32_t seed,
                                  AbortTester& abort)
{
    std::vector<Icicle> icicles;
    // One generator serves all regions in turn. Adding, dropping or reordering a single draw below
    // changes every later icicle for the same seed.
    RandomGenerator random(seed);
    const double W = v.width;
    const double rho = v.regularity;
    const BiasCurve bias(0.8);
    const int32_t count = std::min<int32_t>(regions.count, static_cast<int32_t>(regions.regions.size()));
    for (int32_t i = 0; i < count; ++i) {
        const Rect& b = regions.regions[i].bounds;
        const int32_t L = b.left;
        const int32_t T = b.top;
        const int32_t R = b.right;
        const int32_t B = b.bottom;
        const int32_t w = R - L;
        // Edges under 5 pixels wide are passed over before any draw, so they use up no random
        // numbers.
        if (w < 5)
            continue;
        int64_t n;
        // An edge as wide as the widest one gets at least one icicle even at density 0, and in
        // that case no random number is drawn for it.
        const bool widest = w == v.widestEdge;
        if (W > w) {
            n = widest ? 1 : (random.NextBool(v.density) ? 1 : 0);
        } else {
            // With w = 100 and W = 30, m is 3; a density of 0.55 gives 1.65, rounded up to 2
            // icicles. W is above 0 here because PrepareIcicles checks it before the call.
            const int32_t m = RoundToInt(w / W);
            if (m * v.density > 1.0)
                // At most one icicle per pixel of the edge: more are only
                // asked for by widths far below a pixel.
                n = std::min<int64_t>(CeilToInt(m * v.density), w);
            else
                n = widest ? 1 : (random.NextBool(v.density) ? 1 : 0);
        }
        // The height over which an icicle fades out above the edge. It can be 0, for a region or
        // ice of no height.
        const double e = std::min<double>(B - T, 0.15 * v.iceHeight);
        int32_t prevRight = L;
        for (int64_t k = 0; k < n; ++k) {
            abort.ThrowIfAborted();
            // Regularity evens out the lengths: the factor spans 0.1 to 1 at regularity 0 but only
            // 0.7 to 1 at regularity 1.
            const double r1 = random.NextDoubleInRange(0.6 * rho + 0.1, 1.0);
            const double len = std::min(3.0 * w, v.maximumLength * r1);
            const double r2 = random.NextDoubleInRange(0.8, 1.2);
            // Shorter icicles come out wider: r1 = 1 gives 1.1 W and r1 = 0.25 gives 2.2 W,
            // limited to the width of the edge.
            const double wi = std::min<double>(w, 1.1 * W / std::sqrt(r1));
            const double r3 = random.NextDoubleInRange(-0.5, 0.5);
            // w / n divides integers, so w = 100 and n = 3 give a spacing of 33 and a shift of at
            // most 16.5 pixels before rounding. At regularity 1 the shift is 0.
            const int32_t offset = RoundToInt(r3 * static_cast<double>(w / n) * (1.0 - rho));
            const int32_t x0 = FloorToInt(static_cast<double>(w) * (k + 1) / n + L) + offset;
            const double r4 = random.NextDoubleInRange(-0.5, 0.5);

            Icicle ic;
            ic.region = i;
            ic.regionTop = T;
            ic.fillet = e;
            // Centres the icicle between the previous one's right end and x0, plus jitter. With
            // prevRight = 0, x0 = 50, wi = 30 and regularity 1, xL is 10 and xR becomes 40.
            int32_t xL = FloorToInt(((double(prevRight) + x0) - wi) * 0.5 + r4 * (1.0 - rho) * (x0 - prevRight));
            xL = std::max(xL, L);
            int32_t xR = CeilToInt(xL + wi);
            // An icicle that passes the right end is moved left and keeps its width. As wi is at
            // most w, the move does not carry it past L.
            if (xR > R) {
                xL -= xR - R;
                xR = R;
            }
            prevRight = xR;
            // The bottom is summed in 64 bits and capped at 1073741824, so a very long icicle
            // cannot overflow the 32-bit coordinate.
            ic.rect = Rect(xL, T - CeilToInt(e), xR, static_cast<int32_t>(std::min<int64_t>(
                                                              int64_t(B) + CeilToInt(len), 1073741824)));
            ic.aw = xR - xL;
            // Scales the sideways wobble in the icicle pass: icicles narrower than W take a factor
            // from the bias curve, the others the full wobble.
            ic.sf = W > ic.aw ? bias.Apply(ic.aw / W) : 1.0;

            // The edge's highest and lowest rows under the icicle, sampled
            // every other column of its whole rectangle.
            double minE = 1e9;
            double maxE = -1e9;
            const double middle = ic.rect.top + (ic.rect.Height() - 1) * 0.5;
            for (int32_t x = ic.rect.left; x < ic.rect.right; x += 2) {
                // EdgeOffset is the distance down from the given row to the edge, so adding the
                // row back gives the edge's own row. It is positive above the edge and negative
                // below it.
                const double edge = middle + regions.EdgeOffset(i, x, middle);
                minE = std::min(minE, edge);
                maxE = std::max(maxE, edge);
            }
            // Adds the edge's own rise and fall, so the icicle keeps its length below the lowest
            // edge row. With len = 50, minE = 100 and maxE = 106, len2 is 56, topY 98 and tipY
            // 154, which is maxE + len - 2.
            ic.len2 = len - minE + maxE;
            ic.halfW = 0.5 * ic.aw;
            ic.topY = minE - 2.0;
            // Radius of the rounded tip. The random factor r2 is drawn towards 1 as regularity
            // rises, so at regularity 1 icicles of equal width have equal tips.
            ic.tipHW = (r2 + (1.0 - r2) * rho) * v.pointedness * ic.halfW;
            ic.bodyEnd = ic.topY + ic.len2 - ic.tipHW;
            ic.tipY = ic.bodyEnd + ic.tipHW;
            ic.hwTop = ic.halfW - 0.1 * ic.aw;
            ic.cx = ic.rect.left + (ic.rect.right - ic.rect.left - 1) * 0.5;
            icicles.push_back(ic);
        }
    }
    return icicles;
}

} // namespace

// Gives the part of the source that refraction may read. A blur sigma of 2 makes the reach 30 + 6
// + 2 = 38 pixels, cut to the frame; a context without parameters gives an empty rectangle.
template <typename T>
Rect IciclesSourceRect(const RenderContext<T>& context)
{
    if (!context.parameters)
        return Rect();
    // 30 beyond the area, then the blur's reach and two more pixels.
    const int32_t reach = 30 + CeilToInt(3.0 * Settings::Read(*context.parameters).BlurSigma()) + 2;
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    return Rect::Intersection(RenderArea(context).Inflated(reach), frame);
}

// Fills d completely for RenderIciclesStrip. The steps build on each other: pixel values, then
// regions and widestEdge, then the layout, which needs both. Cancelling or a failed status throws,
// which leaves d only partly filled.
template <typename T>
void PrepareIcicles(IciclesPrepared<T>& d, const RenderContext<T>& context, AbortTester& abort,
                    ProgressUpdateSink& sink)
{
    const Image<T>& source = *context.source;
    const double s = TaskPixelScale(context);
    const Rect& reference = context.referenceRect;
    const Settings& st = d.settings = Settings::Read(*context.parameters);
    IciclesValues& v = d.values;
    v.maximumLength = SizePixels(reference, s, kMaximumLength, st.maximumLength);
    v.width = SizePixels(reference, s, kWidth, st.width);
    // Measured at scale 1, unlike the sizes around it, because the noise fields sized from it
    // receive the scale s as an argument of their own.
    v.unit = 0.1 * SizePixels(reference, 1.0, kWidth, st.width);
    v.iceHeight = SizePixels(reference, s, kIceHeight, st.iceHeight);
    v.regularity = st.regularity * 0.01;
    // A setting of 0 gives 0.5, a blunt tip, and 100 gives 0, a tip without any rounding.
    v.pointedness = 0.5 - st.pointedness * 0.005;
    // A setting of 50 gives 0.55 and 100 gives 1. Below 1 the result is 0, so the base of 0.1 does
    // not apply.
    v.density = st.density < 1 ? 0.0 : ClampDouble(st.density * 0.009 + 0.1, 0.0, 1.0);
    v.shadowStrength = st.shadowStrength * 0.01;
    v.sigma = st.BlurSigma();
    // Amplitude of the broad wobble from the second noise field. For a width of 35 it is 1.5 at
    // regularity 0 and 1 at regularity 100; a2 in the icicle pass is 0.39 of it.
    v.a1 = (1.5 - st.regularity / 200.0) * 0.1 * v.width / 3.5;
    v.refractionScale = 0.1 * v.width / 200.0 + 0.5;

    // M over the source frame and J over the reference rectangle when the job
    // has no selection: the same shape for every chunk.
    const Rect frame(0, 0, context.scaledFilterRect.Width(), context.scaledFilterRect.Height());
    d.mask = SelectionMaskForDepth(context.scaledMask, frame);
    const auto full = SelectionMaskForDepth(context.fullMask, reference);
    sink.SetProgress(0.05);

    const PixelFormat withAlpha(source.format.colorModel, source.format.colorChannels, true);
    LightingModel model(st.lighting);
    // Mirrors the light about the line from 0 to 180 degrees, so 200 becomes 160. This has to
    // happen before the LightSource is built from the model.
    if (model.direction > 180.0)
        model.direction = 360.0 - model.direction;
    d.light.reset(new LightSource<double>(model, withAlpha));
    d.shadow = Pixel<double>(withAlpha);
    d.shadow.Fill(0.0);
    st.shadowColor.ToPixelDouble(d.shadow);
    d.highlight = Pixel<double>(withAlpha);
    d.highlight.Fill(0.0);
    d.highlight.SetColor(d.light->highlightColor);
    *d.highlight.AlphaSample() = 1.0;

    const double u = v.unit;
    const IntPoint period(context.selectionRect.Width(), context.selectionRect.Height());
    // The first two fields bend the icicles sideways, the third varies their height, and the last
    // two warp and vary the ice. As u is a tenth of the icicle width, 10 u spans one width.
    const struct {
        double width, height;
        bool quintic;
    } fields[5] = {{5.0 * u, 1.7999999999999998 * u, false},
                   {10.0 * u, 50.0 * u, false},
                   {1.8 * u, 1.2 * u, false},
                   {10.0 * u, 10.0 * u, true},
                   {4.0 * u, 3.0 * u, true}};
    for (int i = 0; i < 5; ++i)
        d.noise[i].reset(new NoiseField<double>(DoublePoint(fields[i].width, fields[i].height), 0.5, st.seed, s,
                                                false, period, fields[i].quintic));

    d.regions.Clear();
    int status = 0;
    {
        ProgressRange range(&sink, 0.1, 0.4);
        // The sort order asked for here is part of the look: LayOutIcicles draws its random
        // numbers region by region, so another order gives other icicles for the same seed.
        d.regions.template FindEdgeRegions<T>(status, abort, &range, context.selectionRect, *full, EdgeThreshold(T()), true,
                                     MaskRegions::ByBottomDescending, 0.0, s);
    }
    ThrowOnRenderStatus(KWResult(status));
    const int32_t count = std::min<int32_t>(d.regions.count, static_cast<int32_t>(d.regions.regions.size()));
    v.widestEdge = 0.0;
    for (int32_t i = 0; i < count; ++i)
        v.widestEdge = std::max<double>(v.widestEdge, d.regions.regions[i].bounds.Width());

    d.icicles.clear();
    // Without enough length, a width or an edge the list stays empty and only the ice is drawn.
    // The width test also protects the divisions by W in LayOutIcicles.
    if (v.maximumLength > 5.0 && v.width > 0.0 && count > 0)
        d.icicles = LayOutIcicles(v, d.regions, st.seed, abort);
    sink.SetProgress(0.5);

    // The refraction source, once for the whole render.
    const Rect r = Rect::Intersection(IciclesSourceRect(context), source.Bounds());
    d.refraction.reset(new Image<T>(source.format, r));
    // Copied and premultiplied in bands of rows beside the render's other
    // tasks (each pixel on its own, so the same samples).
    const int threads = AvailableThreads();
    const std::vector<Rect> bands = r.SplitIntoRows(4 * threads);
    ParallelFor(static_cast<int>(bands.size()), threads, [&](int i) {
        abort.ThrowIfAborted();
        // With fewer rows than bands some bands hold no rows.
        if (bands[static_cast<size_t>(i)].IsEmpty())
            return;
        // The band is a view into d.refraction, so copying and premultiplying it fills that image
        // in place.
        Image<T> band(*d.refraction, bands[static_cast<size_t>(i)]);
        band.CopyOverlapFrom(source);
        band.Premultiply();
    });
    // The bands changed the samples, so the whole image is now marked as premultiplied. The blur
    // must follow, not precede, this step: it then weights colours by alpha and transparent pixels
    // do not bleed their colour into their neighbours.
    if (d.refraction->format.hasAlpha)
        d.refraction->format.alphaStraight = 0;
    KWResult blurred(0);
    GaussianBlurIIR(blurred, *d.refraction, v.sigma, &abort, true, nullptr, 0.0, 0.0, threads);
    ThrowOnRenderStatus(blurred);
    sink.SetProgress(1.0);
}

// Draws one strip in three passes over the height field H: icicles, ice, compositing. Each pass
// must finish before the next starts, since the last one reads neighbouring heights for the slope.
template <typename T>
void RenderIciclesStrip(const IciclesPrepared<T>& d, const Image<T>& source, Image<T>& strip, AbortTester& abort,
                        ProgressUpdateSink& sink, int threads)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const IciclesValues& v = d.values;
    const Settings& st = d.settings;
    const MaskRegions& regions = d.regions;
    const SingleChannelImage<T>& M = *d.mask;
    const Rect& maskRect = M.Bounds();
    const NoiseField<double>& N1 = *d.noise[0];
    const NoiseField<double>& N2 = *d.noise[1];
    const NoiseField<double>& N3 = *d.noise[2];
    const NoiseField<double>& N4 = *d.noise[3];
    const NoiseField<double>& N5 = *d.noise[4];
    const double W = v.width;
    const double Hice = v.iceHeight;

    // Heights are computed 30 pixels beyond the strip, so the slope at the strip's border comes
    // from real heights on both sides.
    const Rect Rw = strip.Bounds().Inflated(30);
    SingleChannelImage<float> H(Rw);
    // Every pass writes each pixel from that pixel's own values (the icicles
    // and regions taken in their order), so bands of rows on several threads
    // give the samples of one pass over the whole strip. The strip's ice is
    // often most of a render's ice: the helpers share it.
    const auto forBands = [&](const Rect& rows, const std::function<void(int32_t, int32_t)>& band) {
        ForRowBands([&](int count, const std::function<void(int)>& piece) { ParallelFor(count, threads, piece); },
                    rows.top, rows.bottom, kRowsPerBand,
                    [&](int32_t top, int32_t bottom) {
                        abort.ThrowIfAborted();
                        band(top, bottom);
                    });
    };

    // Icicle pass.
    const double a2 = 0.3 * 1.3 * 0.1 * W * (1.5 - st.regularity / 200.0) / 3.5;
    forBands(Rw, [&](int32_t top, int32_t bottom) {
        const Rect rows(Rw.left, top, Rw.right, bottom);
        // Clears only this band's rows through a view of H, so one band cannot wipe heights
        // another has written.
        SingleChannelImage<float>(H, rows).Fill(0.0f);
        for (const Icicle& ic : d.icicles) {
            const Rect r = Rect::Intersection(ic.rect, rows);
            if (r.IsEmpty())
                continue;
            const int32_t i = ic.region;
            const double e = ic.fillet;
            for (int32_t y = r.top; y < r.bottom; ++y) {
                for (int32_t x = r.left; x < r.right; ++x) {
                    const IntPoint p(x, y);
                    // Share of the icicle's length between the pixel and the edge. Its square root
                    // scales the wobble, which is 0 at the edge and reaches half its full strength
                    // at t = 0.25.
                    const double t = ClampDouble(std::fabs(regions.EdgeOffset(i, x, y) / ic.len2), 0.0, 1.0);
                    const double xw =
                        x + std::sqrt(t) * 5.0 * ic.sf * (N1.ValueAtPixel(p) * a2 + N2.ValueAtPixel(p) * v.a1);
                    // Measured again at the shifted column, so the edge follows the wobble. The 2
                    // subtracted matches topY, which lies 2 pixels above the highest edge row.
                    const double dd = regions.EdgeOffset(i, xw, y) - 2.0;
                    double c;
                    // Above the edge the icicle fades out over the fillet height e. Testing dd >=
                    // e first also keeps dd / e below from dividing by 0 when e is 0.
                    if (dd >= e) {
                        c = 0.0;
                    } else if (dd >= 0.0) {
                        // The wobble can carry xw beyond the half width. Then q exceeds 1 and c
                        // turns negative, which the clamp at vf brings back to 0.
                        const double q = std::fabs(xw - ic.cx) / ic.halfW;
                        c = SmoothFalloff(dd / e) * (1.0 - q * q);
                        if (maskRect.ContainsPoint(p) && dd >= 5.0)
                            c *= static_cast<double>(*M.SampleAddress(x, y)) / kMax;
                    } else {
                        double hw;
                        if (y < ic.topY) {
                            // Half width near the root, for aw = 40: 20 at the region's top,
                            // narrowing to hwTop = 16 at topY.
                            const double f = ClampDouble((y - ic.regionTop) / (ic.topY - ic.regionTop), 0.0, 1.0);
                            hw = (1.0 - f * f) * 0.1 * ic.aw + ic.hwTop;
                        } else if (y < ic.bodyEnd) {
                            // Tapers from hwTop at topY to tipHW at bodyEnd, fastest near the top.
                            // With hwTop = 16 and tipHW = 5, a quarter of the way down gives 5 +
                            // 0.5 x 11 = 10.5.
                            hw = (1.0 - std::sqrt((y - ic.topY) / (ic.len2 - ic.tipHW))) * (ic.hwTop - ic.tipHW) +
                                 ic.tipHW;
                        } else if (y < ic.tipY) {
                            // The tip is a half circle of radius tipHW: it joins the body at
                            // bodyEnd and closes at tipY. Rows from tipY on are skipped, so the
                            // root stays real.
                            hw = std::sqrt(ic.tipHW * ic.tipHW - (y - ic.bodyEnd) * (y - ic.bodyEnd));
                        } else {
                            continue;
                        }
                        // Written as a negation so that NaN is skipped as well as 0, before the
                        // division by hw.
                        if (!(hw > 0.0))
                            continue;
                        // A rounded cross-section: height 1 at the centre line, 0.75 halfway out
                        // and 0 at the side.
                        const double q = std::fabs(xw - ic.cx) / hw;
                        c = ClampDouble(1.0 - q * q, 0.0, 1.0);
                    }
                    const float vf =
                        static_cast<float>(ClampDouble(((N3.ValueAtPixel(p) + 0.5) * 0.2 + 0.8) * c, 0.0, 1.0));
                    // Overlapping icicles merge without exceeding 1: 0.5 over 0.5 gives 0.75.
                    float* cell = H.SampleAddress(x, y);
                    *cell = vf + (1.0f - vf) * *cell;
                }
            }
        }
    });
    sink.SetProgress(0.5);

    // Ice band pass; a band of no height draws nothing.
    if (!st.iceOnSelection) {
        // Share of the band's height at which its upper fade starts. For 50 pixels it is 0.9, so
        // the last 5 pixels fade; up to 20 pixels it is the last quarter. Both rules give 0.75 at
        // 20.
        const double thr = Hice > 20.0 ? 1.0 - 5.0 / Hice : 0.75;
        const int32_t count =
            Hice > 0.0 ? std::min<int32_t>(regions.count, static_cast<int32_t>(regions.regions.size())) : 0;
        forBands(Rw, [&](int32_t top, int32_t bottom) {
            const Rect rows(Rw.left, top, Rw.right, bottom);
            for (int32_t j = 0; j < count; ++j) {
                const Rect& b = regions.regions[j].bounds;
                const Rect band = Rect::Intersection(Rect(b.left, b.top - CeilToInt(Hice), b.right, b.bottom), rows);
                if (band.IsEmpty())
                    continue;
                // The fades at the band's ends belong to the region's own
                // ends, wherever the strip cuts it.
                const double L = b.left;
                const double R = b.right;
                for (int32_t y = band.top; y < band.bottom; ++y) {
                    for (int32_t x = band.left; x < band.right; ++x) {
                        // Reads the edge distance from a row moved by noise, W / 4 higher where
                        // the noise is 0, so the band's upper border waves instead of copying the
                        // edge.
                        const double yp = y - (N4.ValueAtPixel(IntPoint(x, y)) + 0.5) * 0.5 * W;
                        const double e = regions.EdgeOffset(j, x, yp);
                        if (e < 0.0)
                            continue;
                        const double t = ClampDouble(e / Hice, 0.0, 1.0);
                        double c = (N5.ValueAtPoint(DoublePoint(x, yp)) + 0.5) * 0.8 + 0.2;
                        if (t > thr) {
                            // Halfway through the fade q is 0.5 and the factor 0.75. At the full
                            // ice height and above it t is 1, so nothing remains.
                            const double q = (t - thr) / (1.0 - thr);
                            c *= ClampDouble(1.0 - q * q, 0.0, 1.0);
                        }
                        // The height rises from 0 at the region's end to full 20 pixels in; 5
                        // pixels in, the factor is sqrt(0.25) = 0.5. A region narrower than 40
                        // pixels gets both fades in its middle.
                        if (x < L + 20.0)
                            c *= std::sqrt((x - L) / 20.0);
                        if (x > R - 20.0)
                            c *= std::sqrt((R - x) / 20.0);
                        // The mask is read only inside its own bounds; beyond them the ice has no
                        // height.
                        if (maskRect.ContainsPoint(x, y))
                            c *= static_cast<double>(*M.SampleAddress(x, y)) / kMax;
                        else
                            c = 0.0;
                        float* cell = H.SampleAddress(x, y);
                        *cell = static_cast<float>(c + (1.0 - c) * *cell);
                    }
                }
            }
        });
    } else {
        // Ice over the whole selection uses no regions and no fades: the mask alone limits it.
        forBands(Rw, [&](int32_t top, int32_t bottom) {
            for (int32_t y = top; y < bottom; ++y) {
                for (int32_t x = Rw.left; x < Rw.right; ++x) {
                    const double yp = y - (N4.ValueAtPixel(IntPoint(x, y)) + 0.5) * 0.5 * W;
                    const double n = N5.ValueAtPoint(DoublePoint(x, yp));
                    const double c = maskRect.ContainsPoint(x, y)
                                         ? static_cast<double>(*M.SampleAddress(x, y)) / kMax * ((n + 0.5) * 0.8 + 0.2)
                                         : 0.0;
                    float* cell = H.SampleAddress(x, y);
                    *cell = static_cast<float>(c + (1.0 - c) * *cell);
                }
            }
        });
    }
    sink.SetProgress(0.9);

    // Compositing pass.
    const Rect& sr = strip.Bounds();
    if (sr.IsEmpty())
        return;
    const PixelFormat withAlpha(source.format.colorModel, source.format.colorChannels, true);
    // The tint laid over the refracted picture. Its alpha is the opacity divided by 120, so a
    // setting of 100 gives about 0.83 and the picture still shows through.
    Pixel<T> ice(withAlpha);
    ice.Fill(0);
    if constexpr (std::is_same<T, unsigned char>::value)
        st.iceColor.ToPixel8(ice);
    else
        st.iceColor.ToPixel16(ice);
    *ice.AlphaSample() = UnitSample<T>(st.opacity / 120.0);
    double rf = 1.0;
    // Slender icicles refract less: a width of 5 with a length of 100 gives 0.05 and halves the
    // effect, and the factor does not fall below 0.25. If the length is 0 the division gives
    // infinity or NaN, the test fails and rf stays 1.
    const double ratio = W / v.maximumLength;
    if (ratio < 0.1)
        rf = ClampDouble(ratio / 0.1, 0.25, 1.0);
    const double rs = st.refraction * 0.05 * rf;
    // Refraction strength for pixels the mask leaves out, mainly hanging icicles; kIn serves the
    // selected pixels and grows with the widest edge.
    const double kOut = std::max(2.0 * W, v.maximumLength) * rs;
    const double kIn = rs * v.widestEdge;
    const BiasCurve bias(0.65);
    const double c = v.refractionScale;
    const Image<T>& C = *d.refraction;
    const Rect& Crect = C.Bounds();
    const bool cAlpha = C.format.hasAlpha;
    const int32_t cAlphaIndex = C.format.AlphaIndex();
    const int32_t samples = withAlpha.samplesPerPixel;
    forBands(sr, [&](int32_t top, int32_t bottom) {
        // The source goes in first, so pixels without ice keep it and the others have a background
        // to composite over.
        Image<T>(strip, Rect(sr.left, top, sr.right, bottom)).CopyOverlapFrom(source);
        // The working pixels belong to the band, so bands running on different threads do not
        // share them.
        Pixel<double> shadow = d.shadow;
        Pixel<double> highlight = d.highlight;
        Pixel<T> sample(C.format);
        Pixel<T> S(withAlpha);
        Pixel<double> Pd(withAlpha);
        Pixel<T> O(withAlpha);
        Pixel<T> target(strip.format);
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = sr.left; x < sr.right; ++x) {
                const IntPoint p(x, y);
                const double h = *H.SampleAddress(x, y);
                if (!(h > 0.0))
                    continue;
                Vector2<double> g = H.Gradient(p);
                // Wider icicles rise over more pixels, so their slopes are multiplied by W to keep
                // refraction and light comparable.
                g.x *= 0.015 * W;
                g.y *= 0.015 * W;
                double k = kOut;
                // The bias curve gets 1 where the mask is nearly 0 and 0.3 where it is full, so
                // the shift changes with the mask value.
                if (maskRect.ContainsPoint(p) && *M.SampleAddress(x, y) != 0)
                    k = bias.Apply(1.0 - 0.7 * *M.SampleAddress(x, y) / kMax) * kIn;
                const DoublePoint P(x + g.x * c * k, y + g.y * c * k);

                // S stays transparent when the shifted point leaves the blurred copy, or when a
                // picture with alpha is transparent at this pixel. Only the ice tint is drawn
                // then.
                S.Fill(0);
                if (Crect.ContainsDoublePoint(P) &&
                    !(cAlpha && (!Crect.ContainsPoint(p) || C.PixelAddress(x, y)[cAlphaIndex] == 0))) {
                    *S.AlphaSample() = static_cast<T>(kMax);
                    sample.Fill(0);
                    C.SampleBilinear(P, sample);
                    S.Assign(sample);
                }
                S.CompositeOver(ice, S);
                for (int32_t i = 0; i < samples; ++i)
                    Pd.data[i] = static_cast<double>(S.data[i]) / kMax;
                // The steeper slope is for the light alone. It must come after P has been
                // computed, or the refraction would grow fivefold as well.
                g.x *= 5.0;
                g.y *= 5.0;
                const double g2 = g.x * g.x + g.y * g.y;
                ShadePixel(Pd, shadow, 1.0, g, g2, *d.light, v.shadowStrength);
                AddSharpHighlight<double>(Pd, highlight, g, g2, *d.light, 0.0, 1.0);
                // Back to samples, then heights under 0.2 fade the alpha: h = 0.05 keeps a quarter
                // of it, so thin ice runs out softly into the picture.
                for (int32_t i = 0; i < samples; ++i)
                    O.data[i] = UnitSample<T>(Pd.data[i]);
                *O.AlphaSample() = static_cast<T>(*O.AlphaSample() * ClampDouble(h / 0.2, 0.0, 1.0));
                // The target pixel points straight at the strip's samples, so compositing writes
                // its result there without a copy back.
                target.data = strip.PixelAddress(x, y);
                target.CompositeOver(O, target);
            }
        }
    });
    sink.SetProgress(1.0);
}

// The templates are defined in this source file, so other units can link only the sample types
// listed here. A further type needs its lines here and its own EdgeThreshold.
template Rect IciclesSourceRect<unsigned char>(const RenderContext<unsigned char>&);
template Rect IciclesSourceRect<unsigned short>(const RenderContext<unsigned short>&);
template void PrepareIcicles<unsigned char>(IciclesPrepared<unsigned char>&, const RenderContext<unsigned char>&,
                                            AbortTester&, ProgressUpdateSink&);
template void PrepareIcicles<unsigned short>(IciclesPrepared<unsigned short>&, const RenderContext<unsigned short>&,
                                             AbortTester&, ProgressUpdateSink&);
template void RenderIciclesStrip<unsigned char>(const IciclesPrepared<unsigned char>&, const Image<unsigned char>&,
                                                Image<unsigned char>&, AbortTester&, ProgressUpdateSink&, int);
template void RenderIciclesStrip<unsigned short>(const IciclesPrepared<unsigned short>&, const Image<unsigned short>&,
                                                 Image<unsigned short>&, AbortTester&, ProgressUpdateSink&, int);

} // namespace didora::icicles
