/*
 * Renders a cell by making one 16-bit light image per render, resampling it at many scales and
 * offsets into a coloured layer, and laying that layer over a copy of the source. Render drives
 * this: MakeLight draws, streaks and blurs the light and then records the nonzero runs of its
 * rows, and ProjectSlices turns gradient and geometry into a slice table. Project then picks a
 * kernel by pixel format and maps layer pixels back into the light. The runs have to be found
 * after the last change to the light, because the integer kernel samples only near them.
 */
#include "effects/Backlight/BacklightRenderStageTask.h"

#include "effects/Backlight/BacklightDistanceTransform.h"
#include "effects/Backlight/BacklightSampling.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "engines/ColorGradientEvaluator.h"
#include "engines/DistanceTransformBands.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/NoiseField.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace didora::backlight {

namespace {

/// The contour level of the outline's distance transform: half the mask's range.
double MaskThreshold(const SingleChannelImage<unsigned char>&)
{
    // Lies between 127 and 128, so no 8-bit sample can fall exactly on the contour.
    return 127.5;
}
double MaskThreshold(const SingleChannelImage<unsigned short>&)
{
    return 16384.0;
}

/// A mask sample on the 16-bit scale (0..32768).
int32_t MaskTo16(unsigned char m)
{
    // Adding 128 before the division rounds to the nearest value: 255 gives exactly 32768, and 128
    // gives 16448.
    return (static_cast<int32_t>(m) * 32768 + 128) / 255;
}
int32_t MaskTo16(unsigned short m)
{
    // 16-bit samples already run from 0 to 32768, so they pass unchanged.
    return m;
}

/// A 16-bit layer sample in the layer's own depth.
inline unsigned char LayerSample(uint16_t v, unsigned char*)
{
    // Adding 16384, half of the divisor 32768, rounds to nearest: 32768 gives 255 and 16384 gives
    // 128. The pointer argument is not read; its type alone selects the overload.
    return static_cast<unsigned char>((v * 255 + 16384) >> 15);
}
inline unsigned short LayerSample(uint16_t v, unsigned short*)
{
    return v;
}

/// The slice index a pixel beyond the output bounds on one axis starts from:
/// floor(distance beyond the side x P / how far the last slice reaches past
/// that side) - 2, on the side the pixel lies; 0 elsewhere.
int32_t FirstSliceOnAxis(int32_t v, int32_t low, int32_t high, int32_t lastLow, int32_t lastHigh, double slices)
{
    int32_t first = 0;
    // The first test also keeps the divisor above zero. With low 0, lastLow -100, 100 slices and v
    // -50, the result is floor(50) - 2 = 48. Just past the side the result can be negative, so
    // callers clamp it to 0.
    if (lastLow < low && v < low)
        first = FloorToInt((static_cast<double>(low) - v) * slices / (static_cast<double>(low) - lastLow)) - 2;
    if (lastHigh > high && v > high)
        first = FloorToInt((static_cast<double>(v) - high) * slices / (static_cast<double>(lastHigh) - high)) - 2;
    return first;
}

/// One entry of the slice table: the colour (alpha = the gradient's opacity,
/// 0..32768) and, in 16.16 fixed point, the inverse scale and the centre.
struct Slice {
    // The scale is stored inverted because the kernels go from an output pixel back to a light
    // position, which then takes a multiplication and a shift instead of a division. 65536 stands
    // for 1.0, and a slice grown to twice the size holds 32768.
    Pixel<unsigned short> colour;
    int64_t inverseScale = 65536;
    int64_t centreX = 0;
    int64_t centreY = 0;
};

/// What the slice pass reads.
struct SliceProjection {
    // The reference members are not owned, so the light, runs, table and rectangles must outlive
    // the projection. The table must hold at least one slice, as the kernels read entry 0 before
    // their loops.
    const SingleChannelImage<unsigned short>& light;
    const LitRuns& lit;
    const std::vector<Slice>& table;
    const Rect& outputBounds; ///< R0
    const Rect& lastSlice;    ///< B
    double slices;            ///< P
    int64_t centreX;          ///< the centre of R0, 16.16
    int64_t centreY;
};

/// Fills every pixel of the layer: slice 0 weighted by the light at the
/// pixel, then each slice whose light reaches it, in order. `Continuous`
/// (100 slices or more) lets a pixel beyond R0 on both axes start at a later
/// slice.
template <typename T, bool Continuous>
void ProjectRows(const SliceProjection& p, Image<T>& layer, AbortTester& abort, ProgressUpdateSink* progress)
{
    const Rect& R0 = p.outputBounds;
    const Rect& B = p.lastSlice;
    const int32_t N = static_cast<int32_t>(p.table.size());
    const Rect r = layer.Bounds();
    const PixelFormat& format = p.table[0].colour.format;
    const int32_t samples = format.samplesPerPixel;
    Pixel<unsigned short> accumulator(format);
    Pixel<unsigned short> colour(format);
    // Both pointers are taken once for all rows, so the assignments to these pixels in the loops
    // must write into their existing samples and not replace the storage.
    unsigned short* accumulatorAlpha = accumulator.AlphaSample();
    unsigned short* colourAlpha = colour.AlphaSample();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        T* out = layer.PixelAddress(r.left, y);
        const int64_t py = static_cast<int64_t>(y) * 65536;
        const int32_t firstRow = Continuous ? FirstSliceOnAxis(y, R0.top, R0.bottom, B.top, B.bottom, p.slices) : 0;
        for (int32_t x = r.left; x < r.right; ++x, out += layer.pixelStep) {
            accumulator = p.table[0].colour;
            // The starting colour is weighted by the light straight at the pixel, without the
            // slice mapping. Both factors are at most 32768, so the product is at most 2^30 and
            // fits 32 bits; light 16384 with full alpha gives 16384.
            const uint32_t here = p.light.GetValue(IntPoint(x, y));
            *accumulatorAlpha =
                static_cast<unsigned short>(std::min<uint32_t>(32768, (here * *accumulatorAlpha) >> 15));
            // Taking the smaller of the two axis results means that a pixel beyond only one side
            // starts at slice 0: 48 across and 0 down gives 0, while 48 and 30 give 30. The outer
            // maximum removes negative results.
            int32_t first = 0;
            if (Continuous)
                first =
                    std::max(0, std::min(FirstSliceOnAxis(x, R0.left, R0.right, B.left, B.right, p.slices), firstRow));
            const int64_t px = static_cast<int64_t>(x) * 65536;
            for (int32_t j = first; j < N; ++j) {
                const Slice& slice = p.table[static_cast<size_t>(j)];
                // Undoes the slice's growth and drift to find where in the light this pixel comes
                // from. With both centres at 100 and an inverse scale of 32768, pixel 120 reads
                // the light at 110. The product needs 64 bits: an offset of 1000 pixels is already
                // about 4.3e12 before the shift.
                const int64_t sx = (((px - slice.centreX) * slice.inverseScale) >> 16) + p.centreX;
                const int64_t sy = (((py - slice.centreY) * slice.inverseScale) >> 16) + p.centreY;
                const uint32_t X = SampleBilinearFixed(p.light, sx, sy);
                if (X == 0)
                    continue;
                colour = slice.colour;
                *colourAlpha = static_cast<unsigned short>(std::min<uint32_t>(32768, (*colourAlpha * X) >> 15));
                // The accumulator is both the lower operand and the result, so each later slice
                // covers the earlier ones and the loop order matters.
                accumulator.CompositeOver(colour, accumulator);
            }
            for (int32_t c = 0; c < samples; ++c)
                out[c] = LayerSample(accumulator.data[c], out);
        }
        if (progress)
            progress->SetProgress(static_cast<double>(y - r.top + 1) / r.Height());
    }
}

