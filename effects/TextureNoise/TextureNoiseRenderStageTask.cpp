/*
 * Draws one cell of a texture noise render. Render turns the settings into a walk rectangle, a
 * rotation about the selection's centre, an optional solid colour and up to four noise fields.
 * WalkCell then samples those fields at the rotated position of each pixel, and ApplyNoiseToPixel
 * applies the four values to the colour and alpha samples. The fields must exist before the walk
 * starts, and the merge with the source comes last because it works on the finished cell. CMYK
 * sources leave before any of this.
 */
#include "effects/TextureNoise/TextureNoiseRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/CellNoiseField.h"
#include "engines/FractalFields.h"
#include "image/core/ColorFormulas.h"
#include "image/core/Numeric.h"
#include "image/core/SampleTraits.h"

#include <cmath>

namespace didora::texturenoise {

namespace {

/// The noise of one task: a field per channel of the noise, null where the
/// amount is 0 (such a field is 0 everywhere), and the sign of 'TNin'.
struct TaskNoise {
    std::unique_ptr<NoiseField<double>> hue;
    std::unique_ptr<NoiseField<double>> saturation;
    std::unique_ptr<NoiseField<double>> brightness;
    std::unique_ptr<NoiseField<double>> opacity;
    // Applied when sampling and not in the amplitude, so an inverted render uses the very same
    // fields with their values negated.
    double sign = 1.0;

