#pragma once
// The components the colour dialog lets the user hold fixed, and how its
// square field and vertical strip turn component values into colours.
//
// One component is dominant: the strip shows it, the field spans the other
// two (first across, second down):
//   hue        -> saturation, brightness
//   saturation -> hue, brightness
//   brightness -> hue, saturation
//   red        -> green, blue
//   green      -> red, blue
//   blue       -> red, green
// Hue runs 0..360 degrees (-1 for a colour without hue); every other
// component 0..255.

#include "image/core/KWColor.h"

#include <QColor>
#include <QMetaType>

namespace didora {

enum DominantComponentId : int {
    DominantHue = 0,
    DominantSaturation = 1,
    DominantBrightness = 2,
    DominantRed = 3,
    DominantGreen = 4,
    DominantBlue = 5,
};

/// One component and its value, as the field and the strip pass them on.
struct KWColorComponentValue {
    int id = DominantHue;
    float value = 0.0f;
};

/// The two other components of `dominant`; false (and both left alone) for an
/// id outside 0..5.
bool OtherComponents(int dominant, int& first, int& second);

/// HSV with hue in degrees: 360 is taken as 0 (a full turn), -1 gives a
/// colour without hue; every value is kept within its range first.
QColor HsvColor(int hue, int saturation, int value);

/// The colour of dominant value `v` with the other two components `first` and
/// `second`, as the strip and the field make it: for hue `v` is in degrees,
/// otherwise every value is 0..255. An id outside 0..5 gives an invalid colour.
QColor ColorOfComponents(int dominant, int v, int first, int second);

/// A component of a colour: hue in degrees (-1 without hue), the others 0..255.
int ComponentOf(const QColor& color, int id);

/// The ids of `first` and `second` become the two other components of
/// `dominant`; both stay as they are for an unknown component.
void SetOtherIds(int dominant, KWColorComponentValue& first, KWColorComponentValue& second);

/// `first` and `second` become the two other components of `dominant` in
/// `color`, ids and values; false (both left alone) for an unknown component.
bool TakeOtherComponents(const QColor& color, int dominant, KWColorComponentValue& first,
                         KWColorComponentValue& second);

} // namespace didora

Q_DECLARE_METATYPE(didora::KWColorComponentValue)
Q_DECLARE_METATYPE(didora::DominantComponentId)
Q_DECLARE_METATYPE(didora::KWColor)
