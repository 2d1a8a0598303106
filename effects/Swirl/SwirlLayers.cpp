/*
 * Builds the two layers that a Swirl render reads. MakePreparedSwirl checks the rectangle,
 * allocates both layers, fills the flow from noise or from image brightness, and then paints the
 * colour layer. Both flow sources end in FlowOver, which works out the twist's sine and cosine
 * once and hands bands of rows to FlowRows. There a band first samples the pattern with a
 * one-pixel border, then turns neighbour differences into unit vectors. Bands write to separate
 * rows of one flow field and share a shelf of scratch buffers.
 */
#include "effects/Swirl/SwirlLayers.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/NoisyColorLayer.h"
#include "effects/framework/RowBands.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/DoubleField.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/NoiseField.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "image/core/ScratchShelf.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace didora::swirl {

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 28;
constexpr int32_t kRowsPerPiece = 32;

/// A scalar pattern over rows [y0 - 1, y1 + 1) and columns [left - 1, right
/// + 1) of R (the caller's band), row-major.
struct Band {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    std::vector<double> values;
    // The origin is subtracted before indexing, so R may start at negative coordinates. With left
    // = -1, top = 3 and width = 6, At(2, 4) reads index 1 * 6 + 3 = 9. Nothing checks the range; x
    // and y must lie within the band and its border.
    double At(int32_t x, int32_t y) const { return values[static_cast<size_t>(y - top) * width + (x - left)]; }
};

/// The flow of rows [y0, y1) of R from a pattern `value(x, y)` (defined on R
/// grown by 1 without tiling; with tiling coordinates are wrapped into R
/// before they are asked for).
void FlowRows(const Rect& R, bool tile, double cosine, double sine, int32_t y0, int32_t y1,
              const std::function<double(int32_t, int32_t)>& value, SingleChannelImage<Vector2<float>>& flow,
              ScratchShelf<double>& shelf)
{
    Band band;
    band.values = shelf.Take();
    // Hands the buffer back on every way out of the function, including an exception from the
    // resize or from `value`.
    struct GiveBack {
        Band& band;
        ScratchShelf<double>& shelf;
        ~GiveBack() { shelf.Give(std::move(band.values)); }
    } giveBack{band, shelf};
    band.left = R.left - 1;
    band.top = y0 - 1;
    band.width = R.Width() + 2;
    // A reused buffer may still hold another band's numbers; the loop below overwrites every
    // element before any is read. For 32 rows of an R 100 pixels wide this is 102 * 34 = 3468
    // values.
    band.values.resize(static_cast<size_t>(band.width) * (y1 - y0 + 2));
    for (int32_t y = y0 - 1; y < y1 + 1; ++y) {
        for (int32_t x = R.left - 1; x < R.right + 1; ++x) {
            int32_t px = x;
            int32_t py = y;
            // Border coordinates wrap to the opposite edge. With R.left = 10 and a width of 100, x
            // = 9 becomes 10 + 99 = 109, the last column, so the flow matches up across the seam.
            if (tile) {
                px = R.left + PositiveModulo(x - R.left, R.Width());
                py = R.top + PositiveModulo(y - R.top, R.Height());
            }
            band.values[static_cast<size_t>(y - band.top) * band.width + (x - band.left)] = value(px, py);
        }
    }
    for (int32_t y = y0; y < y1; ++y) {
        Vector2<float>* out = flow.PixelAddress(R.left, y);
        for (int32_t x = R.left; x < R.right; ++x, ++out) {
            double gx = band.At(x + 1, y) - band.At(x - 1, y);
            double gy = band.At(x, y + 1) - band.At(x, y - 1);
            // TurnedFlow normalises the vector, so halving does not change its direction. It
            // matters only near the 1e-10 limit: a lone difference of 1.5e-10 keeps its direction
            // without tiling, but drops to 0.75e-10 with tiling and takes the fallback.
            if (tile) {
                gx *= 0.5;
                gy *= 0.5;
            }
            *out = TurnedFlow(gx, gy, cosine, sine);
        }
    }
}

