#include "effects/Drip/DripRenderer.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/DistanceTransformBands.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace didora::drip {

namespace {

/// The glow of the working mask: 1 inside, falling linearly to 0 at the
/// transform's maximum distance outside. Each pixel is written by one thread.
struct GlowWriter {
    SingleChannelImage<float>* glow;
    double maximumDistance;

    void VisitPixel(int32_t x, int32_t y, double signedDistance)
    {
        *glow->SampleAddress(x, y) = static_cast<float>(std::min(1.0 - signedDistance / maximumDistance, 1.0));
    }
    void InsidePixel(int32_t x, int32_t y) { *glow->SampleAddress(x, y) = 1.0f; }
    void OutsidePixel(int32_t x, int32_t y) { *glow->SampleAddress(x, y) = 0.0f; }
};

int32_t CeilLength(double v)
{
    return static_cast<int32_t>(std::min(std::ceil(v), 1073741824.0));
}

/// The mask level of drip roots, band tops and drip starts: 0.8 x maximum.
template <typename T>
constexpr double kDripThreshold = 0.8 * SampleTraits<T>::kMax;

/// The same as an integer sample: UnitToByte(0.8) = 204, UnitToWord(0.8) = 26214.
inline unsigned char DripThresholdSample(unsigned char) { return UnitToByte(0.8); }
inline unsigned short DripThresholdSample(unsigned short) { return UnitToWord(0.8); }

/// What the render's images and the glow transform's tiles may hold together
/// (bytes): the transform's tiles get what the images leave of it, within
/// kLeastTileMemory .. the transform's own default.
constexpr int64_t kDripMemory = int64_t(640) << 20;
constexpr int64_t kLeastTileMemory = int64_t(48) << 20;

/// The bytes of an image's samples.
template <typename Sample>
int64_t ImageBytes(const Image<Sample>& image)
{
    return image.Bounds().Area() * image.format.samplesPerPixel * static_cast<int64_t>(sizeof(Sample));
}

/// The glow transform's mask level: 127.5 (8-bit) or 16384 (16-bit).
inline double GlowThreshold(unsigned char) { return 127.5; }
inline double GlowThreshold(unsigned short) { return 16384.0; }

/// The bilinear sample of the work image (with alpha) at (x, y), reading
/// column x alone: at a whole column the weights of column x + 1 are 0 and
/// its terms add nothing (every term is at least +0), so the result has the
/// bits of Image::SampleBilinearDouble without reading that column.
template <typename T>
void SampleWorkColumn(const Image<T>& work, int32_t x, double y, Pixel<double>& out)
{
    const Rect& r = work.Bounds();
    const int32_t cc = work.format.colorChannels;
    if (!(x >= r.left && x < r.right && y >= r.top - 1.0 && y < static_cast<double>(r.bottom))) {
        out.data[cc] = 0.0;
        return;
    }
    const double fyFloor = std::floor(y);
    const int32_t iy = static_cast<int32_t>(fyFloor);
    const double fy = y - fyFloor;
    const double w00 = 1.0 - fy;
    const double w01 = fy;
    const T* p00 = iy >= r.top ? work.PixelAddress(x, iy) : nullptr;
    const T* p01 = iy + 1 < r.bottom ? work.PixelAddress(x, iy + 1) : nullptr;
    const double c00 = p00 ? w00 * p00[cc] : 0.0;
    const double c01 = p01 ? w01 * p01[cc] : 0.0;
    const double a = c00 + c01;
    out.data[cc] = a;
    if (a == 0)
        return;
    for (int32_t i = 0; i < cc; ++i) {
        const double v = (p00 ? c00 * p00[i] : 0.0) + (p01 ? c01 * p01[i] : 0.0);
        out.data[i] = v / a;
    }
}

/// Row y of a drip's profile: the heights of the row over O, their
/// crossings, and the half-circle between them.
void DripProfileRow(std::vector<double>& heights, SingleChannelImage<double>& profile, const NoiseField<double>& noise,
                    const SingleChannelImage<float>& glow, const Settings& settings, const Rect& O, int32_t y,
                    int32_t x0, int32_t y0, int32_t f, double c0, double a, double Ld)
{
    const double dribble = settings.dribble;
    const double taper = settings.taper;
    for (int32_t x = O.left; x < O.right; ++x) {
        const double dx = x - x0;
        double D;
        if (y < y0) {
            D = a - std::min(std::max(std::sqrt(double(y - y0) * (y - y0) + dx * dx), 0.0), a);
        } else if (y > f) {
            D = a - std::sqrt(double(y - f) * (y - f) + dx * dx);
        } else {
            D = a - std::fabs(dx);
            if (y0 < y && y < f)
                D *= SmoothFalloff(std::min(std::max((f - y) * 0.1 / Ld, 0.0), 1.0));
        }
        double E;
        if (y > c0 || Ld < 3.0 * a) {
            const double u = (y - c0) / (2.0 * a);
            E = (2.0 - u) * u * u;
        } else {
            const double q = (c0 - y) / (c0 - y0);
            E = q * q;
        }
        const double n = noise.ValueAtPixel(IntPoint(x, y));
        const double gl = glow.GetValue(IntPoint(x, y)) * 0.5;
        heights[x - O.left] =
            2.0 * D +
            ((gl * gl - 1.0) + (std::min(E, 1.0) - 1.0) * taper * 0.01 + (n - dribble * 0.0025) * (5.0 * gl + 1.0)) * a;
    }
    double xl = 0.0;
    double xr = 0.0;
    DripRowCrossings(heights.data(), O.Width(), O.left, xl, xr);
    const double mid = (xl + xr) * 0.5;
    const double half2 = (mid - xl) * (mid - xl);
    double* row = profile.SampleAddress(O.left, y);
    for (int32_t x = O.left; x < O.right; ++x)
        row[x - O.left] = std::sqrt(std::max(0.0, half2 - (x - mid) * (x - mid)));
}

} // namespace