/// ProjectRows for a layer of `Channels` colour samples and an alpha sample,
/// with the arithmetic of Pixel<unsigned short>::CompositeOver written out on
/// integers (the same operations, so the same values). A row of pixels is
/// done slice by slice: every pixel still takes its slices in order, and one
/// slice's samples for a row lie along two rows of the light image, which
/// are read in order instead of jumping between slices at every pixel.
template <typename T, bool Continuous, int Channels>
void ProjectRowsOnIntegers(const SliceProjection& p, Image<T>& layer, AbortTester& abort, ProgressUpdateSink* progress)
{
    const Rect& R0 = p.outputBounds;
    const Rect& B = p.lastSlice;
    const int32_t N = static_cast<int32_t>(p.table.size());
    const Rect r = layer.Bounds();
    const int32_t width = r.Width();
    const PixelFormat& format = p.table[0].colour.format;
    const int32_t alphaIndex = format.AlphaIndex();
    // The colour samples lie together, starting at 0 when alpha is last and at 1 when alpha comes
    // first.
    const int32_t colourIndex = format.alphaLast ? 0 : 1;
    const SingleChannelImage<unsigned short>& light = p.light;
    const Rect lb = light.Bounds();
    const uint32_t outside = light.outsideValue;

    // The slices' colours and alphas as plain integers.
    struct Entry {
        // Samples are widened to 32 bits and held inline, so the inner loop works on plain numbers
        // without going through Pixel objects.
        uint32_t colour[Channels];
        uint32_t alpha;
        int64_t inverseScale, centreX, centreY;
    };
    std::vector<Entry> table(static_cast<size_t>(N));
    for (int32_t j = 0; j < N; ++j) {
        const Slice& slice = p.table[static_cast<size_t>(j)];
        Entry& e = table[static_cast<size_t>(j)];
        for (int c = 0; c < Channels; ++c)
            e.colour[c] = slice.colour.data[colourIndex + c];
        e.alpha = slice.colour.data[alphaIndex];
        e.inverseScale = slice.inverseScale;
        e.centreX = slice.centreX;
        e.centreY = slice.centreY;
    }

    // One row's accumulators and the first slice of each of its pixels.
    std::vector<uint32_t> colour(static_cast<size_t>(width) * Channels);
    std::vector<uint32_t> alpha(static_cast<size_t>(width));
    // The start is kept per pixel because it depends on x as well as y, while the slice loop below
    // runs outside the pixel loop.
    std::vector<int32_t> first(static_cast<size_t>(width));
    std::vector<std::pair<int32_t, int32_t>> spans;
    // A null row stands for one above or below the light image, and such samples take the outside
    // value just like columns beyond its sides. The column is 64-bit because a mapped position can
    // lie far from the image.
    auto sampleAt = [&](int64_t x, const unsigned short* row) -> uint32_t {
        return (row && x >= lb.left && x < lb.right) ? row[x - lb.left] : outside;
    };
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        const int64_t py = static_cast<int64_t>(y) * 65536;
        const int32_t firstRow = Continuous ? FirstSliceOnAxis(y, R0.top, R0.bottom, B.top, B.bottom, p.slices) : 0;
        // Each pixel gets the same start as in ProjectRows: slice 0's colour, with its opacity
        // weighted by the light at the pixel.
        for (int32_t i = 0; i < width; ++i) {
            const int32_t x = r.left + i;
            for (int c = 0; c < Channels; ++c)
                colour[static_cast<size_t>(i) * Channels + c] = table[0].colour[c];
            const uint32_t here = light.GetValue(IntPoint(x, y));
            alpha[static_cast<size_t>(i)] = std::min<uint32_t>(32768, (here * table[0].alpha) >> 15);
            first[static_cast<size_t>(i)] =
                Continuous
                    ? std::max(0, std::min(FirstSliceOnAxis(x, R0.left, R0.right, B.left, B.right, p.slices), firstRow))
                    : 0;
        }
        for (int32_t j = 0; j < N; ++j) {
            const Entry& e = table[static_cast<size_t>(j)];
            const int64_t sy = (((py - e.centreY) * e.inverseScale) >> 16) + p.centreY;
            // The shift rounds down for negative positions too, which keeps the fraction in
            // 0..65535. A position of -0.25 is -16384, giving row -1 and a fraction of 49152, or
            // 0.75.
            const int64_t y0 = sy >> 16;
            const int64_t fy = sy - y0 * 65536;
            const unsigned short* top =
                (y0 >= lb.top && y0 < lb.bottom) ? light.SampleAddress(lb.left, static_cast<int32_t>(y0)) : nullptr;
            const unsigned short* bottom = (y0 + 1 >= lb.top && y0 + 1 < lb.bottom)
                                               ? light.SampleAddress(lb.left, static_cast<int32_t>(y0 + 1))
                                               : nullptr;
            // One missing row is not enough to skip the slice: at the top and bottom edges of the
            // light the other row still contributes.
            if (!top && !bottom && outside == 0)
                continue; // every sample of this slice's row is 0
            // Pixel i samples columns x0(i) and x0(i) + 1, x0 rising with i.
            // Only pixels whose columns meet a lit run of the two rows can get
            // light; every other sample is 0 and is skipped as such.
            auto columnOf = [&](int32_t i) {
                // This must stay the same arithmetic as sx and x0 below. If the two differed in
                // rounding, the search could leave out pixels that do reach light.
                const int64_t px = static_cast<int64_t>(r.left + i) * 65536;
                return ((((px - e.centreX) * e.inverseScale) >> 16) + p.centreX) >> 16;
            };
            // The binary search relies on columns never decreasing along the row, which needs an
            // inverse scale that is not negative. It returns width when no pixel reaches the
            // column, so the resulting span ends at the row's end or is empty.
            auto firstPixelFrom = [&](int64_t column) { // first i with x0(i) >= column
                int32_t lo = 0, hi = width;
                while (lo < hi) {
                    const int32_t mid = lo + (hi - lo) / 2;
                    if (columnOf(mid) >= column)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                return lo;
            };
            spans.clear();
            if (outside != 0) {
                // With a nonzero value outside the light, pixels away from the runs can receive
                // light too, so the whole row is visited.
                spans.emplace_back(0, width);
            } else {
                for (int64_t row : {y0, y0 + 1}) {
                    if (row < lb.top || row >= lb.bottom)
                        continue;
                    // The runs are indexed from their own top row, so they must have been found on
                    // this same light image.
                    const size_t k = static_cast<size_t>(row - p.lit.top);
                    for (int64_t q = p.lit.rowStart[k]; q < p.lit.rowStart[k + 1]; ++q) {
                        const auto& run = p.lit.runs[static_cast<size_t>(q)];
                        // A run of columns 10 to 12 touches pixels whose x0 is 9 to 12, since each
                        // also reads x0 + 1. The span therefore starts at the first pixel with x0
                        // of at least 9 and ends before the first with x0 of at least 13.
                        const int32_t from = firstPixelFrom(static_cast<int64_t>(run.first) - 1);
                        const int32_t to = firstPixelFrom(static_cast<int64_t>(run.second) + 1);
                        if (from < to)
                            spans.emplace_back(from, to);
                    }
                }
                // The two rows' spans come out one row after the other. The loop below moves only
                // forward, so unsorted spans such as 50..60 and then 10..20 would lose the second
                // one.
                std::sort(spans.begin(), spans.end());
            }
            int32_t done = 0; // pixels before it are done for this slice
            for (const auto& span : spans) {
                // Overlapping spans must not lay the same slice over a pixel twice. After span
                // 10..20, a span 15..30 starts at 20.
                for (int32_t i = std::max(span.first, done); i < span.second; ++i) {
                    if (j < first[static_cast<size_t>(i)])
                        continue;
                    const int64_t px = static_cast<int64_t>(r.left + i) * 65536;
                    const int64_t sx = (((px - e.centreX) * e.inverseScale) >> 16) + p.centreX;
                    // SampleBilinearFixed on the two rows.
                    const int64_t x0 = sx >> 16;
                    const int64_t fx = sx - x0 * 65536;
                    const uint32_t q00 = sampleAt(x0, top);
                    const uint32_t q01 = sampleAt(x0, bottom);
                    const uint32_t q10 = sampleAt(x0 + 1, top);
                    const uint32_t q11 = sampleAt(x0 + 1, bottom);
                    uint32_t X;
                    // Equal corners skip the weights because those are rounded down and may add up
                    // to less than 65536. With both fractions at 1 they sum to 65534, and a
                    // uniform 32768 would come out as 32767.
                    if (q00 == q01 && q00 == q10 && q00 == q11) {
                        X = q00;
                    } else {
                        const uint32_t w00 = static_cast<uint32_t>(((65536 - fx) * (65536 - fy)) >> 16);
                        const uint32_t w10 = static_cast<uint32_t>((fx * (65536 - fy)) >> 16);
                        const uint32_t w01 = static_cast<uint32_t>(((65536 - fx) * fy) >> 16);
                        const uint32_t w11 = static_cast<uint32_t>((fx * fy) >> 16);
                        // The weights add up to at most 65536, so even four samples of 65535 keep
                        // the sum within 32 unsigned bits.
                        X = static_cast<uint16_t>((q00 * w00 + q10 * w10 + q01 * w01 + q11 * w11) >> 16);
                    }
                    // Zero still occurs inside a span, for example when only column x0 + 1 is lit
                    // and the fraction across is 0.
                    if (X == 0)
                        continue;
                    const uint32_t topAlpha = std::min<uint32_t>(32768, (e.alpha * X) >> 15);
                    uint32_t& a = alpha[static_cast<size_t>(i)];
                    // What remains of the lower alpha after the slice covers it. Lower alpha 16384
                    // under a slice alpha of 16384 leaves 8192 and a sum of 24576, so the new
                    // colour is one third old and two thirds slice. With both alphas at most 32768
                    // the sum cannot pass 32768.
                    const uint32_t weight = static_cast<uint32_t>(static_cast<int64_t>(a) * (32768 - topAlpha) / 32768);
                    const uint32_t sum = topAlpha + weight;
                    // The sum is 0 when the pixel is still transparent and the slice's alpha
                    // rounded down to 0. The test avoids dividing by zero and leaves the colour as
                    // it was.
                    if (sum != 0) {
                        uint32_t* cc = colour.data() + static_cast<size_t>(i) * Channels;
                        for (int c = 0; c < Channels; ++c)
                            cc[c] = static_cast<uint32_t>(
                                (static_cast<int64_t>(weight) * cc[c] + static_cast<int64_t>(e.colour[c]) * topAlpha) /
                                sum);
                    }
                    a = sum;
                }
                // The maximum matters when a span lies inside an earlier one: its end must not
                // move the mark back.
                done = std::max(done, span.second);
            }
        }
        T* out = layer.PixelAddress(r.left, y);
        for (int32_t i = 0; i < width; ++i, out += layer.pixelStep) {
            for (int c = 0; c < Channels; ++c)
                out[colourIndex + c] =
                    LayerSample(static_cast<uint16_t>(colour[static_cast<size_t>(i) * Channels + c]), out);
            out[alphaIndex] = LayerSample(static_cast<uint16_t>(alpha[static_cast<size_t>(i)]), out);
        }
        if (progress)
            progress->SetProgress(static_cast<double>(y - r.top + 1) / r.Height());
    }
}

