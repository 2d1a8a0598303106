/*
 * Draws one cell of the metal surface. Render picks the path by style: linear and circular fill a
 * grain pattern as large as the cell's share of the selection and multiply it by a highlight into
 * the output, while any other style goes to DrawStrokes, which lights one round stamp anew for
 * each stroke and blends the strokes into a work image. Grain and highlight are computed from
 * positions relative to the whole selection, and each cell replays the same random sequence for
 * its strokes, so that neighbouring cells join. MergeCellWithSource comes last on both paths.
 */
#include "effects/BrushedMetal/BrushedMetalRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>

namespace didora::brushedmetal {

namespace {

constexpr double kDegreesToRadians = 0.017453292;
constexpr double kRadiansToDegrees = 57.29577951;

/// ((right - left - 1) / 2 + left, (bottom - top - 1) / 2 + top).
DoublePoint CentreOf(const Rect& r)
{
    // The centre lies on pixel positions, hence the - 1: edges 0 and 5 give 2.0, edges 0 and 4
    // give 1.5. Converting to double before subtracting keeps extreme edges from overflowing an
    // int.
    return DoublePoint((static_cast<double>(r.right) - r.left - 1.0) * 0.5 + r.left,
                       (static_cast<double>(r.bottom) - r.top - 1.0) * 0.5 + r.top);
}

/// The grain length in full-resolution pixels.
template <typename T>
double GrainLength(const RenderContext<T>& context, const Settings& settings)
{
    // Asked for at scale 1 because the noise fields receive the pixel scale as an argument of
    // their own.
    return MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kGrainLength), settings.grainLength);
}

/// n limited to +-amplitude as the noise fields limit their values.
double ClampToAmplitude(double n, double amplitude)
{
    // A NaN fails both comparisons and comes out as +amplitude, so a sample never sees it.
    if (n < -amplitude)
        return -amplitude;
    return n < amplitude ? n : amplitude;
}

/// Fills every pixel of `pattern` with the metal colour shifted by the noise
/// `noiseAt(x, y)` (already limited to the amplitude); alpha opaque. Rows top
/// to bottom, abort test per row, progress per row.
template <typename T, typename NoiseAt>
void FillGrain(Image<T>& pattern, const KWColor& color, AbortTester& abortTester, ProgressUpdateSink& sink,
               NoiseAt noiseAt)
{
    const Rect bounds = pattern.Bounds();
    if (bounds.IsEmpty())
        return;
    const PixelFormat& format = pattern.format;
    const Pixel<T> colorPixel = ColorToPixel<T>(color, format);
    const int32_t channels = format.colorChannels;
    const int32_t first = format.FirstColorIndex();
    const int32_t alpha = format.hasAlpha ? format.AlphaIndex() : -1;
    double base[Pixel<T>::kMaxSamples] = {};
    // Samples are brought to 0..1 so that one noise amplitude means the same at both depths. With
    // a maximum of 255, a sample of 226 becomes 0.886; grain contrast 60 gives an amplitude of
    // 0.09, so the grain moves it between about 203 and 249.
    for (int32_t i = 0; i < channels && i < Pixel<T>::kMaxSamples; ++i)
        base[i] = colorPixel.data[first + i] / static_cast<double>(SampleTraits<T>::kMax);
    const double total = static_cast<double>(bounds.Area());
    const double width = bounds.Width();
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        abortTester.ThrowIfAborted();
        T* p = pattern.PixelAddress(bounds.left, y);
        for (int32_t x = bounds.left; x < bounds.right; ++x, p += pattern.pixelStep) {
            // One noise value serves all colour channels of the pixel, so the grain shifts them
            // together instead of adding coloured speckle.
            const double n = noiseAt(x, y);
            for (int32_t i = 0; i < channels; ++i)
                p[first + i] = UnitSample<T>(base[i] + n);
            if (alpha >= 0)
                p[alpha] = static_cast<T>(SampleTraits<T>::kMax);
        }
        sink.SetProgress(static_cast<double>(y - bounds.top + 1) * width / total);
    }
}

// Band fades with the distance from a line through the centre, Lobes with the angle from an axis
// through the centre, and None leaves the grain as it is.
enum class HighlightKind { Band, Lobes, None };

