#include "effects/framework/parameters/SizeUnits.h"

#include "effects/framework/parameters/SliderScalerHost.h"

#include <cmath>

namespace didora {

float DiagonalLength(const Rect& r)
{
    const float w = static_cast<float>(r.Width());
    const float h = static_cast<float>(r.Height());
    return std::sqrt(w * w + h * h);
}

float MultiModeValueToPixels(const Rect& reference, float scale, float factor, const MultiModeValue& v)
{
    if (v.mode == kScalingModeAdaptive)
        return AdaptiveToPixels(reference, scale, factor, v.value);
    return static_cast<float>(v.value / static_cast<double>(scale));
}

float AdaptiveToPixels(const Rect& reference, float scale, float factor, double percent)
{
    return (((static_cast<float>(percent) * 0.01f) * factor) * DiagonalLength(reference)) / scale;
}

float PixelsToAdaptive(const Rect& reference, float scale, float factor, double pixels)
{
    if (reference.IsEmpty())
        return 50.0f;
    const float denominator = (factor * DiagonalLength(reference)) * 0.01f;
    return static_cast<float>((pixels * static_cast<double>(scale)) / static_cast<double>(denominator));
}

float FivePixelsOf500()
{
    static const float percent = PixelsToAdaptive(Rect(0, 0, 500, 500), 1.0f, 0.01f, 5.0);
    return percent;
}

float PercentOfLengthToPixels(float length, float scale, float factor, double percent)
{
    return (((static_cast<float>(percent) * 0.01f) * factor) * length) / scale;
}

Rect SelectionOrImageRect()
{
    const SliderScalerHost& host = CurrentSliderScalerHost();
    const Rect selection = host.SelectionBounds();
    return selection.IsEmpty() ? host.ImageBounds() : selection;
}

} // namespace didora
