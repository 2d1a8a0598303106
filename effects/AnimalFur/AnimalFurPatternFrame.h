#pragma once
// What the Animal Fur coat patterns share: their colours, their spacing and
// the few context values every pattern reads.

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurPixelOps.h"
#include "effects/framework/RenderContext.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace didora {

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
void AnimalFurPatternColours(const ParameterMap& parameters, const PixelFormat& sourceFormat, Pixel<T>& base,
                             Pixel<T>& spot)
{
    const PixelFormat f = AnimalFurPatternColourFormat(sourceFormat);
    base = Pixel<T>(f);
    spot = Pixel<T>(f);
    KWColor colour;
    colour.FromString(ParameterValueAsString(parameters, kFurBaseColor));
    ColorToPixel(colour, base);
    colour.FromString(ParameterValueAsString(parameters, kFurSpotColor));
    ColorToPixel(colour, spot);
}

/// "Pattern Spacing" in full-resolution pixels, or 0 when it is below one
/// pixel or `area` is empty (then the pattern paints only its base). A
/// spacing between one pixel and the smallest spacing at which features are
/// placed over `area` is raised to that minimum.
inline double AnimalFurFeatureSpacing(const ParameterMap& parameters, const Rect& referenceRect, const Rect& area)
{
    if (area.IsEmpty())
        return 0.0;
    const double d = AnimalFurPatternSpacing(parameters, referenceRect, 1.0);
    if (!(d >= 1.0) || !std::isfinite(d))
        return 0.0;
    return std::max(d, AnimalFurMinimumPatternSpacing(area));
}

/// The progress before point `i` of `n`: mid + (i / n) (to - mid).
inline double AnimalFurPointProgress(double mid, double to, size_t i, size_t n)
{
    return mid + (static_cast<double>(i) / static_cast<double>(n)) * (to - mid);
}

} // namespace didora