void DripRowCrossings(const double* h, int32_t n, int32_t left, double& xl, double& xr)
{
    xl = 0.0;
    xr = 0.0;
    double prev = 0.0;
    int32_t i = 0;
    for (; i < n && !(h[i] > 0.0); ++i)
        prev = h[i];
    if (i == n)
        return;
    xl = left + i - 1 - prev / (h[i] - prev);
    prev = h[i];
    for (++i; i < n; ++i) {
        if (h[i] <= 0.0) {
            xr = left + i + h[i] / (prev - h[i]);
            return;
        }
        prev = h[i];
    }
    xr = left + n;
}

DripShading::DripShading(const Settings& settings, const PixelFormat& workFormat)
    : light(LightingModel(settings.lighting), workFormat),
      highlight(workFormat),
      shadow(workFormat),
      strength(settings.shadowStrength * 0.01)
{
    highlight.Fill(0.0);
    highlight.SetColor(light.highlightColor);
    *highlight.AlphaSample() = 1.0;
    shadow.Fill(0.0);
    settings.shadowColor.ToPixelDouble(shadow);
    *shadow.AlphaSample() = 1.0;
}

namespace {

/// One drip made ready for drawing: its roots, where its band starts in each
/// column, its rectangles and its profile (the outline's height, made in
/// bands of rows by MakeProfileRows).
struct DripLayout {
    double a = 0.0;  ///< radius
    double Ld = 0.0; ///< length
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t e = 0;
    int32_t f = 0;
    double c0 = 0.0;
    std::vector<int32_t> H;                              ///< root row per column of the span
    std::vector<int32_t> I;                              ///< first row of the band per column
    Rect whole;                                          ///< the drip's rectangle
    Rect R;                                              ///< the part of it on the work image: what is drawn
    Rect O;                                              ///< the whole rectangle grown by 1: the outline's rows
    std::unique_ptr<SingleChannelImage<double>> profile; ///< rows of O around R
};

/// Lays out the drip of radius `a` and length `length` hanging from `region`
/// at `start`; false when its rectangle misses the work image.
template <typename T>
bool LayOutDrip(DripLayout& l, const Rect& workBounds, const SingleChannelImage<T>& workingMask, double a,
                double length, const IntPoint& start, int region, const MaskRegions& regions)
{
    const double theta = kDripThreshold<T>;
    l.a = a;
    l.Ld = length;
    l.x0 = start.x;
    l.y0 = start.y;
    l.e = CeilToInt(a);
    l.f = l.y0 + CeilToInt(length);
    const int32_t span = 2 * l.e;

    const int32_t top = DripRootRows(workingMask, regions, region, a, start, l.H);
    l.I.assign(static_cast<size_t>(span), 0);
    for (int32_t c = 0; c < span; ++c) {
        const int32_t x = l.x0 - l.e + c;
        l.I[c] = top + 1;
        for (int32_t r = l.H[c] - 1; r > top; --r) {
            if (workingMask.GetValue(IntPoint(x, r)) > theta && workingMask.GetValue(IntPoint(x, r - 1)) < theta) {
                l.I[c] = r + 1;
                break;
            }
        }
    }

    l.whole = Rect(l.x0 - l.e, top, l.x0 + l.e, l.f + 2 * l.e);
    l.R = Rect::Intersection(l.whole, workBounds);
    if (l.R.IsEmpty())
        return false;
    // Outline and relief over the whole drip rectangle grown by 1, so that a
    // drip cut by the image's edge keeps its shape in the visible part. Each
    // row's outline comes from that row alone, and the pixels below read the
    // rows of R and the one above and below it: only those rows are made.
    l.O = l.whole.Inflated(1);
    l.profile.reset(new SingleChannelImage<double>(
        Rect(l.O.left, std::max(l.O.top, l.R.top - 1), l.O.right, std::min(l.O.bottom, l.R.bottom + 1))));
    l.c0 = l.f - 2.0 * a;
    return true;
}

/// Bands of rows of a drip's profile, and of columns of its drawing, for
/// `threads` threads: several per thread, as the rows and columns differ in
/// work (bands beyond the rows or columns are empty); one on one thread, so
/// that it walks each drip's rows once.
int32_t BandsFor(int threads)
{
    return threads <= 1 ? 1 : 4 * threads;
}

/// Band `band` of `bands` of the profile's rows.
void MakeProfileRows(DripLayout& l, int32_t band, int32_t bands, const NoiseField<double>& noise,
                     const SingleChannelImage<float>& glow, const Settings& settings)
{
    const Rect& made = l.profile->Bounds();
    const int32_t top = static_cast<int32_t>(made.top + int64_t(made.Height()) * band / bands);
    const int32_t bottom = static_cast<int32_t>(made.top + int64_t(made.Height()) * (band + 1) / bands);
    if (top >= bottom)
        return;
    std::vector<double> heights(static_cast<size_t>(l.O.Width()));
    for (int32_t y = top; y < bottom; ++y)
        DripProfileRow(heights, *l.profile, noise, glow, settings, l.O, y, l.x0, l.y0, l.f, l.c0, l.a, l.Ld);
}

/// Draws band `band` of `bands` of the drip's columns over `work`, each
/// column from its top row down.
//
// A pixel reads the work image in its own column only, at its own row or
// above (Ys <= y; the root band's rows are written before the rows below
// them read them; SampleWorkColumn does not touch the column to its right,
// whose weight is 0). The columns are therefore independent, and bands of
// them may be drawn at once. The work image has alpha.
template <typename T>
void DrawDripColumns(Image<T>& work, const DripLayout& l, int32_t band, int32_t bands,
                     const SingleChannelImage<float>& glow, const Settings& settings, const DripShading& shading)
{
    constexpr int32_t kMax = SampleTraits<T>::kMax;
    const Rect& R = l.R;
    const int32_t left = static_cast<int32_t>(R.left + int64_t(R.Width()) * band / bands);
    const int32_t right = static_cast<int32_t>(R.left + int64_t(R.Width()) * (band + 1) / bands);
    if (left >= right)
        return;
    const double a = l.a;
    const double Ld = l.Ld;
    const int32_t x0 = l.x0;
    const int32_t e = l.e;
    const std::vector<int32_t>& H = l.H;
    const std::vector<int32_t>& I = l.I;
    const SingleChannelImage<double>& profile = *l.profile;
    const double strength = shading.strength;
    Pixel<double> highlight = shading.highlight;
    Pixel<double> shadow = shading.shadow;
    const PixelFormat& format = work.format;
    const int32_t samples = format.samplesPerPixel;
    Pixel<double> P(format);
    Pixel<double> U(format);
    Pixel<T> out(format);
    Pixel<T> target(format);
    const double width = l.whole.Width();
    const double yc = l.f - (l.f - l.y0) * settings.coverage * 0.01;
    for (int32_t y = R.top; y < R.bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const int32_t c = x - (x0 - e);
            const int32_t Ix = I[c];
            if (y < Ix)
                continue;
            const int32_t d = std::max(0, H[c] - Ix);
            double J = std::min(std::max((y - Ix) / (Ld + d), 0.0), 1.0) / (d / (Ld + d));
            J = std::isnan(J) ? 0.0 : std::min(std::max(J, 0.0), 0.95);
            const double Ys = Ix + J * d;

            const double z = *profile.SampleAddress(x, y);
            if (!(z > 0.0))
                continue;
            P.Fill(0.0);
            SampleWorkColumn(work, x, Ys, P);
            if (*P.AlphaSample() == 0.0)
                continue;
            *P.AlphaSample() = kMax;
            for (int32_t i = 0; i < samples; ++i)
                P.data[i] /= kMax;

            U = P;
            const Vector2<double> g = profile.GradientAt(IntPoint(x, y));
            const double m2 = g.x * g.x + g.y * g.y;
            ShadePixel(U, shadow, 1.0, g, m2, shading.light, strength);
            AddSpecularHighlight(U, highlight, g, m2, shading.light);

            const double k = std::min(std::max((y - yc) / (4.0 * a), 0.0), 1.0) * strength;
            const double t = (1.0 - glow.GetValue(IntPoint(x, y))) * k;
            for (int32_t i = 0; i < samples; ++i)
                U.data[i] = P.data[i] + (U.data[i] - P.data[i]) * t;
            *U.AlphaSample() *= std::min(z * 0.5, 1.0);

            for (int32_t i = 0; i < samples; ++i)
                out.data[i] = static_cast<T>(std::min(std::max(U.data[i], 0.0), 1.0) * kMax);
            if (y <= H[c]) {
                double alpha = 0.0;
                if (d > 0)
                    alpha = 2.0 * (1.0 - SmoothFalloff((y - Ix) / static_cast<double>(d))) *
                            BiasedSmoothFalloff(std::min(std::max(std::abs(x - x0) / width, 0.0), 1.0), 0.5);
                *out.AlphaSample() = UnitSample<T>(alpha);
            }
            target.data = work.PixelAddress(x, y);
            target.CompositeOver(out, target);
        }
    }
}

