#include "effects/BrickWall/BrickWallRenderStageTask.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/BrickField.h"
#include "engines/FractalFields.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "engines/NoiseField.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/RandomGenerator.h"
#include "image/core/ShelfImage.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/SurfaceShading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace didora::brickwall {

namespace {

/// Everything the first pass needs, built once per task from the setting.
struct WallGeometry {
    double bh = 1.0;         ///< course height, output pixels
    double aspect = 1.0;     ///< brick width per course height
    double g = 0.0;          ///< half the joint width, course heights
    double d = 0.0;          ///< corner radius, course heights
    double depth = 0.0;      ///< mortar depth, output pixels
    double curvature = 0.0;  ///< of the mortar profile; 0 for flat mortar
    double tau = 0.0;        ///< face noise above it leaves no pit
    double scale = 1.0;      ///< pixel scale s, full-resolution pixels per output pixel
    double rampStart = 0.5;  ///< the face's coverage ramp starts this far past the joint, output pixels
    double detail = 0.0;     ///< 'BKst' / 100, the joints' texture
    double tintRandom = 0.0; ///< 'BKcv' / 150, the per-brick random tint
    double tintNoise = 0.0;  ///< 'BKcv' / 800, the tint noise
    double offsetX = 0.0;    ///< brick space: x - offsetX
    double offsetY = 0.0;    ///< brick space: y + offsetY
    int32_t seed = 0;
};

/// The amplitude of the face and joint noise for course height `bh`
/// (output pixels) at pixel scale `s`: 2 (s bh)^0.4, the full picture's
/// (the amplitude does not grow in step with the course height, so a
/// scaled copy's own course height would give it less). The noise also
/// decides where the faces are pitted and how far their edges wear, which
/// must not change with the scale.
double NoiseHeight(double bh, double s)
{
    return 2.0 * std::pow(bh * s, 0.4);
}

/// The brick field and the five noise fields of one task. The noise fields'
/// feature sizes follow the course height the brick field settles on.
struct WallFields {
    WallFields(const Settings& s, double pixelScale, IntPoint period, double w0, double h0)
        : brick(DoublePoint(w0, h0), s.pattern, s.seed, pixelScale, s.seamless, period),
          edge(DoublePoint(0.8 * pixelScale * brick.rowHeight, 0.8 * pixelScale * brick.rowHeight),
               s.edgeRoughness / 100.0 * 10.8, s.seed, 0.5, pixelScale, s.seamless, period, false),
          mortarColor(DoublePoint(0.005 * brick.rowHeight * pixelScale, 0.005 * brick.rowHeight * pixelScale),
                      s.surfaceDetail / 500.0, s.seed, 0.5, pixelScale, s.seamless, period, false),
          detail(DoublePoint(0.01 * pixelScale * brick.rowHeight, 0.01 * pixelScale * brick.rowHeight),
                 NoiseHeight(brick.rowHeight, pixelScale), s.seed, 0.5, pixelScale, s.seamless, period, false),
          face(DoublePoint(0.03 * brick.rowHeight * pixelScale, 0.01 * brick.rowHeight * pixelScale),
               NoiseHeight(brick.rowHeight, pixelScale), s.seed, 0.5, pixelScale, s.seamless, period, false),
          tint(DoublePoint(brick.rowHeight * pixelScale, brick.rowHeight * pixelScale), 1.0, s.seed, pixelScale,
               s.seamless, period, true)
    {
    }

