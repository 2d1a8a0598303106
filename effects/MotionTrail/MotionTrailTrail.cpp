/*
 * Turns a selection into a trail of shrinking copies in two stages, preparation and drawing.
 * MakePreparedTrail builds a pyramid of blurred, premultiplied 16-bit levels, each at half the
 * resolution of the one before, and a list of samples along the path that say which two levels to
 * read, how to mix them and how strongly to draw. DrawBand then lays those samples into an
 * accumulator, each behind what is already there. Row set-up, fixed-point stepping and
 * opaque-block tracking sit between the two. Preparation has to finish first, since drawing reads
 * the prepared trail as constant data and writes only its own band.
 */
#include "effects/MotionTrail/MotionTrailTrail.h"

#include "effects/MotionTrail/MotionTrailRowKernel.h"
#include "effects/MotionTrail/MotionTrailSampler.h"
#include "effects/framework/RowBands.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace didora::motiontrail {

namespace {

/// Copies below this scale are smaller than a pixel of any selection the
/// program can hold; leaving them out keeps the fixed-point steps in range.
constexpr float kMinScale = 1.0f / 65536.0f;
/// The most levels: factor 2^17 is reached only by such tiny copies.
constexpr int32_t kMaxLevel = 17;
/// The largest trail level (pixels); a bigger selection gives -108.
constexpr int64_t kMaxLevelPixels = int64_t{1} << 28;
/// Rows of a level made by one piece of a parallel loop.
constexpr int32_t kRowsPerPiece = 32;

/// floor(v) of a float as a 64-bit integer; values beyond +-2^62 (never
/// reached by a kept sample) saturate.
int64_t FloorTo64(float v)
{
    const double f = std::floor(static_cast<double>(v));
    // Written as a negated comparison so that a NaN also leaves here instead of reaching the
    // integer cast, which would be undefined for it. The bounds lie just inside 2^62, so the cast
    // below is in range.
    if (!(f > -4.6e18))
        return -(int64_t{1} << 62);
    if (f > 4.6e18)
        return int64_t{1} << 62;
    return static_cast<int64_t>(f);
}

// Maps output pixels back into a level whose pixels are `factor` apart: dividing by the copy's
// scale undoes its shrinking, dividing by the factor enters the level's grid. The path's start
// point is the fixed point of the scaling. At scale 0.5, factor 1 gives k = 2 and a step of
// 131072, two level pixels per output pixel; factor 2 gives k = 1 and a step of 65536.
LevelTransform TransformFor(const MotionTrailPath& path, const FloatPoint& p, float inverseScale, int32_t factor,
                            const Rect& draw)
{
    LevelTransform t;
    const float f = static_cast<float>(factor);
    t.k = inverseScale / f;
    t.startX = path.start.x / f;
    t.startY = path.start.y / f;
    t.columnAtLeft = FloorTo64(((static_cast<float>(draw.left) - p.x) * t.k + t.startX) * 65536.0f + 0.5f);
    t.columnStep = FloorTo64(t.k * 65536.0f + 0.5f);
    return t;
}

PixelFormat LevelFormat(const PixelFormat& source)
{
    // A level pixel holds the colour samples and then the alpha, even when the source has no
    // alpha; SourceToLevel and the row loops rely on alpha being the last sample.
    return PixelFormat(source.colorModel, source.colorChannels, true, 0, 1);
}

void CheckLevelSize(const Rect& r)
{
    // The product is taken in 64 bits because it can pass 2^31. A level of 16384 x 16384 pixels is
    // exactly 2^28 and still passes.
    if (static_cast<int64_t>(r.Width()) * r.Height() > kMaxLevelPixels)
        throw std::bad_alloc();
}

// Clears whole rows, margin included, so that the blur finds transparent pixels around the
// selection and in places the copy loops leave out.
void ZeroRows(Image<unsigned short>& image, int32_t y0, int32_t y1)
{
    const Rect& r = image.Bounds();
    const size_t bytes = sizeof(unsigned short) * static_cast<size_t>(r.Width()) * image.format.samplesPerPixel;
    for (int32_t y = y0; y < y1; ++y)
        std::memset(image.PixelAddress(r.left, y), 0, bytes);
}

void Blur(Image<unsigned short>& level, AbortTester& abort, ProgressUpdateSink* progress, double from, double to,
          int threads)
{
    // The blur reports through a result object; turning a failure or abort into an exception here
    // keeps a half-blurred level from being used.
    KWResult result;
    GaussianBlurIIR(result, level, kTrailBlurRadius, &abort, false, progress, from, to, threads);
    ThrowOnRenderStatus(result);
}

/// Level 0 pixel (x, y) from the source, 8-bit: the alpha (255 without one)
/// times the mask unless the layer's transparency is the shape, on the
/// 16-bit scale by (a 32768 + 128) / 255; colours likewise, then premultiplied.
inline void SourceToLevel(const unsigned char* src, const PixelFormat& f, uint32_t maskValue, bool useMask,
                          unsigned short* out)
{
    uint32_t a = f.hasAlpha ? src[f.AlphaIndex()] : 255u;
    if (useMask)
        a = a * maskValue / 255u;
    // Alpha 255 gives 32768 exactly, and 128 gives (4194304 + 128) / 255 = 16448. The products
    // stay below 2^31, so 32 bits suffice.
    const uint32_t alpha = (a * 32768u + 128u) / 255u;
    const unsigned char* colour = src + f.FirstColorIndex();
    for (int32_t c = 0; c < f.colorChannels; ++c) {
        const uint32_t v = (colour[c] * 32768u + 128u) / 255u;
        // Premultiplied so that blurring and interpolation do not draw in the colour of
        // transparent pixels: a full colour under alpha 16448 is stored as 16448.
        out[c] = static_cast<unsigned short>((v * alpha) >> 15);
    }
    out[f.colorChannels] = static_cast<unsigned short>(alpha);
}

/// 16-bit: the alpha (32768 without one) times the mask / 32768 unless the
/// layer's transparency is the shape; colours (v a) >> 15.
inline void SourceToLevel(const unsigned short* src, const PixelFormat& f, uint32_t maskValue, bool useMask,
                          unsigned short* out)
{
    uint32_t a = f.hasAlpha ? src[f.AlphaIndex()] : 32768u;
    // With alpha and mask both at most 32768 the product is at most 2^30.
    if (useMask)
        a = a * maskValue / 32768u;
    const unsigned short* colour = src + f.FirstColorIndex();
    for (int32_t c = 0; c < f.colorChannels; ++c)
        out[c] = static_cast<unsigned short>((colour[c] * a) >> 15);
    out[f.colorChannels] = static_cast<unsigned short>(a);
}

template <typename T>
std::unique_ptr<Image<unsigned short>> MakeFirstLevel(const RenderContext<T>& context, AbortTester& abort,
                                                      ProgressUpdateSink& progress, int threads,
                                                      const TrailParallelFor& parallelFor)
{
    // The level covers the selection plus a margin that gives the blur room to spread. Only the
    // part of the selection inside the source is filled; the rest stays transparent. Source pixels
    // are read in place, so level 0 keeps the selection's coordinates.
    const Rect& selection = context.scaledSelectionRect;
    const Image<T>* source = context.source.get();
    const PixelFormat sourceFormat = source ? source->format : PixelFormat();
    const Rect area = selection.Inflated(kTrailSourceMargin);
    CheckLevelSize(area);
    std::unique_ptr<Image<unsigned short>> level(new Image<unsigned short>(LevelFormat(sourceFormat), area));
    const auto mask = SelectionMaskForDepth(context.scaledMask, selection);
    const bool useMask = !context.layerTransparencyIsMask;
    const Rect inside = source ? Rect::Intersection(selection, source->Bounds()) : Rect();
    const int32_t samples = level->format.samplesPerPixel;
    // Each piece writes only its own rows, so the pieces need no locking. A piece that lies wholly
    // in the margin clears its rows and its copy loop runs zero times.
    ForRowBands(parallelFor, area.top, area.bottom, kRowsPerPiece, [&](int32_t y0, int32_t y1) {
        abort.ThrowIfAborted();
        ZeroRows(*level, y0, y1);
        for (int32_t y = std::max(y0, inside.top); y < std::min(y1, inside.bottom); ++y) {
            for (int32_t x = inside.left; x < inside.right; ++x) {
                const uint32_t m = mask->GetValue(IntPoint(x, y));
                SourceToLevel(source->PixelAddress(x, y), sourceFormat, m, useMask, level->PixelAddress(x, y));
            }
        }
        (void)samples;
    });
    // Blurring starts after all rows are filled, since it mixes neighbouring rows. It takes the
    // first 0.8 of the progress; MakePreparedTrail reports the remainder.
    Blur(*level, abort, &progress, 0.0, 0.8, threads);
    return level;
}

/// The level of twice `from`'s factor: every second pixel of every second
/// row of `from` over DivideRoundUp(selection, 2F), 0 around it, blurred.
std::unique_ptr<Image<unsigned short>> MakeNextLevel(const Image<unsigned short>& from, const Rect& selection,
                                                     int32_t nextFactor, AbortTester& abort, int threads,
                                                     const TrailParallelFor& parallelFor)
{
    // The rectangle is divided from the full-size selection rather than halved from the previous
    // level, so rounding does not build up over the levels.
    Rect q = selection;
    q.DivideRoundUp(nextFactor);
    const Rect area = q.Inflated(kTrailSourceMargin);
    CheckLevelSize(area);
    std::unique_ptr<Image<unsigned short>> level(new Image<unsigned short>(from.format, area));
    const int32_t samples = level->format.samplesPerPixel;
    const Rect& fb = from.Bounds();
    ForRowBands(parallelFor, area.top, area.bottom, kRowsPerPiece, [&](int32_t y0, int32_t y1) {
        abort.ThrowIfAborted();
        ZeroRows(*level, y0, y1);
        for (int32_t y = std::max(y0, q.top); y < std::min(y1, q.bottom); ++y) {
            // Pixel (x, y) is pixel (2x, 2y) of the finer level in absolute coordinates, so level
            // n's pixel x stands for full-size column x 2^n, the grid TransformFor assumes. Taking
            // one pixel in four without averaging works because the finer level is already
            // blurred. Points outside it stay at the cleared 0.
            const int64_t sy = 2 * static_cast<int64_t>(y);
            if (sy < fb.top || sy >= fb.bottom)
                continue;
            for (int32_t x = q.left; x < q.right; ++x) {
                const int64_t sx = 2 * static_cast<int64_t>(x);
                if (sx < fb.left || sx >= fb.right)
                    continue;
                std::memcpy(level->PixelAddress(x, y),
                            from.PixelAddress(static_cast<int32_t>(sx), static_cast<int32_t>(sy)),
                            sizeof(unsigned short) * static_cast<size_t>(samples));
            }
        }
    });
    Blur(*level, abort, nullptr, 0.0, 0.0, threads);
    return level;
}

/// One level's row for a sample: the rows above and below and the fraction.
struct LevelRow {
    // Both pointers stand at the level's leftmost column, so columns are counted from there and
    // not from the image origin. On the last row the two are the same.
    const unsigned short* row0 = nullptr;
    const unsigned short* row1 = nullptr;
    uint32_t fy = 0;
    int64_t column = 0; ///< the fixed-point column at the row's first pixel, local
    int64_t step = 0;
    int64_t maxColumn = 0; ///< width x 65536 - 50
    int32_t width = 1;
};

inline LevelRow RowOf(const Image<unsigned short>& level, const LevelTransform& t, const TrailSample& s, int32_t y,
                      int32_t x0)
{
    const Rect& r = level.Bounds();
    // The row is derived from y itself, not stepped from the row above, so a row reads the same
    // pixels whichever band it is drawn in.
    const int64_t v = FloorTo64(((static_cast<float>(y) - s.position.y) * t.k + t.startY) * 65536.0f + 0.5f);
    const FixedAxis ay = FixedAxisOf(v, r.top, r.Height());
    LevelRow row;
    row.row0 = level.PixelAddress(r.left, r.top + ay.index);
    row.row1 = level.PixelAddress(r.left, r.top + ay.next);
    row.fy = ay.fraction;
    row.step = t.columnStep;
    // The column is an exact integer multiple of the step away from the sample's left edge. A row
    // drawn in several runs therefore reads the same columns as one drawn in one go, which the
    // skipping of opaque blocks and the split between vector and plain loops depend on.
    row.column =
        t.columnAtLeft + static_cast<int64_t>(x0 - s.draw.left) * t.columnStep - static_cast<int64_t>(r.left) * 65536;
    // The same upper clamp as FixedAxisOf: for width 100 it is 6553550, column 99 with fraction
    // 65486.
    row.maxColumn = static_cast<int64_t>(r.Width()) * 65536 - 50;
    row.width = r.Width();
    return row;
}

/// The bilinear read of one level at the row's current column.
template <int C>
inline void ReadLevel(const LevelRow& row, int64_t column, uint32_t* out)
{
    // Clamping happens per pixel, so columns left or right of the level repeat its edge pixel. The
    // truncated weights add up to at most 65536, so with samples up to 32768 the sum is at most
    // 2^31 and fits the unsigned type.
    const int64_t u = std::min(std::max(column, int64_t{0}), row.maxColumn);
    const int32_t ix = static_cast<int32_t>(u >> 16);
    const int32_t nx = ix + 1 < row.width ? ix + 1 : ix;
    const FixedWeights w = FixedWeightsOf(static_cast<uint32_t>(u & 0xFFFF), row.fy);
    const unsigned short* p00 = row.row0 + static_cast<ptrdiff_t>(ix) * C;
    const unsigned short* p10 = row.row0 + static_cast<ptrdiff_t>(nx) * C;
    const unsigned short* p01 = row.row1 + static_cast<ptrdiff_t>(ix) * C;
    const unsigned short* p11 = row.row1 + static_cast<ptrdiff_t>(nx) * C;
    for (int c = 0; c < C; ++c)
        out[c] = (w.w00 * p00[c] + w.w10 * p10[c] + w.w01 * p01[c] + w.w11 * p11[c]) >> 16;
}

template <int C, bool WithB>
void DrawRowOf(const LevelRow& ra, const LevelRow& rb, int32_t e, int32_t f, int32_t count, uint16_t* acc)
{
    int64_t ua = ra.column;
    int64_t ub = rb.column;
    uint32_t a[C];
    uint32_t b[C];
    int32_t p[C];
    for (int32_t i = 0; i < count; ++i, ua += ra.step, ub += rb.step, acc += C) {
        ReadLevel<C>(ra, ua, a);
        if (WithB) {
            ReadLevel<C>(rb, ub, b);
            for (int c = 0; c < C; ++c) {
                // The difference is signed, and the division by 32768 truncates toward zero where
                // a shift would round down; the vector kernels reproduce this. With a = 20000, b =
                // 10000 and e = 16384 the change is -5000, the mix 15000, and f = 16384 makes it
                // 7500.
                const int32_t d = static_cast<int32_t>(b[c]) - static_cast<int32_t>(a[c]);
                p[c] = (f * (static_cast<int32_t>(a[c]) + d * e / 32768)) >> 15;
            }
        } else {
            for (int c = 0; c < C; ++c)
                p[c] = (f * static_cast<int32_t>(a[c])) >> 15;
        }
        // The last sample is the alpha. A pixel this faint is dropped whole, colours included, so
        // long runs of near-zero blur tails add nothing.
        if (p[C - 1] <= 65)
            continue;
        // Behind what is there, every sample with the alpha before this one.
        const int32_t alpha = acc[C - 1];
        // The alpha is saved before the loop because the loop's last turn overwrites it. Alpha
        // 16384 with a new 8192 becomes 16384 + 8192 - 4096 = 20480. At alpha 32768 the new sample
        // cancels itself, which is why OpenBlocks may skip such pixels.
        for (int c = 0; c < C; ++c)
            acc[c] = static_cast<uint16_t>(acc[c] + p[c] - ((alpha * p[c]) >> 15));
    }
}

template <int C>
void DrawRowFor(const LevelRow& ra, const LevelRow& rb, bool withB, int32_t e, int32_t f, int32_t count, uint16_t* acc)
{
    // The choice is made once per run, so the pixel loop carries no test for the second level.
    if (withB)
        DrawRowOf<C, true>(ra, rb, e, f, count, acc);
    else
        DrawRowOf<C, false>(ra, rb, e, f, count, acc);
}

/// The pixels [first, last) of a row whose reads of `row` need no clamping
/// and have their right neighbour next to them, with columns below 2^31.
void VectorRange(const LevelRow& row, int32_t count, int32_t& first, int32_t& last)
{
    // A column below this limit has index width - 2 or less, so its right neighbour exists; the
    // cap lets the vector kernels hold columns in 32 bits. A level one pixel wide leaves an empty
    // range.
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(row.width - 1) * 65536, INT32_MAX);
    const int64_t u = row.column;
    const int64_t du = row.step;
    int64_t from = 0;
    // Rounds up to the first pixel at column 0 or later: u = -100000 with du = 65536 gives 2,
    // whose column is 31072. A step of 0 never gets there, so the whole run is excluded.
    if (u < 0)
        from = du > 0 ? (-u + du - 1) / du : count;
    int64_t to = count;
    if (u >= limit)
        to = 0;
    else if (du > 0)
        to = std::min<int64_t>(count, (limit - u + du - 1) / du);
    // Both ends are only ever narrowed, so calling this for level A and then level B leaves the
    // pixels that suit both. The result may have `last` below `first`, which means none.
    first = static_cast<int32_t>(std::max<int64_t>(first, std::min<int64_t>(from, count)));
    last = static_cast<int32_t>(std::min<int64_t>(last, std::max<int64_t>(to, 0)));
}

