#pragma once
// The value of Lightning's "Start/End Points" parameter ('LIip'): where the
// main arc starts and ends, as four size values (start x, start y, end x, end
// y). A coordinate in 'FSad' mode is a percentage of the reference
// rectangle's width (x) or height (y), in 'FSfx' mode a number of pixels;
// both are measured from the reference rectangle's top-left corner
// (LightningPointToPixels).
//
// Text form, shared with the in-preview control that drags the two points:
// the four size-value texts joined by "|", in the order above
// ("10 1179869540|10 1179869540|90 1179869540|90 1179869540").

#include "effects/framework/parameters/ModeAndSelectionDimensionBasedSliderScaler.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/Rect.h"

#include <QString>

namespace didora::lightning {

class LightningEndpoints {
public:
    /// 50 in 'FSad' mode in all four coordinates.
    LightningEndpoints();

    /// "<start x>|<start y>|<end x>|<end y>", each a size-value text.
    QString ToString() const;

    /// Splits the text at "|" (empty parts kept). With fewer than four parts
    /// (the empty text included) the points become (0, 0) and (100, 100) in
    /// 'FSad' mode; otherwise parts one to four are read by
    /// ParseMultiModeValue (a malformed part gives 50 in 'FSad' mode, an
    /// unknown mode code 'FSad') and further parts are ignored. The scalers
    /// are not touched.
    void FromString(const QString& text);

    MultiModeValue startX;
    MultiModeValue startY;
    MultiModeValue endX;
    MultiModeValue endY;
    /// For the in-preview control: converts x coordinates with the width and
    /// y coordinates with the height of the selection when the scaling mode
    /// changes.
    ModeAndSelectionDimensionBasedSliderScaler xScaler;
    ModeAndSelectionDimensionBasedSliderScaler yScaler;
};

/// The point (x, y) in full-resolution image pixels, relative to `reference`
/// (the selection's rectangle, or the image's when nothing is selected) at
/// pixel scale `scale`. The x value's mode decides for both coordinates:
/// 'FSad' gives PercentOfLengthToPixels(reference width, scale,
/// AdaptiveScaleFactor('LIip'), x) and the same with the height for y (single
/// precision), any other mode x / scale and y / scale. The reference's left
/// and top are added.
///
/// Stored points are outside input: each coordinate is kept within the
/// reference rectangle grown by its own width (x) or height (y) on both sides
/// (NaN goes to the low end), so that the bolt, its thickness and its glow
/// stay bounded by the image's size.
DoublePoint LightningPointToPixels(const MultiModeValue& x, const MultiModeValue& y, const Rect& reference,
                                   double scale);

/// v kept within [low - length, low + 2 length]; NaN gives the low end. How
/// far outside the reference rectangle (of side `length` from `low`) a
/// stored point is taken to lie, by the render and by the in-preview
/// handles.
double KeptNearReference(double v, double low, double length);

} // namespace didora::lightning