    BrickField brick;
    FBMField<double> edge;
    FBMField<double> mortarColor;
    FBMField<double> detail;
    FBMField<double> face;
    NoiseField<double> tint;
};

/// The first pass over `rh` (the cell grown by one pixel): heights into
/// `height`, colours of the pixels in `rw` into `color`. `Detail` is
/// 'BKst' != 0 (pitted faces and textured joints).
template <typename T, bool Detail>
void HeightAndColorPass(const WallGeometry& w, const WallFields& f, const Pixel<T>& brickColor,
                        const Pixel<T>& mortarColor, const Rect& rh, const Rect& rw, SingleChannelImage<float>& height,
                        SingleChannelImage<float>* occlusionHeight, Image<T>& color, AbortTester& abortTester,
                        ProgressUpdateSink& sink)
{
    const double maximum = SampleTraits<T>::kMax;
    const PixelFormat& format = color.format;
    const int32_t channels = format.colorChannels;
    const int32_t first = format.FirstColorIndex();
    const int32_t alpha = format.hasAlpha ? format.AlphaIndex() : -1;
    const double bh = w.bh;
    const double g = w.g;
    const double d = w.d;
    const double total = static_cast<double>(rh.Area());
    const double columnHeight = rh.Height();
    BrickCell cell;
    RandomGenerator random;

    for (int32_t x = rh.left; x < rh.right; ++x) {
        abortTester.ThrowIfAborted();
        for (int32_t y = rh.top; y < rh.bottom; ++y) {
            const DoublePoint brickPoint(x - w.offsetX, y + w.offsetY);
            f.brick.CellAt(brickPoint, cell);
            const double u = cell.jointDistanceX;
            const double v = cell.jointDistanceY;
            const int32_t n = cell.brickId;
            random.Seed(static_cast<int32_t>(static_cast<uint32_t>(w.seed) + static_cast<uint32_t>(n)));

            double e = f.edge.ValueAtPoint(brickPoint) * 0.01;
            double a = 0.0;
            if (Detail) {
                a = f.face.ValueAtPoint(DoublePoint(x, y));
                if (a > w.tau)
                    a = 0.0;
                e = e + std::fabs(std::min(a, 0.0)) * 0.002;
            }
            e = std::fabs(e);

            double hd = u * w.aspect - e;
            double gd = v - e;
            if (d > 0.0 && hd < d && gd < d) {
                const double pg = (2.0 * d - gd) * gd;
                const double ph = (2.0 * d - hd) * hd;
                const double takeH = pg >= 0.0 ? d - std::sqrt(pg) : 0.0;
                const double takeG = ph >= 0.0 ? d - std::sqrt(ph) : 0.0;
                const double hd2 = hd - takeH;
                const double gd2 = gd - takeG;
                hd = std::max(g - 1.0, hd2);
                gd = std::max(g - 1.0, gd2);
            }

            const double inner = std::min(hd, gd);
            const double c = ClampDouble((inner - g) * bh - w.rampStart, 0.0, 1.0);
            const double joint = c != 1.0 && Detail ? f.detail.ValueAtPoint(DoublePoint(x, y)) * w.detail : 0.0;
            // The height for face noise `noise`, joint noise `j` and mortar depth
            // `depth`.
            const auto heightOf = [&](double noise, double j, double depth) {
                const double face = std::max(0.0, c > 0.0 ? noise + depth : depth); // the brick face's height
                double m = 0.0;
                if (c != 1.0) {
                    m = j;
                    if (inner >= 0.0)
                        m += std::min(face, inner * inner * w.curvature * face / (g * g));
                }
                const double floorHeight = std::max(0.0, m);
                return floorHeight + c * (face - floorHeight);
            };
            if (occlusionHeight) {
                // A scaled copy. The noise's grain is finer than a pixel of
                // the full picture, so its slopes are the height differences
                // between neighbouring pixels: they keep the full picture's
                // heights on top of the copy's own walls and joints, or the
                // copy's faces come out flatter and brighter. The occlusion
                // takes the full picture's height over the scale.
                const double fullDepth = w.depth * w.scale;
                const double full = heightOf(a, joint, fullDepth);
                *height.SampleAddress(x, y) =
                    static_cast<float>(heightOf(0.0, 0.0, w.depth) + (full - heightOf(0.0, 0.0, fullDepth)));
                *occlusionHeight->SampleAddress(x, y) = static_cast<float>(full / w.scale);
            } else {
                *height.SampleAddress(x, y) = static_cast<float>(heightOf(a, joint, w.depth));
            }

            if (!rw.ContainsPoint(x, y))
                continue;
            T* out = color.PixelAddress(x, y);
            T mortar[Pixel<T>::kMaxSamples];
            for (int32_t i = 0; i < channels; ++i)
                mortar[i] = mortarColor.data[first + i];
            if (c < 1.0) {
                const double shift = Detail ? f.mortarColor.ValueAtPoint(DoublePoint(x, y)) : 0.0;
                for (int32_t i = 0; i < channels; ++i)
                    mortar[i] = UnitSample<T>(mortar[i] / maximum + shift);
            }
            if (c > 0.0) {
                const double t = random.NextDoubleInRange(-0.5, 0.5);
                const double r = f.tint.ValueAtPoint(DoublePoint(x + n * bh, y + n * bh));
                const double shift = (w.tintRandom * t + w.tintNoise * r) * 0.6;
                for (int32_t i = 0; i < channels; ++i) {
                    const T brick = UnitSample<T>(brickColor.data[first + i] / maximum + shift);
                    const double difference = static_cast<double>(brick) - static_cast<double>(mortar[i]);
                    out[first + i] = static_cast<T>(mortar[i] + static_cast<int32_t>(difference * c));
                }
            } else {
                for (int32_t i = 0; i < channels; ++i)
                    out[first + i] = mortar[i];
            }
            if (alpha >= 0)
                out[alpha] = static_cast<T>(SampleTraits<T>::kMax);
        }
        sink.SetProgress(0.6 * static_cast<double>(x - rh.left + 1) * columnHeight / total);
    }
}

/// The lighting pass over `rw`: the colour image shaded by the slope of the
/// height field, written to the output.
template <typename T>
void LightingPass(const Settings& settings, double n0, double pixelScale, const SingleChannelImage<float>& height,
                  const SingleChannelImage<float>& occlusionHeight, const Image<T>& color, Image<T>& output,
                  const Rect& rw, AbortTester& abortTester, ProgressUpdateSink& sink)
{
    LightingModel model;
    model.SetHighlightBrightness(settings.highlight);
    model.SetHighlightSize(50.0);
    model.direction = 90.0;
    model.inclination = 70.0;
    model.SetHighlightColor(KWColor(255, 255, 255).AsPixel());
    const LightSource<double> light(model, output.format);

    const PixelFormat& format = color.format;
    ShadingColors shading(light, format);

    const double maximum = SampleTraits<T>::kMax;
    const int32_t samples = format.samplesPerPixel;
    const int32_t outputSamples = std::min(samples, output.format.samplesPerPixel);
    const double total = static_cast<double>(rw.Area());
    const double columnHeight = rw.Height();
    Pixel<double> pixel(format);
    // The occlusion measures heights from one full-resolution pixel below
    // the floor; heights are in output pixels.
    const double unit = 1.0 / pixelScale;

    for (int32_t x = rw.left; x < rw.right; ++x) {
        abortTester.ThrowIfAborted();
        for (int32_t y = rw.top; y < rw.bottom; ++y) {
            const double gx = (static_cast<double>(*height.SampleAddress(x + 1, y)) -
                               static_cast<double>(*height.SampleAddress(x - 1, y))) *
                              0.5 * 0.4;
            const double gy = (static_cast<double>(*height.SampleAddress(x, y + 1)) -
                               static_cast<double>(*height.SampleAddress(x, y - 1))) *
                              0.5 * 0.4;
            const T* in = color.PixelAddress(x, y);
            for (int32_t i = 0; i < samples; ++i)
                pixel.data[i] = in[i] / maximum;
            const double o = 0.25 * ((static_cast<double>(*occlusionHeight.SampleAddress(x, y)) + unit) / n0 - 1.0);
            const double ambient = 1.0 - 0.75 * o;
            ShadeAndHighlightPixel(pixel, shading.highlight, shading.shadow, ambient, Vector2<double>(gx, gy),
                                   gx * gx + gy * gy, light, 1.0);
            T* out = output.PixelAddress(x, y);
            for (int32_t i = 0; i < outputSamples; ++i)
                out[i] = UnitSample<T>(pixel.data[i]);
        }
        sink.SetProgress(0.6 + 0.4 * static_cast<double>(x - rw.left + 1) * columnHeight / total);
    }
}

} // namespace