    /// sign x the field's value at p, 0 without a field.
    double At(const NoiseField<double>* field, const DoublePoint& p) const
    {
        return field ? sign * field->ValueAtPoint(p) : 0.0;
    }
};

/// Seed arithmetic wraps.
int32_t SeedPlus(int32_t seed, uint32_t n)
{
    // The sum is made unsigned because signed overflow is undefined in C++: seed 2147483647 plus 1
    // becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(seed) + n);
}

/// The pixels of `walk` inside `cell`, row by row from the top.
template <typename T, bool Rgb>
void WalkCell(const TaskNoise& noise, const DoublePoint& centre, double angle, const Image<T>* source,
              const Pixel<T>* solid, Image<T>& cell, const Rect& walk, AbortTester& abort, ProgressUpdateSink& progress)
{
    // The angle is in radians and the same for the whole cell, so sine and cosine are worked out
    // once.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const PixelFormat& outputFormat = cell.format;
    // The walk must not be empty, or the progress below would divide by zero; Render checks this
    // before calling.
    const double total = static_cast<double>(walk.Area());
    for (int32_t y = walk.top; y < walk.bottom; ++y) {
        // Asked once per row, so a cancelled render stops after at most one more row.
        abort.ThrowIfAborted();
        T* out = cell.PixelAddress(walk.left, y);
        for (int32_t x = walk.left; x < walk.right; ++x, out += outputFormat.samplesPerPixel) {
            // x and y are render coordinates, not offsets into the cell, so two neighbouring cells
            // sample one continuous texture.
            const double dx = x - centre.x;
            const double dy = y - centre.y;
            // The sampling position is turned, not the image. With a quarter turn (c = 0, s = 1),
            // a pixel 10 to the right of the centre takes the noise found 10 below it.
            const DoublePoint p(dx * c - dy * s + centre.x, dy * c + dx * s + centre.y);
            const double nh = noise.At(noise.hue.get(), p);
            const double ns = noise.At(noise.saturation.get(), p);
            const double nb = noise.At(noise.brightness.get(), p);
            const double no = noise.At(noise.opacity.get(), p);
            // Without a solid pixel the source is dereferenced, so the caller must pass at least
            // one of the two.
            if (solid) {
                TextureNoiseRenderStageTask<T>::template ApplyNoiseToPixel<Rgb>(solid->data, solid->format, out,
                                                                                outputFormat, nh, ns, nb, no);
            } else {
                TextureNoiseRenderStageTask<T>::template ApplyNoiseToPixel<Rgb>(
                    source->PixelAddress(x, y), source->format, out, outputFormat, nh, ns, nb, no);
            }
        }
        // The product is computed in double, so large areas cannot overflow. For a walk of 50 x
        // 28, the 14th row reports 14 x 50 / 1400 = 0.5, and the last row reports 1.
        progress.SetProgress(static_cast<double>(y - walk.top + 1) * walk.Width() / total);
    }
}

} // namespace

std::unique_ptr<NoiseField<double>> MakeTextureField(int32_t texture, const DoublePoint& cell, double amplitude,
                                                     int32_t seed, double persistence, double scale, bool tileable,
                                                     const IntPoint& period)
{
    switch (texture) {
    case kSmoothLumps:
        return std::make_unique<NoiseField<double>>(cell, amplitude, seed, scale, tileable, period, true);
    case kWrinkledFractal:
        return std::make_unique<SymmetricTurbulenceField>(cell, amplitude, seed, persistence, scale, tileable, period,
                                                          true);
    // The three cellular fields take no persistence, so the roughness setting has no effect on
    // them.
    case kDots:
        return std::make_unique<CellNoiseField>(cell, amplitude, seed, scale, tileable, period);
    case kCrinkles:
        return std::make_unique<CrumpleCellNoiseField>(cell, amplitude, seed, scale, tileable, period);
    case kDiamonds:
        return std::make_unique<ManhattanCellNoiseField>(cell, amplitude, seed, scale, tileable, period);
    // Takes Smooth Fractal and every unknown code, so the function returns a field for any input.
    default:
        return std::make_unique<FBMField<double>>(cell, amplitude, seed, persistence, scale, tileable, period, true);
    }
}

template <typename T>
template <bool Rgb>
void TextureNoiseRenderStageTask<T>::ApplyNoiseToPixel(const T* source, const PixelFormat& sourceFormat, T* output,
                                                       const PixelFormat& outputFormat, double nh, double ns, double nb,
                                                       double no)
{
    const double m = SampleTraits<T>::kMax;
    // Source and output positions are looked up separately, since one format may put alpha first
    // and the other last.
    const T* in = source + sourceFormat.FirstColorIndex();
    T* out = output + outputFormat.FirstColorIndex();
    if (Rgb) {
        double red = in[0] / m;
        double green = in[1] / m;
        double blue = in[2] / m;
        double h, s, v;
        RgbToHsv(red, green, blue, h, s, v);
        // Hue is a circle: 0.9 + 0.25 gives 0.15 and does not stop at 1.
        h = WrapCoordinate(h + nh, 1.0);
        // Scaling by s keeps a pure grey (s = 0) grey, where adding ns would give it an arbitrary
        // tint. The two branches meet at 0.2, where 5 x 0.2 = 1. Example: s = 0.05 with ns = 0.4
        // becomes 0.15.
        if (s < 0.2)
            s = s + 5.0 * ns * s;
        else
            s = s + ns;
        s = Clamp01(s);
        v = Clamp01(v + nb);
        HsvToRgb(h, s, v, red, green, blue);
        out[0] = UnitSample<T>(red);
        out[1] = UnitSample<T>(green);
        out[2] = UnitSample<T>(blue);
    } else {
        // The smaller count keeps both the reads and the writes inside their pixels when the
        // formats differ.
        const int32_t channels = std::min(sourceFormat.colorChannels, outputFormat.colorChannels);
        for (int32_t i = 0; i < channels; ++i)
            out[i] = UnitSample<T>(in[i] / m + nb);
    }
    // If only the output has alpha, its sample is left as it was.
    if (sourceFormat.hasAlpha && outputFormat.hasAlpha) {
        const double alpha = source[sourceFormat.AlphaIndex()] / m;
        // An opaque pixel can only lose opacity, as the result is clamped to 1. With no = -0.3,
        // 255 becomes trunc(178.5) = 178.
        output[outputFormat.AlphaIndex()] = UnitSample<T>((no + 1.0) * alpha);
    }
}

template <typename T>
void TextureNoiseRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    Image<T>& cell = this->Cell();
    const Image<T>* source = context.source.get();

    // Nothing is done for CMYK images but handing the source back.
    if (source && source->format.colorModel == ColorModelCMYK) {
        cell.CopyRectFrom(*source, source->Bounds());
        return;
    }