/// The brightness factor C of one pixel for the highlight kind.
template <HighlightKind Kind>
double HighlightFactor(double a, double across, double width, double lobeWidth, double floor)
{
    // The kind is settled at compile time, which keeps this choice out of the pixel loop.
    if constexpr (Kind == HighlightKind::Band) {
        // The exponential is squeezed into floor..1: with a floor of 0.4 the factor is 1 on the
        // line and 0.4 + 0.6 * 0.368 = 0.62 at a distance of one width.
        return ClampDouble(std::exp(-std::fabs(a) / width) * (1.0 - floor) + floor, 0.0, 1.0);
    } else if constexpr (Kind == HighlightKind::Lobes) {
        // The angle is folded into -90..90 so that both ends of the axis light up alike: 170
        // degrees becomes -10 and is as bright as 10. At the centre itself atan2(0, 0) is 0, which
        // gives full brightness.
        double beta = std::atan2(across, a) * kRadiansToDegrees;
        if (beta > 90.0)
            beta -= 180.0;
        else if (beta < -90.0)
            beta += 180.0;
        // Here the fall-off is measured in degrees. The clamp matters for strokes, whose floor is
        // jittered and may leave 0..1 when a large variation is stored.
        return ClampDouble(std::exp(-std::fabs(beta) / lobeWidth) * (1.0 - floor) + floor, 0.0, 1.0);
    } else {
        (void)a;
        (void)across;
        (void)width;
        (void)lobeWidth;
        (void)floor;
        return 1.0;
    }
}

// The values that stay constant over one ApplyHighlight call, worked out once before the pixel
// loop.
struct HighlightGeometry {
    // In the coordinates of the destination, which the pattern shares.
    DoublePoint centre;
    double sinT = 0.0;
    double cosT = 1.0;
    double width = 5.0;     ///< A
    double lobeWidth = 2.0; ///< min(1, A / 100) 88 + 2
    double floor = 0.4;
    // 1 flips the pattern left to right, 2 top to bottom, 3 both ways; other values leave it
    // unflipped.
    int32_t mirror = 0;
    // When false, the destination's alpha samples are left untouched.
    bool writeAlpha = false;
    bool alphaFromSource = false;
};

/// The pixel loop of ApplyHighlight for one highlight kind.
template <typename T, HighlightKind Kind>
void HighlightColumns(const Image<T>& pattern, const Image<T>* source, Image<T>& destination, const Rect& walk,
                      const HighlightGeometry& g, AbortTester& abortTester, ProgressUpdateSink* sink)
{
    const Rect pb = pattern.Bounds();
    const bool mirrorX = g.mirror == 1 || g.mirror == 3;
    const bool mirrorY = g.mirror == 2 || g.mirror == 3;
    // The smaller count keeps the loop inside both pixels if the two formats differ.
    const int32_t channels = std::min(pattern.format.colorChannels, destination.format.colorChannels);
    const int32_t patternFirst = pattern.format.FirstColorIndex();
    const int32_t destinationFirst = destination.format.FirstColorIndex();
    const int32_t destinationAlpha = destination.format.AlphaIndex();
    const bool sourceAlpha = g.alphaFromSource && source && source->format.hasAlpha;
    const int32_t sourceAlphaIndex = source ? source->format.AlphaIndex() : 0;
    const Rect sourceBounds = source ? source->Bounds() : Rect();
    const double maximum = SampleTraits<T>::kMax;
    const double total = static_cast<double>(walk.Area());
    const double height = walk.Height();

    for (int32_t x = walk.left; x < walk.right; ++x) {
        abortTester.ThrowIfAborted();
        // The flip is taken about the pattern's bounds, not the walked part, so a clipped stroke
        // shows the same pixels as a whole one: with bounds 0..10, x = 0 reads column 9. Only the
        // grain is flipped; dx and dy still use x and y, so the highlight keeps its place.
        const int32_t xr = mirrorX ? pb.left + pb.right - 1 - x : x;
        const double dx = x - g.centre.x;
        for (int32_t y = walk.top; y < walk.bottom; ++y) {
            const int32_t yr = mirrorY ? pb.top + pb.bottom - 1 - y : y;
            const double dy = y - g.centre.y;
            // The offset from the centre in axes turned by the direction: at 0 degrees a is dx, at
            // 90 degrees it is -dy. The linear grain uses the same turn for its long axis, so the
            // band crosses the strokes at a right angle.
            const double a = g.cosT * dx - g.sinT * dy;
            const double across = g.sinT * dx + g.cosT * dy;
            const double c = HighlightFactor<Kind>(a, across, g.width, g.lobeWidth, g.floor);
            const T* p = pattern.PixelAddress(xr, yr) + patternFirst;
            T* d = destination.PixelAddress(x, y);
            // The factor is at most 1, so the highlight works by darkening the grain everywhere
            // else.
            for (int32_t i = 0; i < channels; ++i)
                d[destinationFirst + i] = UnitSample<T>(c * p[i] / maximum);
            if (g.writeAlpha) {
                // Opaque unless the source supplies an alpha; pixels outside the source's bounds
                // stay opaque too.
                T value = static_cast<T>(SampleTraits<T>::kMax);
                if (sourceAlpha && sourceBounds.ContainsPoint(x, y))
                    value = source->PixelAddress(x, y)[sourceAlphaIndex];
                d[destinationAlpha] = value;
            }
        }
        // The sink is null for stamps, since DrawStrokes reports its own progress by column.
        if (sink)
            sink->SetProgress(static_cast<double>(x - walk.left + 1) * height / total);
    }
}

