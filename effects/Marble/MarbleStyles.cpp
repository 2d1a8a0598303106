/*
 * Draws the three styles and the grain into a cell from the prepared data. The public functions
 * leave early on an empty walk, settle alpha or the colour model once for the cell where it
 * matters, and hand over to a row function specialised for that case. Veiny, Layered and Fractured
 * set the pixels of walk from scratch, whereas the grain changes what is there and so must come
 * after them.
 */
#include "effects/Marble/MarbleStyles.h"

#include "effects/framework/EffectTaskHelpers.h"
#include "image/core/ColorFormulas.h"

#include <cmath>

namespace didora::marble {

namespace {

/// Calls row(y) for every row of `walk`, asking the abort tester first and
/// reporting progress after each row.
template <typename Row>
void ForEachRow(const Rect& walk, AbortTester& abort, const PassProgress& progress, Row row)
{
    const double rows = walk.Height();
    for (int32_t y = walk.top; y < walk.bottom; ++y) {
        abort.ThrowIfAborted();
        row(y);
        // rows is a double, so the fraction is not cut to whole numbers: from 0.2 to 0.7, row 50
        // of 100 reports 0.45.
        progress.sink.SetProgress(progress.from + (progress.to - progress.from) * (y - walk.top + 1) / rows);
    }
}

template <typename T, bool HasAlpha>
void VeinyRows(const MarblePrepared<T>& p, const Settings& s, Image<T>& cell, const Rect& walk, AbortTester& abort,
               const PassProgress& progress, const OpaqueLerp<T>& veinToBedrock)
{
    const NoiseField<double>& patches = *p.patches;
    const FBMField<double>& veins = *p.veins;
    // A smaller exponent makes veins fade more slowly and so look wider: 10 at thickness 0, 7.3 at
    // 30, 1 at 100.
    const double exponent = 10.0 - 0.09 * s.veinThickness;
    const double coverage = 0.01 * s.coverage;
    ForEachRow(walk, abort, progress, [&](int32_t y) {
        T* out = cell.PixelAddress(walk.left, y);
        for (int32_t x = walk.left; x < walk.right; ++x, out += cell.pixelStep) {
            const IntPoint at(x, y);
            const double c = patches.ValueAtPixel(at);
            const double v = veins.ValueAtPixel(at);
            // The first term is 0 where c is at most coverage - 0.7, and there the vein is full
            // along v = 0. With coverage 40, c = 0 and v = 0.1, d is 0.3 + 0.1 = 0.4, and at
            // thickness 30 w is 0.6 ^ 7.3, about 0.024, so the pixel is nearly all bedrock.
            const double d = std::max(0.0, c + 0.7 - coverage) + std::fabs(v);
            // From d = 1 on w is 0 and the pixel the bedrock colour.
            const double t = d < 1.0 ? d : 1.0;
            const double w = t < 1.0 ? std::pow(1.0 - t, exponent) : 0.0;
            veinToBedrock.template Write<HasAlpha>(out, 1.0 - w);
        }
    });
}

template <typename T, bool HasAlpha>
void LayeredRows(const MarblePrepared<T>& p, Image<T>& cell, const Rect& walk, AbortTester& abort,
                 const PassProgress& progress, const OpaqueLerp<T>& bedrockToVein)
{
    const FBMField<double>& N = *p.displacement;
    const LayerProfile& profile = p.profile;
    const LayerRotation& r = p.rotation;
    ForEachRow(walk, abort, progress, [&](int32_t y) {
        T* out = cell.PixelAddress(walk.left, y);
        for (int32_t x = walk.left; x < walk.right; ++x, out += cell.pixelStep) {
            // The pixel is turned about the selection's centre first; the noise and the profile
            // are both read in the turned frame, so the bends turn with the bands.
            const double u = r.cx + r.cosTheta * (x - r.cx) - r.sinTheta * (y - r.cy);
            const double v = r.cy + r.sinTheta * (x - r.cx) + r.cosTheta * (y - r.cy);
            double L[2];
            for (int32_t k = 0; k < 2; ++k) {
                const double dy = k == 0 ? -0.3 : 0.3;
                // Both ends are displaced on their own, so the window of 0.6 pixels may widen,
                // shrink or turn over; Average accepts either order.
                const double a = (u - 0.3) + N.ValueAtPoint(DoublePoint(u - 0.3, v + dy));
                const double b = (u + 0.3) + N.ValueAtPoint(DoublePoint(u + 0.3, v + dy));
                L[k] = profile.Average(a, b);
            }
            bedrockToVein.template Write<HasAlpha>(out, (L[0] + L[1]) * 0.5);
        }
    });
}

// How the grain enters a pixel: Rgb changes the HSV value and the hue, Lightness the first colour
// channel alone, Samples all colour channels by the same amount.
enum class GrainModel { Rgb, Lightness, Samples };

template <typename T, GrainModel Model>
void GrainRows(const FBMField<double>& field, int32_t g, Image<T>& cell, const Rect& walk, AbortTester& abort,
               const PassProgress& progress)
{
    constexpr double kMax = SampleTraits<T>::kMax;
    // More grain lowers the threshold and strengthens the speckles. At 15 the step runs from 0.34
    // to 0.74 with k = 0.01875; at 100 from 0 to 0.4 with k = 0.125.
    const double lo = 0.4 - 0.004 * g;
    const double hi = lo + 0.4;
    const double k = g / 800.0;
    const int32_t first = cell.format.FirstColorIndex();
    const int32_t lifted = Model == GrainModel::Lightness ? 1 : cell.format.colorChannels;
    ForEachRow(walk, abort, progress, [&](int32_t y) {
        T* out = cell.PixelAddress(walk.left, y) + first;
        for (int32_t x = walk.left; x < walk.right; ++x, out += cell.pixelStep) {
            // The value speckles are read 30000 pixels away from the hue speckles, so one field
            // serves both without the two coinciding.
            const double sH = SmoothStep(lo, hi, field.ValueAtPixel(IntPoint(x + 30000, y + 30000)));
            if (Model == GrainModel::Rgb) {
                const double sG = SmoothStep(lo, hi, field.ValueAtPixel(IntPoint(x, y)));
                double red = out[0] / kMax;
                double green = out[1] / kMax;
                double blue = out[2] / kMax;
                double h, sat, val;
                RgbToHsv(red, green, blue, h, sat, val);
                val = ClampDouble(val + sH * k, 0.0, 1.0);
                h = h + sG * k;
                // A hue of 0.99 + 0.02 = 1.01 becomes 0.01. The stored grain is not clamped, so k
                // can be negative and the hue can fall below 0.
                if (h < 0.0)
                    h = h + 1.0;
                else if (h > 1.0)
                    h = h - 1.0;
                HsvToRgb(h, sat, val, red, green, blue);
                out[0] = UnitSample<T>(red);
                out[1] = UnitSample<T>(green);
                out[2] = UnitSample<T>(blue);
            } else {
                for (int32_t i = 0; i < lifted; ++i)
                    out[i] = UnitSample<T>(out[i] / kMax + sH * k);
            }
        }
    });
}

} // namespace

template <typename T>
void RenderVeiny(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                 AbortTester& abort, const PassProgress& progress)
{
    if (walk.IsEmpty() || !prepared.veins || !prepared.patches)
        return;
    const OpaqueLerp<T> veinToBedrock(ColorToPixel<T>(s.veinColor, cell.format),
                                      ColorToPixel<T>(s.bedrockColor, cell.format), cell.format);
    // Alpha is a template argument, so the row code need not test it at each pixel.
    if (cell.format.hasAlpha)
        VeinyRows<T, true>(prepared, s, cell, walk, abort, progress, veinToBedrock);
    else
        VeinyRows<T, false>(prepared, s, cell, walk, abort, progress, veinToBedrock);
}

template <typename T>
void RenderLayered(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                   AbortTester& abort, const PassProgress& progress)
{
    if (walk.IsEmpty() || !prepared.displacement)
        return;
    // The ends are the other way round from RenderVeiny: profile value 0 is bedrock and 1 is vein.
    const OpaqueLerp<T> bedrockToVein(ColorToPixel<T>(s.bedrockColor, cell.format),
                                      ColorToPixel<T>(s.veinColor, cell.format), cell.format);
    if (cell.format.hasAlpha)
        LayeredRows<T, true>(prepared, cell, walk, abort, progress, bedrockToVein);
    else
        LayeredRows<T, false>(prepared, cell, walk, abort, progress, bedrockToVein);
}

template <typename T>
void RenderFractured(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
                     AbortTester& abort, const PassProgress& progress)
{
    if (walk.IsEmpty())
        return;
    // The ground is painted first because the cracks are blended over it; without a crack map the
    // plain bedrock stays.
    cell.FillRectWithPixel(ColorToPixel<T>(s.bedrockColor, cell.format), walk);
    if (prepared.crackOpacity)
        CompositeCracks<T>(cell, *prepared.crackOpacity, s.veinColor, abort, progress.sink, progress.from, progress.to);
}

template <typename T>
void AddGrain(const MarblePrepared<T>& prepared, const Settings& s, Image<T>& cell, const Rect& walk,
              AbortTester& abort, const PassProgress& progress)
{
    if (walk.IsEmpty() || s.grain == 0 || !prepared.grain)
        return;
    const FBMField<double>& field = *prepared.grain;
    switch (cell.format.colorModel) {
    case ColorModelRGB:
        // The Rgb rows touch three samples per pixel, so an RGB format with fewer channels takes
        // the Samples path below.
        if (cell.format.colorChannels >= 3) {
            GrainRows<T, GrainModel::Rgb>(field, s.grain, cell, walk, abort, progress);
            return;
        }
        break;
    case ColorModelLab:
        // In Lab the first colour channel is the lightness, so a and b, and with them the tint,
        // stay as they are.
        GrainRows<T, GrainModel::Lightness>(field, s.grain, cell, walk, abort, progress);
        return;
    default:
        break;
    }
    GrainRows<T, GrainModel::Samples>(field, s.grain, cell, walk, abort, progress);
}

template void RenderVeiny<unsigned char>(const MarblePrepared<unsigned char>&, const Settings&, Image<unsigned char>&,
                                         const Rect&, AbortTester&, const PassProgress&);
template void RenderVeiny<unsigned short>(const MarblePrepared<unsigned short>&, const Settings&,
                                          Image<unsigned short>&, const Rect&, AbortTester&, const PassProgress&);
template void RenderLayered<unsigned char>(const MarblePrepared<unsigned char>&, const Settings&, Image<unsigned char>&,
                                           const Rect&, AbortTester&, const PassProgress&);
template void RenderLayered<unsigned short>(const MarblePrepared<unsigned short>&, const Settings&,
                                            Image<unsigned short>&, const Rect&, AbortTester&, const PassProgress&);
template void RenderFractured<unsigned char>(const MarblePrepared<unsigned char>&, const Settings&,
                                             Image<unsigned char>&, const Rect&, AbortTester&, const PassProgress&);
template void RenderFractured<unsigned short>(const MarblePrepared<unsigned short>&, const Settings&,
                                              Image<unsigned short>&, const Rect&, AbortTester&, const PassProgress&);
template void AddGrain<unsigned char>(const MarblePrepared<unsigned char>&, const Settings&, Image<unsigned char>&,
                                      const Rect&, AbortTester&, const PassProgress&);
template void AddGrain<unsigned short>(const MarblePrepared<unsigned short>&, const Settings&, Image<unsigned short>&,
                                       const Rect&, AbortTester&, const PassProgress&);

} // namespace didora::marble