/// Lays out and draws `count` drips whose work rectangles do not meet, at
/// once, in one loop of parts on `threads` threads: first every drip's
/// layout (layOut(k, layout) -> false: drip k is not drawn), then the bands
/// of rows of every profile, then the bands of columns of every drawing.
/// The parts are claimed in that order, and a part that needs an earlier one
/// of its own drip (a profile its layout, a drawing its whole profile) waits
/// for it alone, so that threads go on with the other drips' parts instead
/// of waiting for every drip at each step.
template <typename T, typename LayOut>
void DrawDrips(Image<T>& work, size_t count, const LayOut& layOut, const SingleChannelImage<float>& glow,
               const NoiseField<double>& noise, const Settings& settings, const DripShading& shading, int threads,
               AbortTester* abort)
{
    const int32_t bands = BandsFor(threads);
    std::vector<DripLayout> layouts(count);
    std::vector<char> drawn(count, 0);
    std::vector<char> laidOut(count, 0);
    std::vector<int32_t> rowsLeft(count, bands);
    std::mutex mutex;
    std::condition_variable changed;
    bool failed = false;
    // Waits until `ready` holds for drip k; false when a part has failed.
    const auto waitFor = [&](const auto& ready) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failed || ready(); });
        return !failed;
    };
    const auto finished = [&](const auto& change) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    };
    const int64_t perStage = int64_t(count) * bands;
    ParallelFor(static_cast<int>(count + 2 * perStage), threads, [&](int i) {
        try {
            if (abort)
                abort->ThrowIfAborted();
            if (static_cast<size_t>(i) < count) {
                const bool d = layOut(static_cast<size_t>(i), layouts[static_cast<size_t>(i)]);
                finished([&] {
                    drawn[static_cast<size_t>(i)] = d;
                    laidOut[static_cast<size_t>(i)] = 1;
                });
                return;
            }
            const int64_t part = int64_t(i) - static_cast<int64_t>(count);
            const size_t k = static_cast<size_t>((part % perStage) / bands);
            const int32_t band = static_cast<int32_t>(part % bands);
            if (part < perStage) {
                if (waitFor([&] { return laidOut[k] != 0; }) && drawn[k])
                    MakeProfileRows(layouts[k], band, bands, noise, glow, settings);
                finished([&] { --rowsLeft[k]; });
            } else if (waitFor([&] { return rowsLeft[k] == 0; }) && drawn[k]) {
                DrawDripColumns(work, layouts[k], band, bands, glow, settings, shading);
            }
        } catch (...) {
            finished([&] { failed = true; });
            throw;
        }
    });
}
} // namespace