/// Floor of v as an int64, saturated to +-2^62 (NaN gives 0).
int64_t FloorToInt64(double v)
{
    // 2^62 is exact as a double and leaves headroom in 64 bits, so the callers can still add an
    // origin or a stamp edge to a saturated result.
    constexpr double kLimit = 4611686018427387904.0;
    const double f = std::floor(v);
    // Written as a negation so that NaN enters here too; it then fails f < 0.0 and gives 0.
    // Converting a NaN or an out-of-range double to an integer is undefined.
    if (!(f > -kLimit))
        return f < 0.0 ? -static_cast<int64_t>(kLimit) : 0;
    if (f > kLimit)
        return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(f);
}

/// The rectangle (x, y, x + w, y + w) intersected with `clip`, computed in 64
/// bits so that strokes far outside the area cannot overflow.
Rect ClippedSquare(int64_t x, int64_t y, int64_t w, const Rect& clip)
{
    const int64_t left = std::max<int64_t>(x, clip.left);
    const int64_t top = std::max<int64_t>(y, clip.top);
    const int64_t right = std::min<int64_t>(x + w, clip.right);
    const int64_t bottom = std::min<int64_t>(y + w, clip.bottom);
    if (left >= right || top >= bottom)
        return Rect();
    // The narrowing casts lose nothing: once the square is known to overlap, its four edges lie
    // within those of the clip.
    return Rect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom));
}

/// The stamp edge for brush size `b` (pixels): max(5, floor(2 b + 0.5)).
int32_t StampEdge(double b)
{
    // A size of 56 gives an edge of 112. A size of 2 would give 4 and is raised to 5, which also
    // keeps the fade widths and the stroke spacing above 0.
    return std::max(5, FloorToInt(2.0 * b + 0.5));
}

