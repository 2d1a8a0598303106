#include "effects/Backlight/BacklightRenderStageTask.h"

#include "effects/Backlight/BacklightDistanceTransform.h"
#include "effects/Backlight/BacklightSampling.h"
#include "effects/framework/AbortTester.h"
#include "effects/framework/AdaptiveScaleFactor.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/RenderStatus.h"
#include "effects/framework/SizeUnits.h"
#include "engines/ColorGradient.h"
#include "engines/ColorGradientData.h"
#include "engines/ColorGradientEvaluator.h"
#include "engines/GaussianBlurIIR.h"
#include "engines/NoiseField.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/Numeric.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace didora::backlight {

namespace {

/// The contour level of the outline's distance transform: half the mask's range.
double MaskThreshold(const SingleChannelImage<unsigned char>&)
{
    return 127.5;
}
double MaskThreshold(const SingleChannelImage<unsigned short>&)
{
    return 16384.0;
}

/// A mask sample on the 16-bit scale (0..32768).
int32_t MaskTo16(unsigned char m)
{
    return (static_cast<int32_t>(m) * 32768 + 128) / 255;
}
int32_t MaskTo16(unsigned short m)
{
    return m;
}

/// A 16-bit layer sample in the layer's own depth.
inline unsigned char LayerSample(uint16_t v, unsigned char*)
{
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
    if (lastLow < low && v < low)
        first = FloorToInt((static_cast<double>(low) - v) * slices / (static_cast<double>(low) - lastLow)) - 2;
    if (lastHigh > high && v > high)
        first = FloorToInt((static_cast<double>(v) - high) * slices / (static_cast<double>(lastHigh) - high)) - 2;
    return first;
}

/// One entry of the slice table: the colour (alpha = the gradient's opacity,
/// 0..32768) and, in 16.16 fixed point, the inverse scale and the centre.
struct Slice {
    Pixel<unsigned short> colour;
    int64_t inverseScale = 65536;
    int64_t centreX = 0;
    int64_t centreY = 0;
};

/// What the slice pass reads.
struct SliceProjection {
    const SingleChannelImage<unsigned short>& light;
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
    unsigned short* accumulatorAlpha = accumulator.AlphaSample();
    unsigned short* colourAlpha = colour.AlphaSample();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        T* out = layer.PixelAddress(r.left, y);
        const int64_t py = static_cast<int64_t>(y) * 65536;
        const int32_t firstRow = Continuous ? FirstSliceOnAxis(y, R0.top, R0.bottom, B.top, B.bottom, p.slices) : 0;
        for (int32_t x = r.left; x < r.right; ++x, out += layer.pixelStep) {
            accumulator = p.table[0].colour;
            const uint32_t here = p.light.GetValue(IntPoint(x, y));
            *accumulatorAlpha =
                static_cast<unsigned short>(std::min<uint32_t>(32768, (here * *accumulatorAlpha) >> 15));
            int32_t first = 0;
            if (Continuous)
                first =
                    std::max(0, std::min(FirstSliceOnAxis(x, R0.left, R0.right, B.left, B.right, p.slices), firstRow));
            const int64_t px = static_cast<int64_t>(x) * 65536;
            for (int32_t j = first; j < N; ++j) {
                const Slice& slice = p.table[static_cast<size_t>(j)];
                const int64_t sx = (((px - slice.centreX) * slice.inverseScale) >> 16) + p.centreX;
                const int64_t sy = (((py - slice.centreY) * slice.inverseScale) >> 16) + p.centreY;
                const uint32_t X = SampleBilinearFixed(p.light, sx, sy);
                if (X == 0)
                    continue;
                colour = slice.colour;
                *colourAlpha = static_cast<unsigned short>(std::min<uint32_t>(32768, (*colourAlpha * X) >> 15));
                accumulator.CompositeOver(colour, accumulator);
            }
            for (int32_t c = 0; c < samples; ++c)
                out[c] = LayerSample(accumulator.data[c], out);
        }
        if (progress)
            progress->SetProgress(static_cast<double>(y - r.top + 1) / r.Height());
    }
}

} // namespace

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

    // Mask, progress ranges and the projection's geometry.
    const auto mask = SelectionMaskForDepth(context->scaledMask, context->scaledFilterRect);
    ProgressRange lightProgress(sink, 0.0, 0.1);
    ProgressRange blurProgress(sink, 0.1, 0.2);
    ProgressRange sliceProgress(sink, 0.2, 0.9);
    ProgressRange compositeProgress(sink, 0.9, 1.0);
    const BacklightGeometry geometry(settings, context->referenceRect, pixelScale, R0);
    const Rect layerRect = Rect::Intersection(geometry.A.United(geometry.C), cell.Bounds());

    // Per-slice opacity.
    const bool outline = settings.mode == kModeOutline;
    const int32_t opacity = settings.opacity;
    double J = outline ? opacity / 200.0 : opacity / 400.0;
    const int32_t sliceCount = settings.slices;
    double P;
    if (sliceCount >= 100) {
        P = static_cast<double>(geometry.reach) / (0.75 * geometry.d) / 3.5;
        J = 3.5 * J;
    } else {
        P = sliceCount;
        J = J * static_cast<double>(geometry.reach) / P;
    }
    const double Q = 2.0 * Clamp01(J);
    const int32_t S = std::min(32768, static_cast<int32_t>(Clamp01(Q) * 32768.0));

    // The light source.
    SingleChannelImage<unsigned short> light(geometry.A);
    light.Fill(0);
    light.outsideValue = 0;
    if (outline) {
        BacklightDistanceTransform<T> transform(light, geometry.d, static_cast<float>(Q));
        transform.Initialize(*mask, 10.0, light.Bounds(), MaskThreshold(*mask));
        transform.Compute(abort, &lightProgress);
    } else {
        const Rect r = Rect::Intersection(mask->Bounds(), light.Bounds());
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const T* m = mask->SampleAddress(r.left, y);
            unsigned short* l = light.SampleAddress(r.left, y);
            for (int32_t i = 0; i < r.Width(); ++i)
                l[i] = static_cast<unsigned short>((MaskTo16(m[i]) * S) >> 15);
            lightProgress.SetProgress(static_cast<double>(y - r.top + 1) / r.Height());
        }
    }

    // Streaks: negative noise darkens the light, positive noise leaves it.
    const int32_t streaks = settings.streaks;
    const double amplitude = streaks / 50.0;
    const float streakSize = MultiModeValueToPixels(context->referenceRect, static_cast<float>(pixelScale),
                                                    AdaptiveScaleFactor(kStreakSize), settings.streakSize);
    const NoiseField<double> noise(DoublePoint(streakSize, streakSize), amplitude, settings.seed, pixelScale, false,
                                   IntPoint(context->selectionRect.Width(), context->selectionRect.Height()), true);
    if (amplitude > 0.0) {
        const Rect r = light.Bounds();
        for (int32_t y = r.top; y < r.bottom; ++y) {
            abort.ThrowIfAborted();
            unsigned short* l = light.SampleAddress(r.left, y);
            for (int32_t x = r.left; x < r.right; ++x, ++l) {
                const double n = Clamp01(noise.ValueAtPixel(IntPoint(x, y)) + 1.0);
                *l = static_cast<unsigned short>(
                    std::min<int32_t>(32768, (*l * static_cast<int32_t>(n * 32768.0)) >> 15));
            }
        }
    }

    // Blur (zeros beyond the light image).
    if (geometry.f > 0.1) {
        KWResult result;
        GaussianBlurIIR(result, light, std::max(geometry.f, 0.5), &abort, false, &blurProgress, 0.0, 1.0);
        ThrowOnRenderStatus(result);
    }

    // The coloured layer: the source's format with an alpha sample.
    PixelFormat layerFormat = cell.format;
    layerFormat.hasAlpha = true;
    layerFormat.UpdateSamplesPerPixel();
    std::unique_ptr<Image<T>> layer;
    if (!layerRect.IsEmpty()) {
        layer.reset(new Image<T>(layerFormat, layerRect));
        ProjectSlices(settings, light, P, *layer, geometry, R0, &sliceProgress);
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
                                                const Rect& outputBounds, ProgressUpdateSink* progress)
{
    const RenderContext<T>& context = *this->context;
    DummyAbortTester never;
    AbortTester& abort = context.abortTester ? *context.abortTester : never;
    abort.ThrowIfAborted();

    // Slice count, expansion and the centre of the output bounds.
    const int32_t N = std::max(2, CeilToInt(slices));
    const double k = geometry.u;
    const Rect& R0 = outputBounds;
    const Rect& B = geometry.B;
    const double cx = (static_cast<double>(R0.right) - R0.left - 1.0) * 0.5 + R0.left;
    const double cy = (static_cast<double>(R0.bottom) - R0.top - 1.0) * 0.5 + R0.top;
    const int64_t Cx = static_cast<int64_t>(std::floor(65536.0 * cx + 0.5));
    const int64_t Cy = static_cast<int64_t>(std::floor(65536.0 * cy + 0.5));

    // The slice table.
    ColorGradientData data;
    data.FromString(settings.gradient);
    ColorGradient gradient;
    gradient.FromData(data);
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
        const int32_t location =
            static_cast<int32_t>((static_cast<int64_t>(i) << 32) / (static_cast<int64_t>(N - 1) << 16));
        evaluator.EvaluateToPixel16(location, slice.colour);
        const double t = i * (1.0 / (N - 1));
        slice.inverseScale = static_cast<int64_t>(std::floor(65536.0 / (1.0 + k * t) + 0.5));
        slice.centreX = static_cast<int64_t>(std::floor((cosTheta * geometry.D * t + cx) * 65536.0 + 0.5));
        slice.centreY = static_cast<int64_t>(std::floor((-sinTheta * geometry.D * t + cy) * 65536.0 + 0.5));
    }

    // Every layer pixel, its kernel chosen by the projection's kind.
    const SliceProjection projection{light, table, R0, B, slices, Cx, Cy};
    if (settings.slices >= 100)
        ProjectRows<T, true>(projection, layer, abort, progress);
    else
        ProjectRows<T, false>(projection, layer, abort, progress);
}

template class BacklightRenderStageTask<unsigned char>;
template class BacklightRenderStageTask<unsigned short>;

} // namespace didora::backlight