template <typename T>
int RenderDrip(Image<T>& work, const SingleChannelImage<T>& workingMask, const SingleChannelImage<float>& glow,
               const NoiseField<double>& noise, const Settings& settings, const DripShading& shading, double a,
               double length, const IntPoint& start, int region, const MaskRegions& regions, int threads)
{
    bool drawn = false;
    DrawDrips(
        work, 1,
        [&](size_t, DripLayout& l) {
            drawn = LayOutDrip(l, work.Bounds(), workingMask, a, length, start, region, regions);
            return drawn;
        },
        glow, noise, settings, shading, threads > 0 ? threads : AvailableThreads(), nullptr);
    if (!drawn)
        return -1;
    return 0;
}

template <typename T>
void DripPass(DripPrepared<T>& d, AbortTester& abort, ProgressUpdateSink& sink)
{
    const float L = d.lengths.dripLength;
    const float W = d.lengths.dripWidth;
    if (!(L > 0.0f) || !(W > 0.0f) || !d.settings.drips || !d.work || d.work->Bounds().IsEmpty()) {
        sink.SetProgress(1.0);
        return;
    }
    Image<T>& work = *d.work;
    const SingleChannelImage<T>& workingMask = *d.workingMask;
    const Settings& settings = d.settings;

    const double w1 = d.fullLengths.dripWidth;
    const NoiseField<double> noise(DoublePoint(w1, 1.5 * w1), (settings.dribble + 10.0) * 0.005, settings.seed,
                                   d.pixelScale, false, IntPoint(), true);

    abort.ThrowIfAborted();
    MaskRegions regions;
    int status = 0;
    {
        ProgressRange range(&sink, 0.0, 0.4);
        regions.FindEdgeRegions<T>(status, abort, &range, workingMask.Bounds(), workingMask,
                                   DripThresholdSample(T()), true, MaskRegions::ByBottomDescending, 0.0, 1.0);
    }
    ThrowOnRenderStatus(KWResult(status));
    const int32_t count = std::min<int32_t>(regions.count, static_cast<int32_t>(regions.regions.size()));
    if (count <= 0) {
        // No downward-facing edge: the cells keep the source, melted or not.
        d.draws = false;
        sink.SetProgress(1.0);
        return;
    }

    const std::vector<DripPlacement> drips = LayOutDrips(regions, settings.density, settings.seed, 2.0 * W, L);

    // The glow: 1 inside the melted selection, 0 from W outside it, over the
    // mask's rectangle grown below by the melt and the drips and by 1 around.
    // Drips read it only inside their own rectangles, and the distance
    // transform gives every pixel the same value whatever rectangle it runs
    // over, so it runs over the drips' rectangles alone.
    const float t = d.lengths.meltLength;
    const float r = d.lengths.rippleWidth;
    Rect glowRect = d.mask->Bounds();
    glowRect.bottom = static_cast<int32_t>(std::min<int64_t>(
        int64_t(glowRect.bottom) + CeilLength(t + r) + CeilLength(L + W), 1073741824));
    glowRect = glowRect.Inflated(1);
    Rect reached;
    for (const DripPlacement& drip : drips)
        reached = Rect::United(reached, DripReadRect(workingMask, regions, drip));
    // The transform writes every pixel of the glow once (its rectangle is
    // the glow's), so the glow needs no clearing first.
    SingleChannelImage<float> glow(Rect::Intersection(glowRect, reached));
    if (!glow.Bounds().IsEmpty()) {
        // The render already holds the record's images, the glow, and the
        // source and the output over about the work area: the transform's
        // tiles take what they leave.
        const int64_t held = ImageBytes(*d.mask) + ImageBytes(workingMask) + 3 * ImageBytes(work) + ImageBytes(glow);
        const int64_t tileMemory =
            std::min(std::max(kDripMemory - held, kLeastTileMemory), distance_bands::kTileMemoryBudget);
        GlowWriter writer{&glow, static_cast<double>(W)};
        ProgressRange range(&sink, 0.4, 0.9);
        ComputeDistanceTransform<T, double>(workingMask, static_cast<double>(W), glow.Bounds(), GlowThreshold(T()),
                                            abort, &range, AvailableThreads(), writer, tileMemory, true);
    }

    const DripShading shading(settings, work.format);
    const T startAlpha = DripThresholdSample(T());
    const int32_t alphaIndex = work.format.AlphaIndex();
    // Drips are drawn in order, each over the work image as the earlier ones
    // left it; those whose pixels do not meet are drawn at once.
    const std::vector<std::vector<int32_t>> waves = DripWaves(workingMask, regions, drips, work.Bounds());
    size_t done = 0;
    const int threads = AvailableThreads();
    for (const std::vector<int32_t>& wave : waves) {
        abort.ThrowIfAborted();
        sink.SetProgress(0.9 + 0.1 * static_cast<double>(done) / drips.size());
        // A drip starts only on an opaque part of the work image as the
        // earlier drips left it (the drips of one wave do not reach each
        // other's starts).
        DrawDrips(
            work, wave.size(),
            [&](size_t i, DripLayout& l) {
                const DripPlacement& drip = drips[static_cast<size_t>(wave[i])];
                if (!work.Bounds().ContainsPoint(drip.start) ||
                    work.PixelAddress(drip.start.x, drip.start.y)[alphaIndex] < startAlpha)
                    return false;
                return LayOutDrip(l, work.Bounds(), workingMask, drip.radius, drip.length, drip.start, drip.region,
                                  regions);
            },
            glow, noise, settings, shading, threads, &abort);
        done += wave.size();
    }
    sink.SetProgress(1.0);
}

