/*
 * Converts between a colour and the three components that go with a dominant id. OtherComponents
 * fixes which two components accompany the dominant one and in which order; ColorOfComponents
 * repeats that order in its own cases, so the two must be changed together. TakeOtherComponents
 * goes the other way, reading the pair out of a colour with ComponentOf. There is no shared state.
 */
#include "ui/controls/ColorComponents.h"

#include <algorithm>

namespace didora {

bool OtherComponents(int dominant, int& first, int& second)
{
    switch (dominant) {
    case DominantHue:
        first = DominantSaturation;
        second = DominantBrightness;
        return true;
    case DominantSaturation:
        first = DominantHue;
        second = DominantBrightness;
        return true;
    case DominantBrightness:
        first = DominantHue;
        second = DominantSaturation;
        return true;
    case DominantRed:
        first = DominantGreen;
        second = DominantBlue;
        return true;
    case DominantGreen:
        first = DominantRed;
        second = DominantBlue;
        return true;
    case DominantBlue:
        first = DominantRed;
        second = DominantGreen;
        return true;
    default:
        return false;
    }
}

// Hues past a full turn are not wrapped: 400 becomes 0, not 40, and -20 becomes -1, a colour
// without hue.
QColor HsvColor(int hue, int saturation, int value)
{
    // QColor refuses values out of range (an invalid colour); a full turn is
    // hue 0 again.
    if (hue >= 360)
        hue = 0;
    if (hue < -1)
        hue = -1;
    return QColor::fromHsv(hue, std::clamp(saturation, 0, 255), std::clamp(value, 0, 255));
}

namespace {

QColor Rgb(int red, int green, int blue)
{
    return QColor(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

} // namespace

// The dominant value is put back in its own place among the three: green 10 with first 20 and
// second 30 calls Rgb(20, 10, 30).
QColor ColorOfComponents(int dominant, int v, int first, int second)
{
    switch (dominant) {
    case DominantHue:
        return HsvColor(v, first, second);
    case DominantSaturation:
        return HsvColor(first, v, second);
    case DominantBrightness:
        return HsvColor(first, second, v);
    case DominantRed:
        return Rgb(v, first, second);
    case DominantGreen:
        return Rgb(first, v, second);
    case DominantBlue:
        return Rgb(first, second, v);
    default:
        return QColor();
    }
}

int ComponentOf(const QColor& color, int id)
{
    switch (id) {
    case DominantHue:
        return color.hsvHue();
    case DominantSaturation:
        return color.hsvSaturation();
    case DominantBrightness:
        return color.value();
    case DominantRed:
        return color.red();
    case DominantGreen:
        return color.green();
    case DominantBlue:
        return color.blue();
    default:
        return 0;
    }
}

// Only the ids change; the numbers stay, so each still measures its former component until the
// caller replaces it.
void SetOtherIds(int dominant, KWColorComponentValue& first, KWColorComponentValue& second)
{
    int firstId = first.id;
    int secondId = second.id;
    if (OtherComponents(dominant, firstId, secondId)) {
        first.id = firstId;
        second.id = secondId;
    }
}

bool TakeOtherComponents(const QColor& color, int dominant, KWColorComponentValue& first, KWColorComponentValue& second)
{
    // The ids are looked up into locals, so an unknown dominant returns before either output is
    // touched.
    int firstId = 0;
    int secondId = 0;
    if (!OtherComponents(dominant, firstId, secondId))
        return false;
    first = KWColorComponentValue{firstId, static_cast<float>(ComponentOf(color, firstId))};
    second = KWColorComponentValue{secondId, static_cast<float>(ComponentOf(color, secondId))};
    return true;
}

} // namespace didora
