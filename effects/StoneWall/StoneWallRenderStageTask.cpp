#include "effects/StoneWall/StoneWallRenderStageTask.h"

#include "effects/StoneWall/StoneWallAppearance.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/core/RenderStatus.h"
#include "engines/LightSource.h"
#include "engines/LightingModel.h"
#include "image/core/Numeric.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/ShelfImage.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/SurfaceShading.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace didora::stonewall {

namespace {

CellField MakeCellField(const Settings& settings, float stoneSize, double pixelScale, IntPoint period)
{
    const double edge = static_cast<double>(3.0f * stoneSize);
    CellField cell;
    int32_t status = 0;
    cell.Init(status, 3, DoublePoint(edge, edge), settings.seed, 1, pixelScale, settings.seamless, 0, period);
    ThrowOnRenderStatus(status);
    return cell;
}

/// Everything the first pass needs besides the fields, from the setting.
struct WallMeasures {
    double m = 0.0;           ///< mortar measure, 0.05 .. 0.4
    double inset = 0.0;       ///< 0.125 cY m: the stone's border distance where the coverage ramp starts
    double rampStart = 0.0;   ///< where the coverage ramp of an output pixel starts (see Render)
    double ramp = 0.0;        ///< ae = inset + 0.5
    double mortarGrain = 0.0; ///< gm
    double stoneGrain = 0.0;  ///< gs
    double relief = 0.0;      ///< sh
    bool flat = false;
};

/// The first pass over `rh`: heights into `height`, the unlit colours of the
/// pixels in `rw` into `color`.
template <typename T>
void HeightAndColorPass(StoneWallFields& f, const WallMeasures& w, StoneAppearanceCache<T>& looks,
                        const Pixel<T>& mortarColor, const Rect& rh, const Rect& rw, SingleChannelImage<float>& height,
                        Image<T>& color, AbortTester& abortTester, ProgressUpdateSink& sink)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    const int32_t channels = color.format.colorChannels;
    const double cY = f.cY;
    const double H = f.heightScale;
    const double total = static_cast<double>(rh.Area());
    const double columnHeight = rh.Height();
    // The mortar and the stone of the pixel: every sample but the grained
    // colour samples stays as the mortar colour and the stone's look have it
    // (the mix writes only into the colour image). A colour sample takes
    // grain from its unit value s / max, made once per colour.
    Pixel<T> mortar(mortarColor);
    Pixel<T> stone(mortarColor);
    Pixel<T> out(color.format);
    const int32_t samples = color.format.samplesPerPixel;
    double mortarUnits[Pixel<T>::kMaxSamples], stoneUnits[Pixel<T>::kMaxSamples];
    for (int32_t i = 0; i < channels; ++i)
        mortarUnits[i] = mortarColor.ColorSamples()[i] / kMax;
    const StoneAppearance<T>* stoneLook = nullptr;
    FeatureRecord f1, f2, f3, f4;

    // A column is taken in runs of kRun pixels: the fractal fields of a run
    // are sampled together, each pixel by the steps and in the order the
    // per-pixel forms (NearestFeatures, SampleFieldPair, ValueAtPoint) take.
    constexpr int32_t kRun = 8;
    static_assert(2 * kRun <= FBMField<double>::kBatch, "a run's field pairs fit one batch");
    double px[2 * kRun], py[2 * kRun], values[2 * kRun];
    double b[kRun], d1[kRun], d2[kRun];
    const StoneAppearance<T>* runLooks[kRun];
    int32_t columnX[kRun], rows[kRun];
    double grains[kRun];

    for (int32_t x = rh.left; x < rh.right; ++x) {
        abortTester.ThrowIfAborted();
        for (int32_t top = rh.top; top < rh.bottom; top += kRun) {
            const int32_t n = rh.bottom - top < kRun ? rh.bottom - top : kRun;
            // The warp pair at the pixels; the second sample 30000 pixels on,
            // with wrapping integer addition as SampleFieldPairAtPixel has it.
            const int32_t shiftedX = static_cast<int32_t>(static_cast<uint32_t>(x) + 30000u);
            for (int32_t i = 0; i < n; ++i) {
                px[i] = x;
                py[i] = top + i;
                px[n + i] = shiftedX;
                py[n + i] = static_cast<int32_t>(static_cast<uint32_t>(top + i) + 30000u);
            }
            f.warp.FractalSums(px, py, 2 * n, values);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t y = top + i;
                f.cell.NearestFeatures(DoublePoint(x + values[i], y + values[n + i]), f1, f2, f3, f4, 0);
                b[i] = CellField::BorderDistance(f1.offset, f2.offset, f3.offset, f4.offset);
                d1[i] = f1.distanceSquared;
                d2[i] = f2.distanceSquared;
                const StoneAppearance<T>& look = looks.Look(f1.id);
                runLooks[i] = &look;
                // The strata pair at the stone's turned point.
                px[i] = look.rotationCos * x - look.rotationSin * y;
                py[i] = look.rotationSin * x + look.rotationCos * y;
                px[n + i] = px[i] + 30000.0;
                py[n + i] = py[i] + 30000.0;
            }
            f.strata.FractalSums(px, py, 2 * n, values);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t y = top + i;
                const StoneAppearance<T>& look = *runLooks[i];
                px[i] = look.textureOffset.x + x + 10.0 * values[i];
                py[i] = look.textureOffset.y + y + 10.0 * values[n + i];
            }
            f.surface.FractalSums(px, py, n, values);
            // The grain of the whole run (pixels outside rw do not use it).
            for (int32_t i = 0; i < n; ++i) {
                columnX[i] = x;
                rows[i] = top + i;
            }
            f.grain.ValuesAtPixels(columnX, rows, n, grains);