// `first` must come from VectorRange, which makes the narrowing of the column to 32 bits lossless;
// the step has been checked by the caller.
LevelRun RunOf(const LevelRow& row, int32_t first)
{
    return LevelRun{row.row0, row.row1, row.fy, static_cast<int32_t>(row.column + first * row.step),
                    static_cast<int32_t>(row.step)};
}

/// Four-sample pixels: the vector loop over the pixels that allow it, the
/// plain loop over the rest.
void DrawRowRgba(LevelRow ra, LevelRow rb, bool withB, int32_t e, int32_t f, int32_t count, uint16_t* acc)
{
    int32_t first = 0;
    int32_t last = count;
    // Steps of more than four level columns per pixel go to the plain loop, as do processors
    // without the vector kernel.
    if (RowKernelHasAvx2() && ra.step <= 65536 * 4 && rb.step <= 65536 * 4) {
        VectorRange(ra, count, first, last);
        if (withB)
            VectorRange(rb, count, first, last);
    } else {
        last = 0;
    }
    if (last <= first) {
        DrawRowFor<4>(ra, rb, withB, e, f, count, acc);
        return;
    }
    // Three pieces in order: leading pixels that need clamping on the left, the vector run, and
    // the tail. Both rows are local copies, so their columns can be moved on by `last` steps for
    // the tail.
    DrawRowFor<4>(ra, rb, withB, e, f, first, acc);
    (RowKernelHasAvx512() ? DrawRunRgbaAvx512 : DrawRunRgbaAvx2Words)(RunOf(ra, first), RunOf(rb, first), withB, e, f,
                                                                      last - first, acc + 4 * first);
    ra.column += static_cast<int64_t>(last) * ra.step;
    rb.column += static_cast<int64_t>(last) * rb.step;
    DrawRowFor<4>(ra, rb, withB, e, f, count - last, acc + 4 * last);
}

} // namespace