/// Hand-brushed strokes laid over the whole output bounds; only those that
/// reach `rw` are drawn into the work image, which then goes to the output.
/// The strokes are laid out on the full picture's grid, with its jitter and
/// its draws, and placed at their centres in output pixels: a scaled copy
/// shows the strokes of the full picture where it has them.
template <typename T>
void DrawStrokes(const RenderContext<T>& context, const Settings& settings, Image<T>& output, const Rect& rw,
                 AbortTester& abortTester, ProgressUpdateSink& sink)
{
    const Rect& ob = context.scaledSelectionRect;
    const Rect& full = context.selectionRect;
    const Image<T>* source = context.source.get();
    const bool useSourceTransparency = context.layerTransparencyIsMask;
    const double scale = TaskPixelScale(context);

    // Each cell starts from the same seed and goes through the complete layout, which is what
    // makes a stroke that crosses a cell border look the same on both sides.
    RandomGenerator random(settings.seed);

    const double b = MultiModeValueToPixels(context.referenceRect, static_cast<float>(scale),
                                            AdaptiveScaleFactor(kBrushSize), settings.brushSize);
    const int32_t w = StampEdge(b);
    // The edge at full resolution drives the spacing and jitter, while w is only the size at which
    // the stamp is drawn. Using w for the layout would change the number of strokes, and with it
    // the random sequence, in a scaled copy.
    const int32_t fullW = StampEdge(
        MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kBrushSize), settings.brushSize));
    // From a stroke's corner on the full picture's grid to its stamp's corner
    // in output pixels, through the stamp's centre.
    const double fullHalf = (fullW - 1) * 0.5;
    const double half = (w - 1) * 0.5;
    const auto place = [&](int64_t fullCorner, int32_t fullOrigin, int32_t origin) {
        // For a corner at 100, both origins 0, full edge 112, scale 2 and w 56, the centre 155.5
        // maps to 77.75 and the stamp's corner to floor(77.75 - 27.5 + 0.5) = 50. At scale 1 the
        // offset from the origin is unchanged.
        return origin + FloorToInt64((static_cast<double>(fullCorner - fullOrigin) + fullHalf) / scale - half + 0.5);
    };
    const Rect stampBounds(0, 0, w, w);
    const DoublePoint stampCentre((w - 1) * 0.5, (w - 1) * 0.5);

    // stampPattern keeps the unlit grain for the whole run, while stampResult is overwritten by
    // each stroke.
    Image<T> stampPattern(output.format, stampBounds);
    Image<T> stampResult(output.format, stampBounds);
    {
        ProgressRange stampRange(&sink, 0.0, 0.1);
        BrushedMetalRenderStageTask<T>::DrawCircularGrain(context, settings, source, stampPattern, stampCentre,
                                                          stampRange);
    }

    // No alpha is carried while blending; the closing loop sets it.
    const PixelFormat workFormat(output.format.colorModel, output.format.colorChannels, false);
    Image<T> work(workFormat, rw);
    // The plain metal colour shows wherever no stroke covers it.
    work.FillRectWithPixel(ColorToPixel<T>(settings.color, workFormat), rw);

    // e is the distance between rows and f that between columns. Density 80 with a full edge of
    // 112 gives e = 0.58 * 112 = 64.96 and f = 19.49. With the density kept to 0..100 the factor
    // stays within 0.5..0.9, so neither divisor below can reach 0.
    const double e = (0.9 - 0.4 * settings.brushDensity / 100.0) * fullW;
    const double f = 0.3 * e;
    // Columns run from the right edge leftwards, and the extra ones carry the layout about five
    // spacings past the left edge, where stamps still reach into the picture.
    const int64_t columns = static_cast<int64_t>(std::ceil(full.Width() / f)) + 6;
    const int64_t rows = static_cast<int64_t>(std::ceil(full.Height() / e)) + 1;
    // Variation 55 gives v = 0.275; with the spacings of 64.96 and 19.49 the jitter limits become
    // jx = 3 and jy = 11.
    const double v = settings.brushVariation / 200.0;
    const int32_t jx = FloorToInt(0.5 * f * v + 0.5);
    const int32_t jy = FloorToInt(0.6 * e * v + 0.5);
    const double sharpnessWidth = (1.0 - settings.highlightSharpness / 100.0) * 89.0 + 1.0;

    const int32_t channels = workFormat.colorChannels;
    const int32_t stampFirst = stampResult.format.FirstColorIndex();
    const double inner = 0.25 * w;
    const double outer = 0.475 * w;
    // Must equal outer - inner, or the fade would not end at 0. For w = 112 the stroke is solid up
    // to 28 pixels from its centre and gone beyond 53.2, short of the stamp's edge at 55.5.
    const double ramp = 0.225 * w;

    // The order is part of the picture: later strokes cover earlier ones, so all cells must go
    // through columns and rows alike.
    for (int64_t column = 0; column < columns; ++column) {
        sink.SetProgress(0.1 + 0.9 * static_cast<double>(column) / static_cast<double>(columns));
        abortTester.ThrowIfAborted();
        const int64_t x = static_cast<int64_t>(full.right) - FloorToInt64(column * f + 0.5);
        for (int64_t i = 0; i < rows; ++i) {
            // Row 0 starts above the top edge, and odd columns sit half a row lower. With e =
            // 64.96, the first stroke of an even column is 65 pixels above the top and that of an
            // odd column 32.
            const int64_t y = FloorToInt64((i - 1 + 0.5 * static_cast<double>(column % 2)) * e + 0.5) + full.top;
            // Whether a number is drawn here depends only on jx and jy, which are fixed for the
            // render, so the sequence does not vary from cell to cell.
            const int32_t dx = jx > 1 ? random.NextIntInRange(0, jx - 1) : 0;
            const int32_t dy = jy > 1 ? random.NextIntInRange(0, jy - 1) : 0;
            random.NextDoubleInRange(1.0 - v, 1.0 + v); // drawn for the layout's sake, not used
            const int64_t px = place(x + dx, full.left, ob.left);
            const int64_t py = place(y + dy, full.top, ob.top);
            const Rect stroke = ClippedSquare(px, py, w, rw);
            const double d1 = random.NextDoubleInRange(-1.0, 1.0);
            const double d2 = random.NextDoubleInRange(-5.0, 5.0);
            const double d3 = random.NextDoubleInRange(-0.7, 0.7);
            const int32_t mirror = random.NextIntInRange(0, 4);
            // Skipping has to wait until all of the stroke's numbers are drawn; leaving earlier
            // would shift the sequence for the strokes that follow, and cells would disagree.
            if (stroke.IsEmpty())
                continue;

            // Only the part of the stamp that lands in the cell is needed.
            const Rect limit(static_cast<int32_t>(stroke.left - px), static_cast<int32_t>(stroke.top - py),
                             static_cast<int32_t>(stroke.right - px), static_cast<int32_t>(stroke.bottom - py));
            // Each stroke gets a highlight of its own: at v = 0.275 the direction moves by up to
            // 2.75 degrees, the width by about 1.4 and the floor by about 0.19. Only the part
            // within limit is refreshed; the remaining pixels of stampResult may be left from
            // earlier strokes, and the blend below does not read them.
            BrushedMetalRenderStageTask<T>::ApplyHighlight(stampPattern, source, stampResult, stampCentre,
                                                           settings.style, true, settings.direction + d1 * 10.0 * v,
                                                           sharpnessWidth + d2 * v, 0.4 + d3 * v, mirror,
                                                           useSourceTransparency, abortTester, nullptr, &limit);

            for (int32_t yy = stroke.top; yy < stroke.bottom; ++yy) {
                const int32_t sy = static_cast<int32_t>(yy - py);
                const double ddy = sy - stampCentre.y;
                T* wp = work.PixelAddress(stroke.left, yy);
                for (int32_t xx = stroke.left; xx < stroke.right; ++xx, wp += work.pixelStep) {
                    const int32_t sx = static_cast<int32_t>(xx - px);
                    const double ddx = sx - stampCentre.x;
                    const double delta = std::sqrt(ddx * ddx + ddy * ddy);
                    double opacity;
                    if (delta < inner) {
                        opacity = 1.0;
                    } else if (delta > outer) {
                        opacity = 0.0;
                    } else {
                        // A smooth step from 1 to 0 without a visible ring at either end: for w =
                        // 112, a pixel 40.6 from the centre has t = 0.5 and opacity 0.5.
                        const double t = (delta - inner) / ramp;
                        opacity = 1.0 - t * t * (3.0 - 2.0 * t);
                    }
                    // The stamp's colours start at its first colour index, while those of the work
                    // image, which has no alpha, are addressed from 0.
                    const T* sp = stampResult.PixelAddress(sx, sy) + stampFirst;
                    for (int32_t c = 0; c < channels; ++c) {
                        const double difference = static_cast<double>(sp[c]) - static_cast<double>(wp[c]);
                        // The cast truncates towards zero, so the sample moves towards the stamp
                        // and never past it, and stays within the range of T. A difference of 3 at
                        // opacity 0.3 changes nothing.
                        wp[c] = static_cast<T>(wp[c] + static_cast<int32_t>(difference * opacity));
                    }
                }
            }
        }
    }

    // The work image goes to the output once, after the last column: the
    // columns only add strokes to it, and a cancelled render drops the chunk.
    const int32_t outFirst = output.format.FirstColorIndex();
    const int32_t outAlpha = output.format.hasAlpha ? output.format.AlphaIndex() : -1;
    // All three conditions are needed; otherwise the stroke area becomes fully opaque.
    const bool alphaFromSource = useSourceTransparency && source && source->format.hasAlpha;
    const int32_t sourceAlpha = source ? source->format.AlphaIndex() : 0;
    const Rect sourceBounds = source ? source->Bounds() : Rect();
    for (int32_t y = rw.top; y < rw.bottom; ++y) {
        const T* wp = work.PixelAddress(rw.left, y);
        T* op = output.PixelAddress(rw.left, y);
        for (int32_t x = rw.left; x < rw.right; ++x, wp += work.pixelStep, op += output.pixelStep) {
            for (int32_t c = 0; c < channels; ++c)
                op[outFirst + c] = wp[c];
            if (outAlpha >= 0) {
                T value = static_cast<T>(SampleTraits<T>::kMax);
                if (alphaFromSource && sourceBounds.ContainsPoint(x, y))
                    value = source->PixelAddress(x, y)[sourceAlpha];
                op[outAlpha] = value;
            }
        }
    }
}

} // namespace

