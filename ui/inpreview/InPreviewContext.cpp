/*
 * Reads the zoom and image bounds afresh and derives a divisor that is never zero and a can-draw
 * answer.
 */
#include "ui/inpreview/InPreviewContext.h"

#include "effects/framework/parameters/SliderScalerHost.h"

#include <algorithm>

namespace didora {

InPreviewContext::InPreviewContext(WindowServices* w) : window(w)
{
}

double InPreviewContext::RawZoom() const
{
    return window ? window->PreviewZoom() : 0.0;
}

double InPreviewContext::Zoom() const
{
    // NaN compares false and gives the floor too.
    const float zoom = static_cast<float>(RawZoom());
    const float floor = 0.0001f;
    return static_cast<double>(zoom > floor ? zoom : floor);
}

bool InPreviewContext::CanDraw() const
{
    const double zoom = RawZoom();
    // Written as a negated comparison so that a NaN zoom also answers false; without a window the
    // zoom is 0.
    if (!(zoom >= 1e-7))
        return false;
    const Rect image = CurrentSliderScalerHost().ImageBounds();
    return image.top != image.bottom;
}

} // namespace didora