            for (int32_t i = 0; i < n; ++i) {
                const int32_t y = top + i;
                const StoneAppearance<T>& look = *runLooks[i];
                const double u = 0.75 * cY * b[i];
                const double t = ClampDouble(u - w.rampStart, 0.0, 1.0);

                double hs = (d2[i] - d1[i]) * H * w.relief;
                hs = hs + (values[i] + 0.5) * 0.15 * H;
                double hm = 0.0;
                if (!(t >= 1.0) && !w.flat)
                    hm = hs * (u * u) / (w.ramp * w.ramp);

                if (rw.ContainsPoint(x, y)) {
                    out.data = color.PixelAddress(x, y);
                    const double n = grains[i];
                    if (w.mortarGrain > 0.0) {
                        T* c = mortar.ColorSamples();
                        for (int32_t i = 0; i < channels; ++i)
                            c[i] = UnitSample<T>(mortarUnits[i] + w.mortarGrain * n);
                    }
                    if (t > 0.0) {
                        if (stoneLook != &look) {
                            stoneLook = &look;
                            stone = look.color;
                            for (int32_t i = 0; i < channels; ++i)
                                stoneUnits[i] = look.color.ColorSamples()[i] / kMax;
                        }
                        if (w.stoneGrain > 0.0) {
                            T* c = stone.ColorSamples();
                            for (int32_t i = 0; i < channels; ++i)
                                c[i] = UnitSample<T>(stoneUnits[i] + w.stoneGrain * n);
                        }
                        LerpPixels(t, mortar, stone, out);
                    } else {
                        for (int32_t i = 0; i < samples; ++i)
                            out.data[i] = mortar.data[i];
                    }
                }
                *height.SampleAddress(x, y) = static_cast<float>(hm + t * (hs - hm));
            }
        }
        sink.SetProgress(0.8 * static_cast<double>(x - rh.left + 1) * columnHeight / total);
    }
}

/// The lighting pass over `rw`: the colour image shaded by the slope of the
/// height field, written to the output.
template <typename T>
void LightingPass(const Settings& settings, double heightScale, const SingleChannelImage<float>& height,
                  const Image<T>& color, Image<T>& output, const Rect& rw, AbortTester& abortTester,
                  ProgressUpdateSink& sink)
{
    const LightingModel model(settings.lighting);
    const LightSource<double> light(model, output.format);
    const PixelFormat& format = color.format;
    ShadingColors shading(light, format);

    const double lb = 0.005 * settings.lightBoost;
    const double total = static_cast<double>(rw.Area());
    const double columnHeight = rw.Height();
    Pixel<double> pixel(format);
    Pixel<T> in(format);
    Pixel<T> out(output.format);

    for (int32_t x = rw.left; x < rw.right; ++x) {
        abortTester.ThrowIfAborted();
        for (int32_t y = rw.top; y < rw.bottom; ++y) {
            const double gx = 0.2 * (static_cast<double>(*height.SampleAddress(x + 1, y)) -
                                     static_cast<double>(*height.SampleAddress(x - 1, y)));
            const double gy = 0.2 * (static_cast<double>(*height.SampleAddress(x, y + 1)) -
                                     static_cast<double>(*height.SampleAddress(x, y - 1)));
            in.data = color.PixelAddress(x, y);
            in.ToDoublePixel(pixel);
            const double ambient = 1.0 - 0.75 * lb * (*height.SampleAddress(x, y) / heightScale - 1.0);
            ShadeAndHighlightPixel(pixel, shading.highlight, shading.shadow, ambient, Vector2<double>(gx, gy),
                                   gx * gx + gy * gy, light, 1.0);
            out.data = output.PixelAddress(x, y);
            ToSamples(pixel, out);
            // The composites keep the alpha at 1 up to rounding; the wall is
            // opaque.
            out.SetOpaque();
        }
        sink.SetProgress(0.8 + 0.2 * static_cast<double>(x - rw.left + 1) * columnHeight / total);
    }
}

} // namespace