/// The projection kernel for the layer's format and the kind of projection.
template <typename T, bool Continuous>
void Project(const SliceProjection& p, Image<T>& layer, AbortTester& abort, ProgressUpdateSink* progress)
{
    const PixelFormat& format = p.table[0].colour.format;
    // The integer kernel writes only colour samples and one alpha, so it is used only when the
    // pixel holds nothing else. Other layouts and channel counts go to the general kernel.
    if (format.hasAlpha && format.samplesPerPixel == format.colorChannels + 1) {
        switch (format.colorChannels) {
        case 1:
            ProjectRowsOnIntegers<T, Continuous, 1>(p, layer, abort, progress);
            return;
        case 3:
            ProjectRowsOnIntegers<T, Continuous, 3>(p, layer, abort, progress);
            return;
        case 4:
            ProjectRowsOnIntegers<T, Continuous, 4>(p, layer, abort, progress);
            return;
        default:
            break;
        }
    }
    ProjectRows<T, Continuous>(p, layer, abort, progress);
}

} // namespace

// Scans rows in parallel, each into its own list so that the threads share no output, then joins
// the lists in row order. The result is therefore the same for any number of threads.
void LitRuns::Find(const SingleChannelImage<unsigned short>& light, int threads)
{
    const Rect b = light.Bounds();
    top = b.top;
    const int32_t height = b.Height();
    std::vector<std::vector<std::pair<int32_t, int32_t>>> perRow(static_cast<size_t>(std::max(0, height)));
    // Up to four bands per thread let quick bands balance slow ones, and the minimum of one keeps
    // the divisor valid when there are no rows.
    const int bands = std::max(1, std::min(threads * 4, height));
    ParallelFor(bands, threads, [&](int band) {
        // Each band ends where the next begins, so no row is missed or done twice: 10 rows in 4
        // bands split at 0, 2, 5, 7 and 10. The 64-bit product cannot overflow.
        const int32_t y0 = b.top + static_cast<int32_t>(static_cast<int64_t>(height) * band / bands);
        const int32_t y1 = b.top + static_cast<int32_t>(static_cast<int64_t>(height) * (band + 1) / bands);
        for (int32_t y = y0; y < y1; ++y) {
            const unsigned short* row = light.SampleAddress(b.left, y);
            auto& out = perRow[static_cast<size_t>(y - b.top)];
            for (int32_t i = 0; i < b.Width();) {
                if (row[i] == 0) {
                    ++i;
                    continue;
                }
                const int32_t start = i;
                while (i < b.Width() && row[i] != 0)
                    ++i;
                // The end is stored inclusive. With the left edge at 10, samples 0, 5, 7, 0, 3
                // give the runs 11..12 and 14..14.
                out.emplace_back(b.left + start, b.left + i - 1);
            }
        }
    });
    // One entry more than there are rows gives the last row an end as well. Rows with 2, 0 and 1
    // runs produce 0, 2, 2, 3, so an empty row has equal start and end.
    rowStart.assign(static_cast<size_t>(height) + 1, 0);
    runs.clear();
    for (int32_t k = 0; k < height; ++k) {
        rowStart[static_cast<size_t>(k)] = static_cast<int64_t>(runs.size());
        runs.insert(runs.end(), perRow[static_cast<size_t>(k)].begin(), perRow[static_cast<size_t>(k)].end());
    }
    rowStart[static_cast<size_t>(height)] = static_cast<int64_t>(runs.size());
}