BiasCurveFloat TrailOpacityCurve(int32_t opacity)
{
    const float t = static_cast<float>(std::trunc(1.2f * static_cast<float>(opacity)));
    // Opacity 0 gives F = 0.23, 50 gives 0.5 and 100 gives 0.77, so the point handed to the curve
    // moves along the falling diagonal and stays well off its ends.
    const float F = 0.05f + (0.5f + (t - 60.0f) * 0.005f) * (0.95f - 0.05f);
    BiasCurveFloat curve;
    curve.SetFromPoint(F, 1.0f - F);
    return curve;
}

int32_t TrailOpacity(int32_t opacity)
{
    if (opacity > 50)
        return 32768;
    // Rises linearly from a tenth to full strength at 50: 0 gives 3276, 25 gives 18022 and 50
    // gives 32768.
    const double v = std::min(opacity, 50) / 50.0 * 0.9 + 0.1;
    return static_cast<int32_t>(Clamp01(v) * 32768.0);
}

std::vector<TrailSample> TrailSamples(const MotionTrailPath& path, const Settings& s, const Rect& selection,
                                      float length)
{
    std::vector<TrailSample> samples;
    const BiasCurveFloat opacity = TrailOpacityCurve(s.opacity);
    const float side =
        std::min(std::min(static_cast<float>(selection.Width()), static_cast<float>(selection.Height())), length);
    // The exponent shrinks as the shortest side grows, which makes each copy weaker. When the side
    // is 0 the infinite exponent turns any q from 0 to below 1 into weight 1.
    const float X = kSampleSpacing / (0.5f * side); // infinite for a side of 0
    int32_t level = 0;
    float reference = 1.0f; // N
    Rect margin = selection.Inflated(kTrailSourceMargin);
    for (size_t i = 0; i < path.parameters.size(); ++i) {
        const float m = path.parameters[i];
        const FloatPoint p = path.positions[i];
        const float scale = path.ScaleAt(m);
        // Also true for a NaN scale. A kept scale bounds its inverse by 65536, so a column step is
        // at most 2^32.
        if (!(scale >= kMinScale))
            continue;
        const float q = opacity.Apply(m);
        const float w = std::min(std::max(1.0f - std::pow(q, X), 0.0f), 1.0f);
        const int32_t f = static_cast<int32_t>(w * 32768.0f);
        const Rect draw = path.SampleRect(margin, p, scale);
        // Moves to the next level once the copy is under half the scale at which the current one
        // was entered. The reference becomes the actual scale, not a power of two: entering at
        // 0.49 puts the next change below 0.245. This runs before weak or empty samples are
        // dropped, so they still advance the level for those that follow.
        if (scale / reference < 0.5f && level < kMaxLevel) {
            ++level;
            margin = selection.Inflated(kTrailBlurReach * (1 << level) + 1);
            reference = scale;
        }
        // The share of the next level grows from 0 at the reference scale to 1 at half of it, so
        // the change of level causes no visible jump. Reference 0.375 and scale 0.25 give 0.5, e =
        // 16384. Clamping covers copies that grow again and those past the last level.
        const float ratio = std::min(std::max(reference / scale - 1.0f, 0.0f), 1.0f);
        const int32_t e = static_cast<int32_t>(ratio * 32768.0f);
        // Nothing of a sample this weak passes the draw threshold of 65.
        if (f <= 65 || draw.IsEmpty())
            continue;
        TrailSample t;
        t.position = p;
        t.scale = scale;
        t.level = level;
        t.e = e;
        t.f = f;
        t.draw = draw;
        const float inverse = 1.0f / scale;
        t.a = TransformFor(path, p, inverse, 1 << level, draw);
        t.b = TransformFor(path, p, inverse, 2 << level, draw);
        samples.push_back(t);
    }
    return samples;
}