template <typename T>
Rect DripWorkRect(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, const DripPlacement& drip)
{
    std::vector<int32_t> H;
    const int64_t l = DripRootRows(workingMask, regions, drip.region, drip.radius, drip.start, H);
    const int64_t e = CeilToInt(drip.radius);
    const int64_t x0 = drip.start.x;
    const int64_t y0 = drip.start.y;
    // Rows: the drip's rectangle, the bilinear reads down to a root row + 1,
    // and the start.
    int64_t bottom = y0 + CeilToInt(drip.length) + 2 * e;
    for (const int32_t h : H)
        bottom = std::max<int64_t>(bottom, int64_t(h) + 2);
    bottom = std::max(bottom, y0 + 1);
    const int64_t top = std::min(l, y0);
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, -1073741824), 1073741824));
    };
    // Columns: the drip's, and the bilinear read one to the right.
    return Rect(clamp(x0 - e - 1), clamp(top - 1), clamp(x0 + e + 2), clamp(bottom + 1));
}

template <typename T>
std::vector<std::vector<int32_t>> DripWaves(const SingleChannelImage<T>& workingMask, const MaskRegions& regions,
                                            const std::vector<DripPlacement>& drips, const Rect& bounds)
{
    // A drip joins the wave after the last one that holds a drip whose work
    // rectangle meets its own. The meetings are looked up on a grid of cells
    // of kCell pixels, which may find more than there are (never fewer).
    constexpr int32_t kCell = 32;
    std::vector<Rect> rects(drips.size());
    for (size_t k = 0; k < drips.size(); ++k)
        rects[k] = Rect::Intersection(DripWorkRect(workingMask, regions, drips[k]), bounds);
    const int64_t across = (int64_t(bounds.Width()) + kCell - 1) / kCell;
    const int64_t down = (int64_t(bounds.Height()) + kCell - 1) / kCell;
    std::vector<int32_t> latest(static_cast<size_t>(std::max<int64_t>(0, across * down)), -1);
    std::vector<std::vector<int32_t>> waves;
    for (size_t k = 0; k < drips.size(); ++k) {
        const Rect& r = rects[k];
        int32_t wave = 0;
        if (!r.IsEmpty()) {
            const int64_t cx0 = (int64_t(r.left) - bounds.left) / kCell;
            const int64_t cx1 = (int64_t(r.right) - 1 - bounds.left) / kCell;
            const int64_t cy0 = (int64_t(r.top) - bounds.top) / kCell;
            const int64_t cy1 = (int64_t(r.bottom) - 1 - bounds.top) / kCell;
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx)
                    wave = std::max(wave, latest[static_cast<size_t>(cy * across + cx)] + 1);
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx)
                    latest[static_cast<size_t>(cy * across + cx)] = wave;
        }
        if (waves.size() <= static_cast<size_t>(wave))
            waves.resize(static_cast<size_t>(wave) + 1);
        waves[static_cast<size_t>(wave)].push_back(static_cast<int32_t>(k));
    }
    return waves;
}