template <typename T>
void BrushedMetalRenderStageTask<T>::DrawLinearGrain(const RenderContext<T>& context, const Settings& settings,
                                                     const Image<T>* source, Image<T>& pattern,
                                                     ProgressUpdateSink& sink)
{
    (void)source;
    const double g = GrainLength(context, settings);
    const IntPoint period(context.selectionRect.Width(), context.selectionRect.Height());
    // Noise cells are g long and 1.5 wide, which stretches the noise into thin strokes along the
    // direction. The amplitude grows with the contrast: 60 gives 0.09, 100 gives 0.15.
    const NoiseField<double> field(DoublePoint(g, 1.5), settings.grainContrast * 0.0015, settings.seed,
                                   TaskPixelScale(context), false, period, true);
    const int32_t periods[2] = {field.periodX, field.periodY};
    const double theta = settings.direction * kDegreesToRadians;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    // Turning about the centre of the selection rather than of the cell lets the strokes run on
    // across cell borders.
    const DoublePoint c = CentreOf(context.scaledSelectionRect);
    FillGrain(pattern, settings.color, TaskAbortTester(context), sink, [&](int32_t x, int32_t y) {
        const double dx = x - c.x;
        const double dy = y - c.y;
        // The centre is added back after the turn, so at 0 degrees u and v are simply x and y.
        const double u = cosT * dx - sinT * dy + c.x;
        const double v = sinT * dx + cosT * dy + c.y;
        const double n = field.LatticeNoise(DoublePoint(u / field.cellWidth, v / field.cellHeight), periods);
        return ClampToAmplitude(n, field.amplitude);
    });
}