StoneWallFields::StoneWallFields(const Settings& settings, float stoneSize, double pixelScale, IntPoint period)
    : cell(MakeCellField(settings, stoneSize, pixelScale, period)), cX(cell.cellWidth), cY(cell.cellHeight),
      heightScale(0.5 * cY + 1.0), warp(DoublePoint(pixelScale * cY * (0.5 - 0.25 * settings.edgeRoughness / 100.0),
                                                    pixelScale * cY * (0.5 - 0.25 * settings.edgeRoughness / 100.0)),
                                        0.05 * cY, settings.seed, 0.5, pixelScale, settings.seamless, period, true),
      strata(DoublePoint(0.1 * pixelScale * cY, 0.05 * pixelScale * cY), 0.05 * cY, settings.seed, 0.5, pixelScale,
             settings.seamless, period, true),
      grain(DoublePoint(0.005 * cY, 0.005 * cY), 1.28, settings.seed, pixelScale, settings.seamless, period, false),
      surface(DoublePoint(2.5 * pixelScale * cY, 2.5 * pixelScale * cY), 0.5, settings.seed, 0.8, pixelScale,
              settings.seamless, period, true)
{
}

void StoneWallFields::NearestFeatures(const IntPoint& p, FeatureRecord& f1, FeatureRecord& f2, FeatureRecord& f3,
                                      FeatureRecord& f4)
{
    const std::pair<double, double> w = SampleFieldPairAtPixel(warp, p);
    cell.NearestFeatures(DoublePoint(p.x + w.first, p.y + w.second), f1, f2, f3, f4, 0);
}

template <typename T>
void StoneWallRenderStageTask<T>::Render(const Settings& settings)
{
    const RenderContext<T>& context = this->Context();
    AbortTester& abortTester = this->Abort();
    ProgressUpdateSink& sink = this->Progress();
    Image<T>& output = this->Cell();
    const Rect rw = Rect::Intersection(context.scaledSelectionRect, output.Bounds());

    if (!rw.IsEmpty()) {
        const double k = this->PixelScale();
        const Pixel<T> mortarColor = ColorToPixel<T>(settings.mortarColor, output.format);
        const Pixel<T> stoneColor = ColorToPixel<T>(settings.stoneColor, output.format);
        const float s = StoneSizePixels(settings, context.referenceRect, k);
        const IntPoint period(context.selectionRect.Width(), context.selectionRect.Height());
        const Rect rh = rw.Inflated(1);

        using Cache = StoneWallSurfaceCache<T>;
        Cache* cache = context.scaledSelectionRect.Area() <= Cache::kMostPixels ? m_cache : nullptr;
        const auto samples = [&output](const Pixel<T>& p) {
            return std::vector<T>(p.data, p.data + output.format.samplesPerPixel);
        };
        const StoneWallSurfaceKey<T> key{s,
                                         k,
                                         period,
                                         settings.seed,
                                         settings.seamless,
                                         settings.flatMortar,
                                         settings.surfaceHeight,
                                         settings.mortarWidth,
                                         settings.colorVariation,
                                         settings.edgeRoughness,
                                         settings.grain,
                                         output.format,
                                         samples(stoneColor),
                                         samples(mortarColor),
                                         rw};
        // The first pass into `height` and `color`; the scale of its heights.
        const auto firstPass = [&](SingleChannelImage<float>& height, Image<T>& color) {
            WallMeasures w;
            w.m = 0.05 + 0.35 * settings.mortarWidth / 100.0;
            StoneWallFields fields(settings, s, k, period);
            const double cY = fields.cY;
            w.inset = 0.125 * cY * w.m;
            // On the full picture a stone covers its pixel over a ramp one pixel
            // wide from the inset on. An output pixel of a scaled copy spans k
            // full-resolution pixels: its ramp is one output pixel wide around
            // the same place, so the mortar stays as wide as on the full picture.
            w.rampStart = w.inset + (0.5 / k - 0.5);
            w.ramp = w.inset + 0.5;
            w.mortarGrain = 10.0 / 255.0 + settings.edgeRoughness / 100.0 * 20.0 / 255.0;
            w.stoneGrain = settings.grain / 510.0;
            w.relief = settings.surfaceHeight / 100.0;
            w.flat = settings.flatMortar;
            StoneAppearanceCache<T> looks(stoneColor, static_cast<double>(settings.colorVariation),
                                          DoublePoint(10.0 * fields.cX, 10.0 * cY));
            HeightAndColorPass(fields, w, looks, mortarColor, rh, rw, height, color, abortTester, sink);
            return fields.heightScale;
        };
        if (!cache) {
            // Images for this render alone, in memory the cells hand on.
            ShelfImage<SingleChannelImage<float>> height(this->Shelf(), PixelFormat::SingleChannel(), rh);
            ShelfImage<Image<T>> color(this->Shelf(), output.format, rw);
            const double heightScale = firstPass(*height, *color);
            LightingPass(settings, heightScale, *height, *color, output, rw, abortTester, sink);
        } else {
            std::shared_ptr<const typename Cache::Entry> surface = cache->Find(key);
            if (!surface) {
                // A fresh entry holds the images the pass fills, kept once made.
                const auto made = std::make_shared<typename Cache::Entry>(key, rh);
                made->heightScale = firstPass(made->height, made->color);
                cache->Keep(made);
                surface = made;
            } else {
                sink.SetProgress(0.8);
            }
            LightingPass(settings, surface->heightScale, surface->height, surface->color, output, rw, abortTester,
                         sink);
        }
    }
    MergeCellWithSource(context, output);
}

template class StoneWallRenderStageTask<unsigned char>;
template class StoneWallRenderStageTask<unsigned short>;

} // namespace didora::stonewall