template <typename T>
int32_t DripRootRows(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, int region, double a,
                     const IntPoint& start, std::vector<int32_t>& H)
{
    const double theta = kDripThreshold<T>;
    const int32_t e = CeilToInt(a);
    const int32_t maskBottom = workingMask.Bounds().bottom;
    H.assign(static_cast<size_t>(2 * e), 0);
    int32_t lowest = std::numeric_limits<int32_t>::max();
    for (int32_t c = 0; c < 2 * e; ++c) {
        const int32_t x = start.x - e + c;
        // Rows below the working mask read 0 and are passed over anyway.
        int32_t o = std::min(FloorToInt(regions.EdgeOffset(region, x, start.y) + start.y), maskBottom);
        while (workingMask.GetValue(IntPoint(x, o)) < theta && o > start.y - a)
            --o;
        H[c] = o - 1;
        lowest = std::min(lowest, H[c]);
    }
    return lowest - e;
}

template <typename T>
Rect DripReadRect(const SingleChannelImage<T>& workingMask, const MaskRegions& regions, const DripPlacement& drip)
{
    std::vector<int32_t> H;
    const int32_t l = DripRootRows(workingMask, regions, drip.region, drip.radius, drip.start, H);
    const int32_t e = CeilToInt(drip.radius);
    const int64_t f = int64_t(drip.start.y) + CeilToInt(drip.length);
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(f + 2 * int64_t(e) + 1, 1073741824));
    return Rect(drip.start.x - e - 1, l - 1, drip.start.x + e + 1, bottom);
}