template <typename T>
void BrushedMetalRenderStageTask<T>::DrawCircularGrain(const RenderContext<T>& context, const Settings& settings,
                                                       const Image<T>* source, Image<T>& pattern,
                                                       const DoublePoint& centre, ProgressUpdateSink& sink)
{
    (void)source;
    const double g = GrainLength(context, settings);
    // h turns an angle into a distance on the noise lattice. As phi * h does not depend on the
    // radius, strokes span a constant angle and grow longer away from the centre.
    const double h = settings.style == kStyleHandBrushed ? 25.0 : 50.0;
    // The length of a full turn, 2 * pi * h, rounded to a whole period so that the noise closes on
    // itself: 314 for h = 50 and 157 for h = 25.
    const int32_t angularPeriod = static_cast<int32_t>(std::floor(2.0 * h * 3.141592654 + 0.5));
    // The cell axes are swapped compared with the linear grain: 1.5 along the radius and g around
    // the centre, which gives thin rings.
    const PolarNoiseField field(DoublePoint(1.5, g), settings.grainContrast * 0.0015, settings.seed,
                                TaskPixelScale(context), true, IntPoint(100000, angularPeriod), true);
    const int32_t periods[2] = {field.periodX, field.periodY};
    FillGrain(pattern, settings.color, TaskAbortTester(context), sink, [&](int32_t x, int32_t y) {
        const double dx = x - centre.x;
        const double dy = y - centre.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        double phi = std::atan2(dy, dx);
        // atan2 returns -pi..pi; moving the negative half up gives one continuous turn from 0 to 2
        // pi, whose ends meet where the period closes.
        if (phi < 0.0)
            phi += 6.283185307;
        const double n = field.LatticeNoise(DoublePoint(r / field.cellWidth, phi * h / field.cellHeight), periods);
        return ClampToAmplitude(n, field.amplitude);
    });
}