/// The light of one render (steps 1 and 2 at the top of the header), on up
/// to `threads` threads.
template <typename T>
std::shared_ptr<const PreparedLight> MakeLight(const Settings& settings, const RenderContext<T>& context,
                                               double pixelScale, AbortTester& abort, ProgressUpdateSink* sink,
                                               int threads)
{
    const Rect& R0 = context.scaledSelectionRect;
    const auto mask = SelectionMaskForDepth(context.scaledMask, context.scaledFilterRect, &abort);
    ProgressRange lightProgress(sink, 0.0, 0.1);
    ProgressRange blurProgress(sink, 0.1, 0.2);
    const BacklightGeometry geometry(settings, context.referenceRect, pixelScale, R0);
    auto prepared = std::make_shared<PreparedLight>(geometry, geometry.A);
    // The steps below change this image in place, and it is handed out as const only when
    // finished.
    SingleChannelImage<unsigned short>& light = prepared->light;

    // Per-slice opacity.
    const bool outline = settings.mode == kModeOutline;
    const int32_t opacity = settings.opacity;
    double J = outline ? opacity / 200.0 : opacity / 400.0;
    const int32_t sliceCount = settings.slices;
    double P;
    // From 100 slices on, the setting only selects this mode: the working count comes from the
    // geometry. With reach 210 and geometry.d 8 it is 210 / 6 / 3.5 = 10, whatever the exact
    // setting.
    if (sliceCount >= 100) {
        P = static_cast<double>(geometry.reach) / (0.75 * geometry.d) / 3.5;
        J = 3.5 * J;
    } else {
        P = sliceCount;
        // Spreading the opacity over the slices makes each one fainter as their number grows. In
        // outline mode, opacity 100, reach 10 and 20 slices give 0.5 * 10 / 20 = 0.25, so Q is 0.5
        // and S is 16384.
        J = J * static_cast<double>(geometry.reach) / P;
    }
    prepared->slices = P;
    // Q can reach 2. The outline receives it as it is, while the fill's factor S stops at 32768.
    const double Q = 2.0 * Clamp01(J);
    const int32_t S = std::min(32768, static_cast<int32_t>(Clamp01(Q) * 32768.0));

    // Bands of rows of the light image for the loops that go pixel by pixel.
    const Rect lightRect = light.Bounds();
    const int bands = std::max(1, std::min(threads * 4, lightRect.Height()));
    // The band count comes from the light image's height, so a lower rectangle may leave some
    // bands without rows, which the loops simply pass over.
    auto rowsOf = [&](int band, const Rect& r) {
        return std::make_pair(r.top + static_cast<int32_t>(static_cast<int64_t>(r.Height()) * band / bands),
                              r.top + static_cast<int32_t>(static_cast<int64_t>(r.Height()) * (band + 1) / bands));
    };

    // The light source.
    FillAskingAbort<unsigned short>(light, 0, abort);
    // The projection depends on this zero: it lets the integer kernel skip slice rows that miss
    // the image and visit only pixels near lit runs.
    light.outsideValue = 0;
    if (outline) {
        OutlineBand band{&light, geometry.d, static_cast<float>(Q), 1.0};
        ComputeDistanceTransform(*mask, 10.0, light.Bounds(), MaskThreshold(*mask), abort, &lightProgress, threads,
                                 band);
    } else {
        // Limits the copy to where both images have samples; light beyond the mask keeps the zero
        // from the fill above.
        const Rect r = Rect::Intersection(mask->Bounds(), light.Bounds());
        ParallelFor(bands, threads, [&](int band) {
            const auto rows = rowsOf(band, r);
            for (int32_t y = rows.first; y < rows.second; ++y) {
                const T* m = mask->SampleAddress(r.left, y);
                unsigned short* l = light.SampleAddress(r.left, y);
                for (int32_t i = 0; i < r.Width(); ++i)
                    l[i] = static_cast<unsigned short>((MaskTo16(m[i]) * S) >> 15);
            }
        });
        lightProgress.SetProgress(1.0);
    }

    // Streaks: negative noise darkens the light, positive noise leaves it.
    const int32_t streaks = settings.streaks;
    const double amplitude = streaks / 50.0;
    const float streakSize = MultiModeValueToPixels(context.referenceRect, static_cast<float>(pixelScale),
                                                    AdaptiveScaleFactor(kStreakSize), settings.streakSize);
    const NoiseField<double> noise(DoublePoint(streakSize, streakSize), amplitude, settings.seed, pixelScale, false,
                                   IntPoint(context.selectionRect.Width(), context.selectionRect.Height()), true);
    if (amplitude > 0.0) {
        ParallelFor(bands, threads, [&](int band) {
            const auto rows = rowsOf(band, lightRect);
            for (int32_t y = rows.first; y < rows.second; ++y) {
                abort.ThrowIfAborted();
                unsigned short* l = light.SampleAddress(lightRect.left, y);
                for (int32_t x = lightRect.left; x < lightRect.right; ++x, ++l) {
                    // Noise of -0.25 gives a factor of 0.75, or 24576, which turns light 16384
                    // into 12288. Noise of 0 or more is clamped to a factor of 1.
                    const double n = Clamp01(noise.ValueAtPixel(IntPoint(x, y)) + 1.0);
                    *l = static_cast<unsigned short>(
                        std::min<int32_t>(32768, (*l * static_cast<int32_t>(n * 32768.0)) >> 15));
                }
            }
        });
    }

    // Blur (zeros beyond the light image).
    if (geometry.f > 0.1) {
        KWResult result;
        // The blur is skipped up to 0.1, and values between 0.1 and 0.5 are raised to 0.5.
        GaussianBlurIIR(result, light, std::max(geometry.f, 0.5), &abort, false, &blurProgress, 0.0, 1.0, threads);
        // Turns a failed blur into an exception, so an unfinished light image is not returned to
        // the cells.
        ThrowOnRenderStatus(result);
    }
    // Has to follow the blur, which spreads light into pixels that were 0; runs found earlier
    // would make the projection leave those out.
    prepared->lit.Find(light, threads);
    return prepared;
}

