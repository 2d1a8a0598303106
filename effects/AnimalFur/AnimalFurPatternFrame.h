#pragma once
// What the Animal Fur coat patterns share: their colours, their spacing and
// the few context values every pattern reads.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurPixelOps.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "engines/PointScatter.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace didora::animalfur {

/// The format of pattern colours: the source's colour model, channels and
/// alpha flags, without an alpha sample.
inline PixelFormat AnimalFurPatternColourFormat(const PixelFormat& source)
{
    PixelFormat f = source;
    f.hasAlpha = false;
    f.UpdateSamplesPerPixel();
    return f;
}

/// Base and spot colour. One colour value starts as the default grey and
/// takes "Base Color", then "Spot Color"; a text that does not read leaves it
/// as it was, so an unreadable spot colour repeats the base colour.
template <typename T>
void AnimalFurPatternColours(const Settings& settings, const PixelFormat& sourceFormat, Pixel<T>& base, Pixel<T>& spot)
{
    const PixelFormat f = AnimalFurPatternColourFormat(sourceFormat);
    base = Pixel<T>(f);
    spot = Pixel<T>(f);
    KWColor colour;
    colour.FromString(settings.baseColor);
    ConvertColorInto(colour, base);
    colour.FromString(settings.spotColor);
    ConvertColorInto(colour, spot);
}

/// "Pattern Spacing" in full-resolution pixels, or 0 when it is below one
/// pixel or `area` is empty (then the pattern paints only its base). A
/// spacing between one pixel and the smallest spacing at which features are
/// placed over `area` is raised to that minimum.
inline double AnimalFurFeatureSpacing(const Settings& settings, const Rect& referenceRect, const Rect& area)
{
    if (area.IsEmpty())
        return 0.0;
    const double d = AnimalFurPatternSpacing(settings, referenceRect, 1.0);
    if (!(d >= 1.0) || !std::isfinite(d))
        return 0.0;
    return std::max(d, AnimalFurMinimumPatternSpacing(area));
}

/// Softness of the patterns' shape edges, in output pixels: a shape's
/// coverage rises from 0 at its edge to 1 this far inside.
constexpr double kAnimalFurEdgeSoftness = 1.5;

/// How far a pattern shape is grown, in output pixels, at pixel scale `s`:
/// 0.75 (1 - 1 / s). The edge ramp takes half its width off every shape; on
/// the full picture that is 0.75 full-resolution pixels, on a scaled copy
/// 0.75 output pixels, s times as much of the coat. Grown by this, a shape
/// of a scaled copy keeps the full picture's share of spot colour. 0 at s = 1.
inline double AnimalFurEdgeGrowth(double s)
{
    return 0.5 * kAnimalFurEdgeSoftness * (1.0 - 1.0 / s);
}

/// The progress before point `i` of `n`: mid + (i / n) (to - mid).
inline double AnimalFurPointProgress(double mid, double to, size_t i, size_t n)
{
    return mid + (static_cast<double>(i) / static_cast<double>(n)) * (to - mid);
}

/// The start that the patterns on a scatter of points share: colours, the
/// base fill of the whole pattern image, the spacing and the points.
template <typename T>
struct AnimalFurScatterFrame {
    /// Scatter tries per placed point and point density of every pattern.
    static constexpr int32_t kAttemptStep = 2;
    static constexpr double kDensity = 1.48;

    /// Paints the base; when the spacing places features over the context's
    /// full-resolution area, scatters points over `scatterArea` (tileable as
    /// `tileableScatter` says) within progress [from, mid], keeps them all
    /// (or, with `insideOnly`, those inside the area) divided by `pointScale`,
    /// and returns true. False: the base is all there is.
    bool Begin(const RenderContext<T>& context, const Settings& settings, const PixelFormat& sourceFormat,
               Image<T>& pattern, AbortTester& abort, ProgressUpdateSink& sink, double from, double to,
               const Rect& scatterArea, bool tileableScatter, bool insideOnly, double pointScale)
    {
        AnimalFurPatternColours(settings, sourceFormat, base, spot);
        pattern.FillRectColor(base, pattern.Bounds());
        spacing = AnimalFurFeatureSpacing(settings, context.referenceRect, context.selectionRect);
        if (spacing <= 0.0)
            return false;
        scatter.reset(new PointScatter(AnimalFurSeed(settings, 0), scatterArea, spacing, tileableScatter, 1));
        mid = (from + to) / 2.0;
        scatter->Scatter(abort, sink, from, mid, kAttemptStep, kDensity);
        if (insideOnly)
            scatter->PointsInRect(points, pointScale);
        else
            scatter->AllPoints(points, pointScale);
        return true;
    }

    Pixel<T> base;
    Pixel<T> spot;
    double spacing = 0.0; ///< D, full-resolution pixels
    std::unique_ptr<PointScatter> scatter;
    std::vector<DoublePoint> points;
    double mid = 0.0;
};

} // namespace didora::animalfur