template <typename T>
std::shared_ptr<const PreparedTrail> MakePreparedTrail(const Settings& s, const RenderContext<T>& context, double scale,
                                                       AbortTester& abort, ProgressUpdateSink& progress, int threads,
                                                       const TrailParallelFor& parallelFor)
{
    auto trail = std::make_shared<PreparedTrail>();
    const Rect& selection = context.scaledSelectionRect;
    // Set before the early returns, so that a trail without samples still has a valid pixel size;
    // DrawBand then simply has nothing to loop over.
    trail->colorChannels = context.source ? context.source->format.colorChannels : 3;
    trail->trailOpacity = TrailOpacity(s.opacity);
    trail->maskSelection = s.maskSelection * 0.01;
    if (selection.IsEmpty() || !context.source)
        return trail;
    const MotionTrailPath path(s, context.referenceRect, selection, scale);
    // A path cut short is reported like an oversized level, as a failed allocation, instead of
    // drawing part of a trail.
    if (path.truncated)
        throw std::bad_alloc();
    trail->samples = TrailSamples(path, s, selection, MotionTrailPath::LengthInPixels(s, context.referenceRect, scale));
    if (trail->samples.empty())
        return trail;

    // Which levels are read: A of every sample, B where it is mixed in.
    std::vector<bool> needed(kMaxLevel + 2, false);
    int32_t last = 0;
    for (const TrailSample& t : trail->samples) {
        needed[static_cast<size_t>(t.level)] = true;
        last = std::max(last, t.level);
        // The same test as withB in DrawSampleRow; the two must agree, or drawing would
        // dereference a level that was not kept. The highest index is kMaxLevel + 1, which the
        // vector's size allows for.
        if (t.e > 0) {
            needed[static_cast<size_t>(t.level + 1)] = true;
            last = std::max(last, t.level + 1);
        }
    }
    trail->levels.resize(static_cast<size_t>(last + 1));
    std::unique_ptr<Image<unsigned short>> current = MakeFirstLevel(context, abort, progress, threads, parallelFor);
    // Each level is made from the one before, so unneeded ones are still built on the way. Those
    // are freed when `current` is replaced and leave a null entry, which keeps the index equal to
    // the level number.
    for (int32_t n = 1; n <= last; ++n) {
        abort.ThrowIfAborted();
        std::unique_ptr<Image<unsigned short>> next =
            MakeNextLevel(*current, selection, 1 << n, abort, threads, parallelFor);
        if (needed[static_cast<size_t>(n - 1)])
            trail->levels[static_cast<size_t>(n - 1)] = std::move(current);
        current = std::move(next);
        progress.SetProgress(0.8 + 0.2 * n / last);
    }
    // The last level is needed by construction, so it is kept without a test.
    trail->levels[static_cast<size_t>(last)] = std::move(current);
    return trail;
}