template <typename T>
void BrushedMetalRenderStageTask<T>::ApplyHighlight(const Image<T>& pattern, const Image<T>* source,
                                                    Image<T>& destination, const DoublePoint& centre, int32_t style,
                                                    bool apply, double direction, double width, double floor,
                                                    int32_t mirror, bool useSourceTransparency,
                                                    AbortTester& abortTester, ProgressUpdateSink* sink,
                                                    const Rect* limit)
{
    // A stroke passes the visible part of its stamp as limit, which saves lighting pixels that
    // would be clipped anyway.
    const Rect walk = limit ? Rect::Intersection(pattern.Bounds(), *limit) : pattern.Bounds();
    if (walk.IsEmpty())
        return;
    const double theta = direction * kDegreesToRadians;
    HighlightGeometry g;
    g.centre = centre;
    g.sinT = std::sin(theta);
    g.cosT = std::cos(theta);
    // The lower bound keeps the divisors in HighlightFactor positive even when sharpness or jitter
    // pushes the width to 0 or below.
    g.width = std::max(5.0, width);
    // A width of 5 gives 6.4 degrees, 27.7 gives 26.4, and from 100 upwards it stays at 90.
    g.lobeWidth = std::min(1.0, g.width / 100.0) * 88.0 + 2.0;
    g.floor = floor;
    g.mirror = mirror;
    // Hand-brushed stamps need no alpha, because DrawStrokes blends only their colours and writes
    // the output's alpha itself.
    g.writeAlpha = style != kStyleHandBrushed && destination.format.hasAlpha;
    g.alphaFromSource = useSourceTransparency;

    // Stays None for an unknown style code, so such strokes show plain grain.
    HighlightKind kind = HighlightKind::None;
    if (apply && style == kStyleLinear)
        kind = HighlightKind::Band;
    else if (apply && (style == kStyleCircular || style == kStyleHandBrushed))
        kind = HighlightKind::Lobes;
    switch (kind) {
    case HighlightKind::Band:
        HighlightColumns<T, HighlightKind::Band>(pattern, source, destination, walk, g, abortTester, sink);
        break;
    case HighlightKind::Lobes:
        HighlightColumns<T, HighlightKind::Lobes>(pattern, source, destination, walk, g, abortTester, sink);
        break;
    case HighlightKind::None:
        HighlightColumns<T, HighlightKind::None>(pattern, source, destination, walk, g, abortTester, sink);
        break;
    }
}

template <typename T>
void BrushedMetalRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abortTester = this->Abort();
    abortTester.ThrowIfAborted();
    ProgressUpdateSink& sink = this->Progress();
    Image<T>& output = this->Cell();
    const Rect& ob = context.scaledSelectionRect;
    // The cell may reach beyond the selection; only the common part is drawn.
    const Rect rw = Rect::Intersection(ob, output.Bounds());
    const DoublePoint centre = CentreOf(ob);
    const Image<T>* source = context.source.get();
    const bool useSourceTransparency = context.layerTransparencyIsMask;
    // These halves serve the grain and highlight steps; DrawStrokes divides the whole sink itself.
    ProgressRange grainRange(&sink, 0.0, 0.5);
    ProgressRange highlightRange(&sink, 0.5, 1.0);

    if (!rw.IsEmpty()) {
        if (settings.style == kStyleLinear || settings.style == kStyleCircular) {
            // The pattern uses the output's coordinates, so ApplyHighlight can address both images
            // with the same x and y.
            Image<T> pattern(output.format, rw);
            double width;
            if (settings.style == kStyleLinear) {
                DrawLinearGrain(context, settings, source, pattern, grainRange);
                // The band scales with the selection: sharpness 70 gives 0.935 of its width, 100
                // gives 0.05 and 0 gives 3 times the width.
                width = ((1.0 - settings.highlightSharpness / 100.0) * 2.95 + 0.05) * ob.Width();
            } else {
                DrawCircularGrain(context, settings, source, pattern, centre, grainRange);
                // On this path the width sets the lobes' opening and does not depend on the
                // selection's size: sharpness 70 gives 27.7, 100 gives 1, which ApplyHighlight
                // raises to 5.
                width = 1.0 + (1.0 - settings.highlightSharpness / 100.0) * 89.0;
            }
            ApplyHighlight(pattern, source, output, centre, settings.style, true, settings.direction, width, 0.4, 0,
                           useSourceTransparency, abortTester, &highlightRange);
        } else {
            DrawStrokes(context, settings, output, rw, abortTester, sink);
        }
    }
    // Runs even when the cell misses the selection and nothing was drawn.
    MergeCellWithSource(context, output);
}

// Render and its helpers are defined in this source, so a further sample type must be instantiated
// here.
template class BrushedMetalRenderStageTask<unsigned char>;
template class BrushedMetalRenderStageTask<unsigned short>;

} // namespace didora::brushedmetal