double MortarDepthFraction(const Settings& settings)
{
    if (settings.flatMortar)
        return settings.mortarDepth / 400.0 * 0.5;
    return std::min<double>(settings.mortarDepth, 10.0 + settings.mortarThickness +
                                                      100.0 * SmoothStep(30.0, 60.0, settings.mortarThickness)) /
           400.0;
}

template <typename T>
void BrickWallRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abortTester = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    Image<T>& output = this->Cell();
    const Rect& ob = context.scaledSelectionRect;
    const Rect rw = Rect::Intersection(ob, output.Bounds());

    if (!rw.IsEmpty()) {
        const double s = this->PixelScale();
        const Pixel<T> brickColor = ColorToPixel<T>(settings.brickColor, output.format);
        const Pixel<T> mortarColor = ColorToPixel<T>(settings.mortarColor, output.format);
        const IntPoint period(context.selectionRect.Width(), context.selectionRect.Height());

        const double h0 = MultiModeValueToPixels(context.referenceRect, 1.0f, AdaptiveScaleFactor(kBrickHeight),
                                                 settings.brickHeight);
        const double w0 = settings.aspectRatio * h0;
        const WallFields fields(settings, s, period, w0, h0);
        // The course height after the field's own fitting, in output pixels.
        const double bh = fields.brick.rowHeight;

        WallGeometry w;
        w.bh = bh;
        w.aspect = settings.aspectRatio;
        w.g = settings.mortarThickness / 800.0;
        w.d = settings.edgeRoughness / 100.0 * 0.14 + 0.05;
        w.depth = MortarDepthFraction(settings) * bh;
        w.curvature = settings.flatMortar ? 0.0 : 0.75;
        w.tau = (settings.surfaceDetail / 100.0 * 1.75 - 0.75) * NoiseHeight(bh, s);
        w.scale = s;
        // On the full picture the face's coverage ramps up over the second
        // pixel past the joint. An output pixel of a scaled copy spans s
        // full-resolution pixels, so its ramp is one output pixel wide and
        // centred one full-resolution pixel past the joint: the joints stay
        // as wide as on the full picture.
        w.rampStart = 1.0 / s - 0.5;
        w.detail = settings.surfaceDetail / 100.0;
        w.tintRandom = settings.colorVariation / 150.0;
        w.tintNoise = settings.colorVariation / 800.0;
        const double ox = MultiModeValueToPixels(context.referenceRect, static_cast<float>(s),
                                                 AdaptiveScaleFactor(kOffsetX), settings.offsetX);
        const double oy = MultiModeValueToPixels(context.referenceRect, static_cast<float>(s),
                                                 AdaptiveScaleFactor(kOffsetY), settings.offsetY);
        // The lowest horizontal joint begins at the bottom edge of the area.
        w.offsetX = ox;
        w.offsetY = oy - ob.bottom - w.g * bh;
        w.seed = settings.seed;
        const double n0 = 0.125 * bh + w.depth;

        const Rect rh = rw.Inflated(1);
        ShelfImage<SingleChannelImage<float>> heightImage(this->Shelf(), PixelFormat::SingleChannel(), rh);
        SingleChannelImage<float>& height = *heightImage;
        // A scaled copy's heights for the occlusion (see HeightAndColorPass);
        // on the full picture those are the heights themselves.
        std::optional<ShelfImage<SingleChannelImage<float>>> scaledHeightImage;
        SingleChannelImage<float>* scaledHeight = nullptr;
        if (s != 1.0) {
            scaledHeightImage.emplace(this->Shelf(), PixelFormat::SingleChannel(), rh);
            scaledHeight = &**scaledHeightImage;
        }
        ShelfImage<Image<T>> colorImage(this->Shelf(), output.format, rw);
        Image<T>& color = *colorImage;
        if (settings.surfaceDetail != 0)
            HeightAndColorPass<T, true>(w, fields, brickColor, mortarColor, rh, rw, height, scaledHeight, color,
                                        abortTester, sink);
        else
            HeightAndColorPass<T, false>(w, fields, brickColor, mortarColor, rh, rw, height, scaledHeight, color,
                                         abortTester, sink);
        LightingPass(settings, n0, s, height, scaledHeight ? *scaledHeight : height, color, output, rw, abortTester,
                     sink);
    }
    MergeCellWithSource(context, output);
}

template class BrickWallRenderStageTask<unsigned char>;
template class BrickWallRenderStageTask<unsigned short>;

} // namespace didora::brickwall
