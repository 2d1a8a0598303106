#include "engines/LightSource.h"

#include "image/core/KWColor.h"
#include "image/core/Numeric.h"

#include <cmath>

namespace didora {

namespace {

double FiniteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

LightSource<double>::LightSource(const LightingModel& model, const PixelFormat& format) : highlightColor(format)
{
    model.HighlightAsColor().ToPixelDouble(highlightColor);

    brightnessFactor = FiniteOrZero(model.highlightBrightness) * 0.01;

    // The degree factor is this constant exactly, not pi / 180.
    const double i = FiniteOrZero(model.inclination) * 0.017453292;
    const double d = FiniteOrZero(model.direction) * 0.017453292;
    lightVector.x = std::cos(d) * std::cos(i);
    lightVector.y = -std::cos(i) * std::sin(d);
    lightVector.z = std::sin(i);

    // The hyperbola f(e) = k(1 + k) / (1 + k - e) - k with k = 1/8 runs from 0
    // at e = 0 to 1 at e = 1; the constants are the doubles just off 0.140625
    // and 0.125.
    const double e = Clamp01(1.0 - 0.01 * FiniteOrZero(model.highlightSize));
    const double f = Clamp01(0.14062499999999997 / (1.125 - e) + (-0.12499999999999997));
    specularExponent = f * 200.0 + 3.0;
}

} // namespace didora