bool OneDripMode(int32_t density, double totalWidth, double widestWidth, double G)
{
    if (density == 0)
        return true;
    return std::ceil(density / 60.0 * (totalWidth / std::min(widestWidth, G))) == 1.0;
}

std::vector<DripPlacement> LayOutDrips(const MaskRegions& regions, int32_t density, int32_t seed, double G,
                                       double length)
{
    std::vector<DripPlacement> drips;
    const int32_t count = std::min<int32_t>(regions.count, static_cast<int32_t>(regions.regions.size()));
    if (count <= 0)
        return drips;
    double total = 0.0;
    int32_t widest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Rect& b = regions.regions[i].bounds;
        total += b.right - b.left;
        const Rect& best = regions.regions[widest].bounds;
        if (b.right - b.left > best.right - best.left)
            widest = i;
    }
    const double widestWidth = regions.regions[widest].bounds.Width();
    const bool oneDrip = OneDripMode(density, total, widestWidth, G);
    const double p = ClampDouble(density * 0.009 + 0.1, 0.0, 1.0);
    const double minimumWidth = 0.15 * G;

    RandomGenerator random(seed);
    for (int32_t i = 0; i < count; ++i) {
        const Rect& b = regions.regions[i].bounds;
        const int32_t wi = b.right - b.left;
        int64_t N = 0;
        double e = 0.0;
        if (oneDrip) {
            if (i != widest)
                continue;
            N = 1;
            e = std::min<double>(wi, G);
        } else if (wi < G) {
            N = random.NextBool(p) ? 1 : 0;
            e = wi;
        } else {
            // A region holds at most about two drips per pixel of its width;
            // more are only reached with drips far narrower than a pixel.
            N = static_cast<int64_t>(std::min(std::ceil(wi / G * 1.6 * p), 2.0 * wi + 1.0));
            e = G;
        }
        int32_t prev = b.left;
        for (int64_t j = 0; j < N; ++j) {
            const double s1 = random.NextDoubleInRange(0.5, 1.0);
            const double s2 = random.NextDoubleInRange(-0.5, 0.5);
            const int32_t jitter = RoundToInt(s2 * static_cast<double>(wi / N) * 0.5);
            const int32_t sliceEnd = FloorToInt((j + 1.0) / N * wi + b.left);
            const double s3 = random.NextDoubleInRange(-0.5, 0.5);
            const double Q = e * s1;
            int32_t first =
                CeilToInt(s3 * (double(sliceEnd) + jitter - prev) + (double(prev) + sliceEnd + jitter - Q) * 0.5);
            first = std::max(first, b.left);
            int32_t last = FloorToInt(first + Q);
            if (last > b.right) {
                last = b.right;
                first = b.right - CeilToInt(Q);
            }
            prev = last;
            if (last - first < minimumWidth)
                continue;
            DripPlacement drip;
            drip.region = i;
            drip.first = first;
            drip.last = last;
            drip.radius = Q * 0.5;
            drip.length = s1 * length;
            const int32_t cx = RoundToInt((first + last) * 0.5);
            const int32_t cy = RoundToInt(b.top + (b.bottom - b.top - 1) * 0.5);
            const int32_t edge = RoundToInt(regions.EdgeOffset(i, cx, cy));
            drip.start = IntPoint(cx, cy + edge - CeilToInt(Q * 0.5));
            drips.push_back(drip);
        }
    }
    return drips;
}