    const Rect walk = Rect::Intersection(context.scaledSelectionRect, cell.Bounds());
    const bool fromImage = settings.colorSource.mode == kLayerFillMode2;
    // With the image as colour source but no image there is nothing to read, so only the merge
    // below runs.
    if (!walk.IsEmpty() && (source || !fromImage)) {
        const double scale = this->PixelScale();
        const IntPoint period(context.selectionRect.Width(), context.selectionRect.Height());
        const Rect& reference = context.referenceRect;
        // Sizes are taken at scale 1, in full-resolution pixels, because the field divides by the
        // pixel scale itself; scaling here too would shrink the texture twice.
        DoublePoint feature(
            MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kFeatureWidth), settings.featureWidth),
            MultiModeValueToPixels(reference, 1.0f, AdaptiveScaleFactor(kFeatureHeight), settings.featureHeight));
        if (IsCellTexture(settings.texture))
            feature = DoublePoint(feature.x * 3.0, feature.y * 3.0);
        // Maps roughness 0 to 0.25, 50 to 0.5 and 100 to 0.75.
        const double persistence = settings.roughness * 0.005 + 0.25;

        const PixelFormat& format = source ? source->format : cell.format;
        Pixel<T> solid(format);
        if (!fromImage)
            solid = ColorToPixel<T>(settings.colorSource.Color(0), format);

        const Rect& r = context.scaledSelectionRect;
        // The middle between the first and last pixel: for columns 10 to 49 it is 29.5, so a half
        // turn swaps 10 and 49 exactly.
        const DoublePoint centre(r.left + (r.right - r.left - 1) * 0.5, r.top + (r.bottom - r.top - 1) * 0.5);
        const double angle = TextureRotationDegrees(settings.rotation, settings.seamless) * 0.017453292;

        // Built in the order hue, saturation, brightness, opacity.
        TaskNoise noise;
        noise.sign = settings.invert ? -1.0 : 1.0;
        // A null field stands for amount 0. The seed offset belongs to the channel, so switching
        // one channel off leaves the noise of the others unchanged.
        const auto make = [&](int32_t amount, double unit, uint32_t seedOffset) {
            std::unique_ptr<NoiseField<double>> field;
            if (amount != 0)
                field = MakeTextureField(settings.texture, feature, unit * amount, SeedPlus(settings.seed, seedOffset),
                                         persistence, scale, settings.seamless, period);
            return field;
        };
        // Hue has half the unit of the others: amount 100 gives an amplitude of 0.5, half the
        // colour circle.
        noise.hue = make(settings.hueNoise, 0.005, 0);
        noise.saturation = make(settings.saturationNoise, 0.01, 1);
        noise.brightness = make(settings.brightnessNoise, 0.01, 2);
        noise.opacity = make(settings.opacityNoise, 0.01, 3);

        const Pixel<T>* solidPixel = fromImage ? nullptr : &solid;
        // The RGB path reads three colour samples unconditionally, hence the check on the channel
        // count.
        if (format.colorModel == ColorModelRGB && format.colorChannels >= 3)
            WalkCell<T, true>(noise, centre, angle, source, solidPixel, cell, walk, this->Abort(), this->Progress());
        else
            WalkCell<T, false>(noise, centre, angle, source, solidPixel, cell, walk, this->Abort(), this->Progress());
    }
    // Runs for an empty walk as well, so cells outside the selection are still merged.
    MergeCellWithSource(context, cell);
}

template class TextureNoiseRenderStageTask<unsigned char>;
template class TextureNoiseRenderStageTask<unsigned short>;
// Instantiating the class does not instantiate its member templates, so each sample type and Rgb
// value is named here for callers in other translation units.
template void TextureNoiseRenderStageTask<unsigned char>::ApplyNoiseToPixel<true>(const unsigned char*,
                                                                                  const PixelFormat&, unsigned char*,
                                                                                  const PixelFormat&, double, double,
                                                                                  double, double);
template void TextureNoiseRenderStageTask<unsigned char>::ApplyNoiseToPixel<false>(const unsigned char*,
                                                                                   const PixelFormat&, unsigned char*,
                                                                                   const PixelFormat&, double, double,
                                                                                   double, double);
template void TextureNoiseRenderStageTask<unsigned short>::ApplyNoiseToPixel<true>(const unsigned short*,
                                                                                   const PixelFormat&, unsigned short*,
                                                                                   const PixelFormat&, double, double,
                                                                                   double, double);
template void TextureNoiseRenderStageTask<unsigned short>::ApplyNoiseToPixel<false>(const unsigned short*,
                                                                                    const PixelFormat&, unsigned short*,
                                                                                    const PixelFormat&, double, double,
                                                                                    double, double);

} // namespace didora::texturenoise