void DrawSampleRow(const PreparedTrail& trail, const TrailSample& sample, int32_t y, int32_t x0, int32_t x1,
                   uint16_t* acc)
{
    // Here `acc` points at the pixel of column x0, not at the start of the row, while y and x0 are
    // absolute coordinates.
    if (x1 <= x0)
        return;
    const Image<unsigned short>& levelA = *trail.levels[static_cast<size_t>(sample.level)];
    const LevelRow ra = RowOf(levelA, sample.a, sample, y, x0);
    const bool withB = sample.e > 0;
    // Without a second level rb repeats ra, so the step check and RunOf in DrawRowRgba still see
    // valid values.
    LevelRow rb = ra;
    if (withB)
        rb = RowOf(*trail.levels[static_cast<size_t>(sample.level + 1)], sample.b, sample, y, x0);
    const int32_t count = x1 - x0;
    // Counts samples per pixel with the alpha. A count without a case leaves the accumulator
    // unchanged.
    switch (trail.colorChannels + 1) {
    case 2:
        DrawRowFor<2>(ra, rb, withB, sample.e, sample.f, count, acc);
        break;
    case 4:
        DrawRowRgba(ra, rb, withB, sample.e, sample.f, count, acc);
        break;
    case 5:
        DrawRowFor<5>(ra, rb, withB, sample.e, sample.f, count, acc);
        break;
    default:
        break;
    }
}