/// The flow of every row of R from `value`, turned by the twist, in bands
/// through the parallel loop.
void FlowOver(const Settings& s, const Rect& R, AbortTester& abort, const SwirlParallelFor& parallelFor,
              const std::function<double(int32_t, int32_t)>& value, SingleChannelImage<Vector2<float>>& flow)
{
    const double t = TwistAngle(s);
    const double c = std::cos(t);
    const double n = std::sin(t);
    // Every band's pattern is written whole before it is read.
    ScratchShelf<double> shelf;
    ForRowBands(parallelFor, R.top, R.bottom, kRowsPerPiece, [&](int32_t y0, int32_t y1) {
        // Cancelling takes effect between bands; a band that has started runs to its end.
        abort.ThrowIfAborted();
        FlowRows(R, s.tile, c, n, y0, y1, value, flow, shelf);
    });
}

template <typename T>
void FlowFromNoise(const Settings& s, const RenderContext<T>& context, double scale, const Rect& R, AbortTester& abort,
                   ProgressUpdateSink& progress, const SwirlParallelFor& parallelFor,
                   SingleChannelImage<Vector2<float>>& flow)
{
    // The scale passed here is 1, unlike in FlowFromImage, because NoiseField is given the render
    // scale itself. Passing it in both places would apply it twice.
    const double cell =
        MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kFeatureSize), s.featureSize);
    // A render pixel stands for about scale x scale pixels of the full picture, so R is taken back
    // to full size to match the units of `cell`.
    const Rect full = R.Scaled(scale);
    const NoiseField<double> noise(DoublePoint(cell, cell), 1.0, s.seed, scale, s.tile,
                                   IntPoint(full.Width(), full.Height()), true);
    abort.ThrowIfAborted();
    FlowOver(
        s, R, abort, parallelFor, [&](int32_t x, int32_t y) { return noise.LatticeNoiseAtPixel(IntPoint(x, y)); },
        flow);
    progress.SetProgress(0.5);
}

template <typename T>
double Brightness(const T* pixel, const PixelFormat& f)
{
    const T* colour = pixel + f.FirstColorIndex();
    double sum = 0.0;
    for (int32_t c = 0; c < f.colorChannels; ++c)
        sum += colour[c];
    // The mean is cut to a whole sample value before scaling: 8-bit colours 10, 20 and 31 sum to
    // 61, give 20, and return 20 / 255. A format without colour channels yields 0 instead of
    // dividing by zero.
    const double mean = f.colorChannels > 0 ? std::trunc(sum / f.colorChannels) : 0.0;
    return mean / SampleTraits<T>::kMax;
}

template <typename T>
void FlowFromImage(const Settings& s, const RenderContext<T>& context, double scale, const Rect& R, AbortTester& abort,
                   ProgressUpdateSink& progress, int threads, const SwirlParallelFor& parallelFor,
                   SingleChannelImage<Vector2<float>>& flow)
{
    // Measured in render pixels, since the blur works on the render grid.
    const double feature = MultiModeValueToPixels(context.referenceRect, static_cast<float>(scale),
                                                  AdaptiveScaleFactor(kFeatureSize), s.featureSize);
    // L has to cover every coordinate FlowRows asks for: the extra pixel serves its border, while
    // wrapped coordinates stay inside R.
    const Rect Rl = s.tile ? R : R.Inflated(1);
    SingleChannelImage<float> L(Rl);
    const Image<T>* source = context.source.get();
    // Pixels outside the source count as black. Where a bright image ends at the edge of R, the
    // gradient there therefore points inwards.
    const Rect inside = source ? Rect::Intersection(Rl, source->Bounds()) : Rect();
    ForRowBands(parallelFor, Rl.top, Rl.bottom, kRowsPerPiece, [&](int32_t y0, int32_t y1) {
        abort.ThrowIfAborted();
        for (int32_t y = y0; y < y1; ++y) {
            float* row = L.PixelAddress(Rl.left, y);
            for (int32_t x = Rl.left; x < Rl.right; ++x) {
                const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
                row[x - Rl.left] =
                    in ? static_cast<float>(Brightness(source->PixelAddress(x, y), source->format)) : 0.0f;
            }
        }
    });
    const float sigma = static_cast<float>(0.3 * feature);
    // A feature of 40 pixels gives a sigma of 12. Below about 0.03 pixels, which includes the
    // permitted size 0, the blur is skipped and the raw brightness is used.
    if (sigma >= 0.01f) {
        MultirateGaussianBlur blur;
        blur.threads = threads;
        blur.Init(sigma, sigma, Rl, 0);
        blur.Apply(L, abort, nullptr, 0.0, 0.0);
    }
    abort.ThrowIfAborted();
    progress.SetProgress(0.25);
    // The blur must be finished by now: from here on L is only read, which lets the bands share it
    // without locking.
    FlowOver(
        s, R, abort, parallelFor, [&](int32_t x, int32_t y) { return static_cast<double>(*L.PixelAddress(x, y)); },
        flow);
    progress.SetProgress(0.5);
}

