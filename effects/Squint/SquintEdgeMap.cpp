/*
 * Draws the outlines of a picture in two phases. PrepareSquintEdgeMap turns one colour sample per
 * pixel into a float field, blurs it in place and then searches it for the steepest gradient;
 * DrawSquintCell later takes the same gradient again for its own pixels and divides by that
 * maximum. SquintSourceRect settles beforehand which rectangle the field covers, and so which
 * pixels compete for the maximum. The map must be complete before cells are drawn, since they read
 * its field without locking.
 */
#include "effects/Squint/SquintEdgeMap.h"

#include "engines/MultirateGaussianBlur.h"
#include "engines/SaturatedRect.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace didora::squint {

namespace {

/// Rows per piece of the parallel passes.
constexpr int32_t kBandRows = 32;

// Shared by both sample types and atomic, so preparations running at the same time lose no count.
std::atomic<int64_t> g_mapsMade{0};

/// The gradient magnitude of `field` at (x, y), a pixel of the inner
/// rectangle, in single precision.
inline float Gradient(const SingleChannelImage<float>& field, int32_t x, int32_t y)
{
    // Reads one sample to each side and one row up and down, so a pixel on the field's outermost
    // ring would reach outside the buffer. Callers stay within the map's inner rectangle.
    const float* row = field.SampleAddress(x, y);
    const float* above = field.SampleAddress(x, y - 1);
    const float* below = field.SampleAddress(x, y + 1);
    const float dx = (row[1] - row[-1]) * 0.5f;
    const float dy = (*below - *above) * 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

// Rounds up so that a partial last band is counted: 33 rows give (33 + 31) / 32 = 2 bands. An
// empty rectangle gives 0, and the passes over it do nothing.
int32_t BandCount(const Rect& r)
{
    return r.IsEmpty() ? 0 : (r.Height() + kBandRows - 1) / kBandRows;
}

// The last band is cut at the bottom: for rows 0 to 70, index 2 covers 64 to 70. The index must be
// below BandCount, or the top would lie past the bottom.
Rect Band(const Rect& r, int32_t index)
{
    const int32_t top = r.top + index * kBandRows;
    return Rect(r.left, top, r.right, std::min(r.bottom, top + kBandRows));
}

} // namespace

template <typename T>
Rect SquintSourceRect(const Settings& settings, const Rect& chunk, const Rect& scaledSelectionRect,
                      const RenderContext<T>& context)
{
    const Rect area = Rect::Intersection(
        SquintRenderArea(settings, scaledSelectionRect, context.imageRect, context.inverseScale), context.outputRect);
    // The union changes nothing while the chunk lies inside the area, so such chunks share one
    // rectangle and therefore one normaliser.
    return InflatedSaturated(area.United(chunk), SourceMargin(settings, scaledSelectionRect, context.referenceRect));
}

int32_t InputSampleIndex(const PixelFormat& format)
{
    const int32_t first = format.FirstColorIndex();
    return format.colorChannels >= 2 ? first + 1 : first;
}

template <typename T>
std::shared_ptr<const SquintEdgeMap> PrepareSquintEdgeMap(const Settings& settings, const RenderContext<T>& context,
                                                          int threads, AbortTester& abort, ProgressUpdateSink& progress)
{
    // Counted on entry, so a call that returns early without a field or is cancelled counts too.
    g_mapsMade.fetch_add(1);
    auto map = std::make_shared<SquintEdgeMap>();
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    // The gradient is taken per render pixel: at a pixel scale s (a preview
    // of a scaled copy) the same picture has gradients s times steeper, so
    // the floor of the normaliser grows with it and a gentle field is drawn
    // as dim as on the full picture. At scale 1 the floor is 1 / M.
    const float smallest = (1.0f / kMax) * static_cast<float>(TaskPixelScale(context));
    // Set before the early return, so a map without a field still carries the floor.
    map->normaliser = smallest;
    const Image<T>* source = context.source.get();
    if (!source || source->Bounds().IsEmpty())
        return map;

    // F: channel 1 times the gain.
    const Rect r = source->Bounds();
    map->field.reset(new SingleChannelImage<float>(r));
    SingleChannelImage<float>& field = *map->field;
    field.outsideValue = 0.0f;
    map->inner = r.Inflated(-1);
    // The gain mostly cancels out, because the gradients and their maximum both scale with it. It
    // changes the output only where the floor decides the normaliser.
    const float gain = static_cast<float>(settings.streakBrightness) * 0.099999994f;
    const int32_t index = InputSampleIndex(source->format);
    const int32_t step = source->format.samplesPerPixel;
    // Bands cover separate rows, so the threads write to the field without locks.
    ParallelFor(BandCount(r), threads, [&](int band) {
        const Rect rows = Band(r, band);
        for (int32_t y = rows.top; y < rows.bottom; ++y) {
            abort.ThrowIfAborted();
            const T* in = source->PixelAddress(r.left, y) + index;
            float* out = field.SampleAddress(r.left, y);
            for (int32_t x = 0; x < r.Width(); ++x, in += step)
                out[x] = static_cast<float>(*in) / kMax * gain;
        }
    });

    const float sigma = GhostSigma(settings, context.referenceRect, static_cast<float>(context.inverseScale));
    // Below this sigma the field stays unblurred and no progress is reported.
    if (static_cast<double>(sigma) >= 0.01) {
        MultirateGaussianBlur blur;
        blur.Init(sigma, sigma, r, 1);
        blur.threads = threads;
        blur.Apply(field, abort, &progress, 0.0, 1.0);
    }

    // The largest D (max is exact in any order).
    const Rect& inner = map->inner;
    const int32_t bands = BandCount(inner);
    // One slot per band keeps the threads from sharing a maximum. The start of -1 lies below any
    // magnitude, so an empty inner rectangle leaves the floor to win.
    std::vector<float> largest(static_cast<size_t>(std::max(bands, 0)), -1.0f);
    ParallelFor(bands, threads, [&](int band) {
        const Rect rows = Band(inner, band);
        float m = -1.0f;
        for (int32_t y = rows.top; y < rows.bottom; ++y)
            for (int32_t x = rows.left; x < rows.right; ++x)
                m = std::max(m, Gradient(field, x, y));
        largest[static_cast<size_t>(band)] = m;
    });
    float dmax = -1.0f;
    for (float m : largest)
        dmax = std::max(dmax, m);
    // The floor keeps the divisor above zero on a flat picture and stops faint gradients from
    // being stretched to full brightness. With 8-bit samples at scale 1 it is 1/255, so if the
    // largest gradient is a quarter of that, it is drawn as floor(63.75 + 0.5) = 64.
    map->normaliser = std::max(smallest, dmax);
    return map;
}

template <typename T>
void DrawSquintCell(const SquintEdgeMap& map, Image<T>& cell)
{
    constexpr float kMax = static_cast<float>(SampleTraits<T>::kMax);
    const PixelFormat& format = cell.format;
    const int32_t first = format.FirstColorIndex();
    const int32_t channels = format.colorChannels;
    const int32_t alpha = format.hasAlpha ? format.AlphaIndex() : -1;
    const int32_t step = format.samplesPerPixel;
    const Rect c = cell.Bounds();
    // Without a field this is empty, so the pointer is not dereferenced below and the colour
    // samples become 0.
    const Rect inner = map.field ? Rect::Intersection(map.inner, c) : Rect();
    const float n = map.normaliser;
    for (int32_t y = c.top; y < c.bottom; ++y) {
        T* out = cell.PixelAddress(c.left, y);
        for (int32_t x = c.left; x < c.right; ++x, out += step) {
            T value = 0;
            if (inner.ContainsPoint(x, y)) {
                // The steepest pixel has a gradient equal to n and gets the full value: floor(255
                // + 0.5) = 255 in 8 bits. The clamp keeps the cast within the sample range.
                const float v = std::floor(Gradient(*map.field, x, y) * kMax / n + 0.5f);
                value = static_cast<T>(std::min(std::max(v, 0.0f), kMax));
            }
            for (int32_t i = 0; i < channels; ++i)
                out[first + i] = value;
            if (alpha >= 0)
                out[alpha] = static_cast<T>(SampleTraits<T>::kMax);
        }
    }
}

int64_t SquintEdgeMapsMade()
{
    return g_mapsMade.load();
}

// The template bodies live in this source file, so other files can link only against the sample
// types instantiated here.
template Rect SquintSourceRect<unsigned char>(const Settings&, const Rect&, const Rect&,
                                              const RenderContext<unsigned char>&);
template Rect SquintSourceRect<unsigned short>(const Settings&, const Rect&, const Rect&,
                                               const RenderContext<unsigned short>&);
template std::shared_ptr<const SquintEdgeMap> PrepareSquintEdgeMap<unsigned char>(const Settings&,
                                                                                  const RenderContext<unsigned char>&,
                                                                                  int, AbortTester&,
                                                                                  ProgressUpdateSink&);
template std::shared_ptr<const SquintEdgeMap> PrepareSquintEdgeMap<unsigned short>(const Settings&,
                                                                                   const RenderContext<unsigned short>&,
                                                                                   int, AbortTester&,
                                                                                   ProgressUpdateSink&);
template void DrawSquintCell<unsigned char>(const SquintEdgeMap&, Image<unsigned char>&);
template void DrawSquintCell<unsigned short>(const SquintEdgeMap&, Image<unsigned short>&);

} // namespace didora::squint