namespace {

/// Which blocks of kOpenBlock pixels of each row of a band still change when
/// a sample is put behind them: a block leaves the set once every pixel in it
/// has the full alpha 32768.
class OpenBlocks {
public:
    static constexpr int32_t kOpenBlock = 16;

    // Every bit starts set, including those past the last block; they do no harm because Next
    // stops at its `end`.
    OpenBlocks(int32_t width, int32_t rows, int32_t samples)
        : m_width(width), m_samples(samples), m_blocks((width + kOpenBlock - 1) / kOpenBlock),
          m_words((m_blocks + 63) / 64), m_bits(static_cast<size_t>(m_words) * rows, ~uint64_t{0})
    {
    }

    /// Calls draw(x0, x1) for every run of open blocks within columns
    /// [x0, x1) of `row` (columns counted from the band's left edge), then
    /// takes the blocks that became opaque out of the set. `acc` is the row.
    template <typename Draw>
    void ForOpenRuns(int32_t row, int32_t x0, int32_t x1, const uint16_t* acc, const Draw& draw)
    {
        uint64_t* bits = m_bits.data() + static_cast<size_t>(row) * m_words;
        // One past the last block touched, for a non-empty range: columns 10 to 40 touch blocks 0
        // to 2, so this is 3. The run is clipped back to 10 and 40 before drawing.
        const int32_t last = (x1 - 1) / kOpenBlock + 1;
        int32_t b = x0 / kOpenBlock;
        while (b < last) {
            b = Next(bits, b, last, true);
            if (b >= last)
                return;
            const int32_t e = Next(bits, b, last, false);
            draw(std::max(x0, b * kOpenBlock), std::min(x1, e * kOpenBlock));
            // Blocks are tested over their full width even when only part was drawn, since a
            // cleared bit shuts out later samples from the whole block.
            for (int32_t k = b; k < e; ++k) {
                if (Opaque(acc, k))
                    bits[k >> 6] &= ~(uint64_t{1} << (k & 63));
            }
            b = e;
        }
    }

private:
    /// The first block from `from` (below `end`) that is open (`open`) or
    /// closed (!`open`); `end` when there is none.
    static int32_t Next(const uint64_t* bits, int32_t from, int32_t end, bool open)
    {
        int32_t k = from;
        while (k < end) {
            uint64_t word = bits[k >> 6];
            if (!open)
                word = ~word;
            // Drops the bits below k in the first word; on later words k is a multiple of 64 and
            // nothing is dropped. With bits 2 and 5 set and a start of 3 the answer is 5.
            word &= ~uint64_t{0} << (k & 63);
            // The test for zero must come first, as counting trailing zeros of 0 is undefined. A
            // hit past `end` is cut back to it.
            if (word != 0)
                return std::min(end, (k & ~63) + __builtin_ctzll(word));
            k = (k & ~63) + 64;
        }
        return end;
    }