template int RenderDrip<unsigned char>(Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                       const SingleChannelImage<float>&, const NoiseField<double>&, const Settings&,
                                       const DripShading&, double, double, const IntPoint&, int, const MaskRegions&,
                                       int);
template int RenderDrip<unsigned short>(Image<unsigned short>&, const SingleChannelImage<unsigned short>&,
                                        const SingleChannelImage<float>&, const NoiseField<double>&, const Settings&,
                                        const DripShading&, double, double, const IntPoint&, int, const MaskRegions&,
                                        int);
template int32_t DripRootRows<unsigned char>(const SingleChannelImage<unsigned char>&, const MaskRegions&, int,
                                             double, const IntPoint&, std::vector<int32_t>&);
template int32_t DripRootRows<unsigned short>(const SingleChannelImage<unsigned short>&, const MaskRegions&, int,
                                              double, const IntPoint&, std::vector<int32_t>&);
template Rect DripWorkRect<unsigned char>(const SingleChannelImage<unsigned char>&, const MaskRegions&,
                                          const DripPlacement&);
template Rect DripWorkRect<unsigned short>(const SingleChannelImage<unsigned short>&, const MaskRegions&,
                                           const DripPlacement&);
template std::vector<std::vector<int32_t>> DripWaves<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                                    const MaskRegions&,
                                                                    const std::vector<DripPlacement>&, const Rect&);
template std::vector<std::vector<int32_t>> DripWaves<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                                     const MaskRegions&,
                                                                     const std::vector<DripPlacement>&, const Rect&);
template Rect DripReadRect<unsigned char>(const SingleChannelImage<unsigned char>&, const MaskRegions&,
                                          const DripPlacement&);
template Rect DripReadRect<unsigned short>(const SingleChannelImage<unsigned short>&, const MaskRegions&,
                                           const DripPlacement&);
template void DripPass<unsigned char>(DripPrepared<unsigned char>&, AbortTester&, ProgressUpdateSink&);
template void DripPass<unsigned short>(DripPrepared<unsigned short>&, AbortTester&, ProgressUpdateSink&);

} // namespace didora::drip
