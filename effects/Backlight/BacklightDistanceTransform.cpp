/*
 * Turns a pixel's signed distance to the outline into a light value, as the difference of two
 * ramps one pixel wide.
 */
#include "effects/Backlight/BacklightDistanceTransform.h"

namespace didora::backlight {

void OutlineBand::VisitPixel(int32_t x, int32_t y, double a) const
{
    const double bo = bandOffset;
    const double c = edgeWidth;
    double e;
    if (a < bo - c - 0.5)
        e = 0.0;
    else if (a >= bo - c + 0.5)
        e = 1.0;
    else
        e = (a - (bo - c - 0.5)) / ((1.0 + bo - c) - bo + c);
    double r;
    if (a < bo - 0.5)
        r = 0.0;
    else if (a >= bo + 0.5)
        r = 1.0;
    else
        r = (a - (bo - 0.5)) / ((1.0 + bo) - bo);
    // With offset 1 and edge width 1.5, a = -0.5 gives e = 0.5 and r = 0; at intensity 1 that
    // stores 16384.
    const float delta = static_cast<float>(e - r);
    // The negated test also skips a NaN distance.
    if (!(delta > 0.0f) || !lightImage->Bounds().ContainsPoint(IntPoint(x, y)))
        return;
    float v = delta * intensity;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    *lightImage->SampleAddress(x, y) = static_cast<unsigned short>(static_cast<int32_t>(v * 32768.0f));
}

template class BacklightDistanceTransform<unsigned char>;
template class BacklightDistanceTransform<unsigned short>;

} // namespace didora::backlight