    bool Opaque(const uint16_t* acc, int32_t block) const
    {
        const int32_t x0 = block * kOpenBlock;
        const int32_t x1 = std::min(m_width, x0 + kOpenBlock);
        const uint16_t* alpha = acc + static_cast<ptrdiff_t>(x0) * m_samples + (m_samples - 1);
        for (int32_t x = x0; x < x1; ++x, alpha += m_samples) {
            // Full alpha is really reached, because the product in the draw step rounds down:
            // 32767 with a new 66 gives 32767 + 66 - 65 = 32768.
            if (*alpha != 32768)
                return false;
        }
        return true;
    }

    // The declaration order matters: the constructor derives m_blocks from the width, m_words from
    // m_blocks and the size of m_bits from m_words.
    int32_t m_width;
    int32_t m_samples;
    int32_t m_blocks;
    int32_t m_words;
    std::vector<uint64_t> m_bits;
};

} // namespace

void DrawBand(const PreparedTrail& trail, const Rect& band, uint16_t* acc)
{
    if (band.IsEmpty())
        return;
    const int32_t C = trail.colorChannels + 1;
    const int32_t width = band.Width();
    OpenBlocks open(width, band.Height(), C);
    // The order of the samples is front to back, as each goes behind the earlier ones; another
    // order would give another picture. It also lets blocks close early, so later samples cost
    // less.
    for (const TrailSample& sample : trail.samples) {
        const Rect d = Rect::Intersection(sample.draw, band);
        if (d.IsEmpty())
            continue;
        for (int32_t y = d.top; y < d.bottom; ++y) {
            uint16_t* row = acc + static_cast<size_t>(y - band.top) * width * C;
            // OpenBlocks counts rows and columns from the band's corner, samples use absolute
            // coordinates, so the band's left edge is added back for drawing.
            open.ForOpenRuns(y - band.top, d.left - band.left, d.right - band.left, row, [&](int32_t x0, int32_t x1) {
                DrawSampleRow(trail, sample, y, band.left + x0, band.left + x1, row + static_cast<size_t>(x0) * C);
            });
        }
    }
}

// The template's body is in this source file, so the two sample types callers can link against are
// instantiated here.
template std::shared_ptr<const PreparedTrail>
MakePreparedTrail<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                                 ProgressUpdateSink&, int, const TrailParallelFor&);
template std::shared_ptr<const PreparedTrail>
MakePreparedTrail<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                                  ProgressUpdateSink&, int, const TrailParallelFor&);

} // namespace didora::motiontrail