// Obtains the shared light, projects it into a layer of its own, fills the cell from the source
// and composites the layer. The copy must come before the compositing, which reads the cell as its
// lower operand.
template <typename T>
void BacklightRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>* context = &this->Context();
    Image<T>& cell = this->Cell();
    if (cell.Bounds().IsEmpty())
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink* sink = this->progressSink.get();
    const double pixelScale = this->PixelScale();
    const Rect& R0 = context->scaledSelectionRect;

    const std::shared_ptr<const PreparedLight> prepared =
        this->Prepared().Get([&](const typename BacklightRenderStageTask::Preparation::ParallelFor&) {
            return MakeLight<T>(settings, *context, pixelScale, abort, sink, this->Prepared().Threads());
        });
    const BacklightGeometry& geometry = prepared->geometry;
    ProgressRange sliceProgress(sink, 0.2, 0.9);
    ProgressRange compositeProgress(sink, 0.9, 1.0);
    // Pixels of the cell outside this rectangle get no layer and stay as copied from the source.
    const Rect layerRect = Rect::Intersection(geometry.A.United(geometry.C), cell.Bounds());

    // The coloured layer: the source's format with an alpha sample.
    PixelFormat layerFormat = cell.format;
    // The layer needs alpha to carry its coverage even if the source has none, and the sample
    // count must be updated before the image is allocated from this format.
    layerFormat.hasAlpha = true;
    layerFormat.UpdateSamplesPerPixel();
    std::unique_ptr<Image<T>> layer;
    if (!layerRect.IsEmpty()) {
        layer.reset(new Image<T>(layerFormat, layerRect));
        // Handing over the runs stored with the light saves scanning the whole image again for
        // each cell.
        ProjectSlices(settings, prepared->light, prepared->slices, *layer, geometry, R0, &sliceProgress,
                      &prepared->lit);
    }

    // Every output pixel starts as the source pixel.
    if (context->source)
        cell.CopyRectFrom(*context->source, context->source->Bounds());

    // The layer over the cell.
    if (!layer)
        return;
    Pixel<T> top(layer->format);
    Pixel<T> bottom(cell.format);
    for (int32_t y = layerRect.top; y < layerRect.bottom; ++y) {
        abort.ThrowIfAborted();
        // The two pixels act as cursors: their data points straight into the images, so
        // compositing writes the cell in place, and each step moves both by their own pixel step.
        top.data = layer->PixelAddress(layerRect.left, y);
        bottom.data = cell.PixelAddress(layerRect.left, y);
        for (int32_t x = layerRect.left; x < layerRect.right; ++x) {
            bottom.CompositeOver(top, bottom);
            top.data += layer->pixelStep;
            bottom.data += cell.pixelStep;
        }
        compositeProgress.SetProgress(static_cast<double>(y - layerRect.top + 1) / layerRect.Height());
    }
}