template <typename T>
void FillColorLayer(const Settings& s, const RenderContext<T>& context, double scale, AbortTester& abort,
                    const SwirlParallelFor& parallelFor, Image<T>& layer)
{
    const Rect& R = layer.Bounds();
    const DoubleField noise(s.seed, false, IntPoint(R.Width(), R.Height()), StreakAmplitude(s));
    // Every mode except kLayerFillMode2 paints color0. A mode that is neither this one nor
    // kLayerFillMode0 is thus solid too, but StreakAmplitude gives it the plain detail value.
    const bool fromImage = s.colorSource.mode == kLayerFillMode2;
    Pixel<T> solid(layer.format);
    solid.SetOpaque();
    if (!fromImage)
        solid = ColorToPixel<T>(s.colorSource.color0, layer.format);
    PaintNoisyColorLayer(noise, solid, context.source.get(), fromImage, true, abort, parallelFor, layer,
                         StreakSamplesPerSide(scale));
}

} // namespace

Vector2<float> TurnedFlow(double gx, double gy, double cosine, double sine)
{
    const double length = std::sqrt(gx * gx + gy * gy);
    // The negated test also catches NaN. Flat areas take (1, 0), which is then turned like any
    // other direction, so they share one common flow.
    if (!(length >= 1e-10)) {
        gx = 1.0;
        gy = 0.0;
    } else {
        gx /= length;
        gy /= length;
    }
    // With a twist of 100 the cosine is about 0 and the sine about 1, so (1, 0) becomes (0, -1):
    // the flow runs across the gradient, along lines of equal value. With a twist of 0 it follows
    // the gradient itself.
    return Vector2<float>(static_cast<float>(cosine * gx + sine * gy), static_cast<float>(-sine * gx + cosine * gy));
}

template <typename T>
std::shared_ptr<const PreparedSwirl<T>>
MakePreparedSwirl(const Settings& s, const RenderContext<T>& context, double scale, AbortTester& abort,
                  ProgressUpdateSink& progress, int threads, const SwirlParallelFor& parallelFor)
{
    const Rect R = context.scaledSelectionRect;
    // A context without a source also yields null, so callers must test the result before using
    // it.
    if (R.IsEmpty() || !context.source)
        return nullptr;
    // The count includes the one-pixel border, and the cast makes the product 64-bit. A 16382 x
    // 16382 rectangle gives exactly 2^28 and still passes; one more column throws.
    if (static_cast<int64_t>(R.Width() + 2) * (R.Height() + 2) > kMaxPixels)
        throw std::bad_alloc();
    PixelFormat format = context.source->format;
    format.alphaStraight = 1;
    auto prepared = std::make_shared<PreparedSwirl<T>>(R, format);
    if (s.pattern == kPatternRandom)
        FlowFromNoise(s, context, scale, R, abort, progress, parallelFor, prepared->flow);
    else
        FlowFromImage(s, context, scale, R, abort, progress, threads, parallelFor, prepared->flow);
    FillColorLayer(s, context, scale, abort, parallelFor, prepared->colorLayer);
    progress.SetProgress(1.0);
    return prepared;
}

// The template's body lives in this file, so each sample type in use needs its own instantiation
// here, or callers fail to link.
template std::shared_ptr<const PreparedSwirl<unsigned char>>
MakePreparedSwirl<unsigned char>(const Settings&, const RenderContext<unsigned char>&, double, AbortTester&,
                                 ProgressUpdateSink&, int, const SwirlParallelFor&);
template std::shared_ptr<const PreparedSwirl<unsigned short>>
MakePreparedSwirl<unsigned short>(const Settings&, const RenderContext<unsigned short>&, double, AbortTester&,
                                  ProgressUpdateSink&, int, const SwirlParallelFor&);

} // namespace didora::swirl
