#include "effects/MotionTrail/MotionTrailRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace didora::motiontrail {

namespace {

/// Rows drawn together: the band's accumulation stays in the caches while
/// every sample passes over it.
constexpr int32_t kBandRows = 16;
/// The width a column of parts aims at: a sample's reads of one band of
/// rows of it (both levels) and the band's accumulation stay within a
/// core's cache from one sample to the next.
constexpr int32_t kPartColumns = 1500;
/// The rows of one part: two bands.
constexpr int32_t kPartRows = 2 * kBandRows;
/// The most parts of one output.
constexpr int64_t kMaxParts = 4096;

inline unsigned char ToTrailDepth(uint32_t v, unsigned char*)
{
    return static_cast<unsigned char>((v * 255u + 16384u) >> 15);
}
inline unsigned short ToTrailDepth(uint32_t v, unsigned short*)
{
    return static_cast<unsigned short>(v);
}

template <typename T>
inline T Mixed(double p1, double p2, double amount)
{
    const double m = SampleTraits<T>::kMax;
    const double v = p1 + (p2 - p1) * amount + 0.5;
    return static_cast<T>(v < 0.0 ? 0.0 : (v > m ? m : v));
}

} // namespace

template <typename T>
std::vector<Rect> MotionTrailRenderStageTask<T>::SplitOutput(const Rect& bounds, int count)
{
    (void)count;
    std::vector<Rect> parts;
    if (bounds.IsEmpty())
        return parts;
    const int64_t width = static_cast<int64_t>(bounds.right) - bounds.left;
    const int64_t height = static_cast<int64_t>(bounds.bottom) - bounds.top;
    const int64_t columns = std::max<int64_t>(1, (width + kPartColumns / 2) / kPartColumns);
    // Whole bands, and taller parts where the list would grow past kMaxParts.
    const int64_t wanted = std::max<int64_t>(kPartRows, height * columns / kMaxParts + 1);
    const int64_t rows = (wanted + kBandRows - 1) / kBandRows * kBandRows;
    parts.reserve(static_cast<size_t>(columns * ((height + rows - 1) / rows)));
    for (int64_t i = 0; i < columns; ++i) {
        const int32_t left = static_cast<int32_t>(bounds.left + width * i / columns);
        const int32_t right = static_cast<int32_t>(bounds.left + width * (i + 1) / columns);
        for (int64_t top = bounds.top; top < bounds.bottom; top += rows)
            parts.emplace_back(left, static_cast<int32_t>(top), right,
                               static_cast<int32_t>(std::min<int64_t>(bounds.bottom, top + rows)));
    }
    return parts;
}

template <typename T>
void MotionTrailRenderStageTask<T>::CompositeRows(const PreparedTrail& trail, const uint16_t* acc, Image<T>& cell,
                                                  int32_t y0, int32_t y1, const SingleChannelImage<T>* mask)
{
    const Rect& r = cell.Bounds();
    const PixelFormat& cf = cell.format;
    const int32_t channels = trail.colorChannels;
    const int32_t C = channels + 1;
    const double maximum = SampleTraits<T>::kMax;
    const double O = trail.maskSelection;
    PixelFormat tf(cf.colorModel, cf.colorChannels, true, 1, cf.alphaLast);
    Pixel<T> t(tf);
    Pixel<T> c(cf);
    Pixel<T> p1(cf);
    Pixel<T> p2(cf);
    T* tColour = t.ColorSamples();
    T* tAlpha = t.AlphaSample();
    const int32_t samples = cf.samplesPerPixel;
    if (cf.colorChannels != channels)
        return;
    for (int32_t y = y0; y < y1; ++y) {
        const uint16_t* a = acc + static_cast<size_t>(y - y0) * r.Width() * C;
        T* out = cell.PixelAddress(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, a += C, out += cell.pixelStep) {
            const uint32_t alpha = a[channels];
            const uint32_t scaled = (static_cast<uint32_t>(trail.trailOpacity) * alpha) >> 15;
            const T trailAlpha = ToTrailDepth(scaled, static_cast<T*>(nullptr));
            if (trailAlpha == 0)
                continue; // t over c and c over t are both c
            for (int32_t k = 0; k < channels; ++k) {
                // Straight colour: min(32768, (v 32768 + a / 2) / a).
                const uint32_t v = std::min<uint32_t>(32768u, (a[k] * 32768u + alpha / 2u) / alpha);
                tColour[k] = ToTrailDepth(v, static_cast<T*>(nullptr));
            }
            *tAlpha = trailAlpha;
            std::memcpy(c.data, out, sizeof(T) * static_cast<size_t>(samples));
            if (!mask || cf.hasAlpha) {
                double amount = O;
                if (mask)
                    amount = O * mask->GetValue(IntPoint(x, y)) / maximum;
                p1.CompositeOver(t, c);
                p2.CompositeOver(c, t);
                for (int32_t k = 0; k < samples; ++k)
                    out[k] = Mixed<T>(p1.data[k], p2.data[k], amount);
            } else {
                const double mv = mask->GetValue(IntPoint(x, y));
                const double kept = (1.0 - mv / maximum * O) * trailAlpha + 0.5;
                *tAlpha = static_cast<T>(kept < 0.0 ? 0.0 : (kept > maximum ? maximum : kept));
                c.CompositeOver(t, c);
                std::memcpy(out, c.data, sizeof(T) * static_cast<size_t>(samples));
            }
        }
    }
}

template <typename T>
void MotionTrailRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    AbortTester& abort = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    const double scale = this->PixelScale();

    ProgressRange preparing(&sink, 0.0, 0.1);
    const std::shared_ptr<const PreparedTrail> trail = this->Prepared().Get(
        [&](const typename PreparedCellTask<T, Settings, PreparedTrail>::Preparation::ParallelFor& parallelFor) {
            return MakePreparedTrail<T>(settings, context, scale, abort, preparing, this->Prepared().Threads(),
                                        parallelFor);
        });
    const Rect r = cell.Bounds();
    if (trail->samples.empty() || r.IsEmpty()) {
        sink.SetProgress(1.0);
        return;
    }
    // Without the layer's transparency as the shape, the selection weighs the
    // object against the trail. The cell reads it only over itself: without a
    // selection, the fully selected stand-in covers the cell, not the picture.
    boost::shared_ptr<SingleChannelImage<T>> mask;
    if (!context.layerTransparencyIsMask)
        mask = SelectionMaskForDepth(context.scaledMask, Rect::Intersection(r, context.scaledSelectionRect));

    const int32_t C = trail->colorChannels + 1;
    std::vector<uint16_t> acc(static_cast<size_t>(r.Width()) * kBandRows * C);
    for (int32_t y0 = r.top; y0 < r.bottom; y0 += kBandRows) {
        abort.ThrowIfAborted();
        const int32_t y1 = std::min(r.bottom, y0 + kBandRows);
        std::fill(acc.begin(), acc.end(), uint16_t{0});
        DrawBand(*trail, Rect(r.left, y0, r.right, y1), acc.data());
        CompositeRows(*trail, acc.data(), cell, y0, y1, mask.get());
        sink.SetProgress(0.1 + 0.9 * (y1 - r.top) / r.Height());
    }
}

template class MotionTrailRenderStageTask<unsigned char>;
template class MotionTrailRenderStageTask<unsigned short>;

} // namespace didora::motiontrail