template <typename T>
void BacklightRenderStageTask<T>::ProjectSlices(const Settings& settings,
                                                const SingleChannelImage<unsigned short>& light, double slices,
                                                Image<T>& layer, const BacklightGeometry& geometry,
                                                const Rect& outputBounds, ProgressUpdateSink* progress,
                                                const LitRuns* lit)
{
    const RenderContext<T>& context = *this->context;
    // Stands in when the context has no abort tester, so the kernels can poll without testing for
    // null.
    DummyAbortTester never;
    AbortTester& abort = context.abortTester ? *context.abortTester : never;
    abort.ThrowIfAborted();

    // Slice count, expansion and the centre of the output bounds.
    const int32_t N = std::max(2, CeilToInt(slices));
    const double k = geometry.u;
    const Rect& R0 = outputBounds;
    const Rect& B = geometry.B;
    // The right edge is exclusive, so the centre lies between the first and last pixel: 0..100
    // gives 49.5, which is 3244032 in 16.16.
    const double cx = (static_cast<double>(R0.right) - R0.left - 1.0) * 0.5 + R0.left;
    const double cy = (static_cast<double>(R0.bottom) - R0.top - 1.0) * 0.5 + R0.top;
    const int64_t Cx = static_cast<int64_t>(std::floor(65536.0 * cx + 0.5));
    const int64_t Cy = static_cast<int64_t>(std::floor(65536.0 * cy + 0.5));

    // The slice table.
    ColorGradientData data;
    data.FromString(settings.gradient);
    ColorGradient gradient;
    gradient.FromData(data);
    // The slice colours share the layer's format, which lets the kernels use the same sample
    // positions in both.
    PixelFormat colourFormat = layer.format;
    colourFormat.UpdateSamplesPerPixel();
    ColorGradientEvaluator evaluator(colourFormat);
    evaluator.SetGradient(gradient);
    std::vector<Slice> table(static_cast<size_t>(N));
    const double cosTheta = std::cos(geometry.theta);
    const double sinTheta = std::sin(geometry.theta);
    for (int32_t i = 0; i < N; ++i) {
        Slice& slice = table[static_cast<size_t>(i)];
        slice.colour = Pixel<unsigned short>(colourFormat);
        // Maps the index to 0..65536 along the gradient in whole numbers: with 5 slices, index 1
        // gives 16384 and the last gives exactly 65536.
        const int32_t location =
            static_cast<int32_t>((static_cast<int64_t>(i) << 32) / (static_cast<int64_t>(N - 1) << 16));
        evaluator.EvaluateToPixel16(location, slice.colour);
        const double t = i * (1.0 / (N - 1));
        // With k = 1, the middle slice at t = 0.5 has a scale of 1.5 and stores 43691. Slice 0
        // always stores 65536 and an undrifted centre, so it reads the light at the pixel itself.
        slice.inverseScale = static_cast<int64_t>(std::floor(65536.0 / (1.0 + k * t) + 0.5));
        slice.centreX = static_cast<int64_t>(std::floor((cosTheta * geometry.D * t + cx) * 65536.0 + 0.5));
        // The sine is negated because y grows downwards in the image.
        slice.centreY = static_cast<int64_t>(std::floor((-sinTheta * geometry.D * t + cy) * 65536.0 + 0.5));
    }

    // Every layer pixel, its kernel chosen by the projection's kind.
    LitRuns found;
    // The local runs are declared outside this block so that the pointer stays valid through the
    // projection.
    if (!lit) {
        found.Find(light, 1);
        lit = &found;
    }
    const SliceProjection projection{light, *lit, table, R0, B, slices, Cx, Cy};
    // Tests the setting and not the slices argument, since in the continuous mode that argument is
    // the derived count and can be far below 100.
    if (settings.slices >= 100)
        Project<T, true>(projection, layer, abort, progress);
    else
        Project<T, false>(projection, layer, abort, progress);
}

// These match the extern declarations in the header; the mask and layer conversions above have
// overloads for just these two sample types.
template class BacklightRenderStageTask<unsigned char>;
template class BacklightRenderStageTask<unsigned short>;

} // namespace didora::backlight
