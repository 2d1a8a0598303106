#pragma once
// What the size conversions of the parameter controls need to know about the
// host's current image: its id, bounds, selection and selection mask, and a
// measurement of the selection's typical half-width. The process-wide filter
// bridge installs the host side when it connects a host adapter; the
// measurement comes from the surfaces library, which the framework cannot
// call directly. Until installed, there is no image (id -1, empty rectangles,
// no mask) and no measurement.
//
// UI thread only: installing, reading and the half-width cache have no lock.

#include "effects/framework/core/AbortTester.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

namespace didora {

struct SliderScalerHost {
    std::function<int32_t()> currentImageId; ///< -1 when no image is current
    std::function<Rect()> imageBounds;
    std::function<Rect()> selectionBounds;
    /// The whole selection mask; null when the host has none.
    std::function<boost::shared_ptr<KWImageBuffer>()> maskBuffer;

    int32_t CurrentImageId() const { return currentImageId ? currentImageId() : -1; }
    Rect ImageBounds() const { return imageBounds ? imageBounds() : Rect(); }
    Rect SelectionBounds() const { return selectionBounds ? selectionBounds() : Rect(); }
    boost::shared_ptr<KWImageBuffer> MaskBuffer() const
    {
        return maskBuffer ? maskBuffer() : boost::shared_ptr<KWImageBuffer>();
    }
};

/// Measures a selection: given a one-channel mask of 8-bit or 16-bit samples
/// over its own bounds, the selection rectangle and the largest distance to
/// look (inside and outside), writes the inside half-width (already x 1.2) and
/// the outside half-width in pixels.
using SelectionMeasureFunction = std::function<void(const KWImageBuffer& mask, const Rect& selection,
                                                    float maxDistance, AbortTester& abortTester, float& inside,
                                                    float& outside)>;

/// The host side (replaces what was installed; a default-made host removes it).
void SetSliderScalerHost(const SliderScalerHost& host);
const SliderScalerHost& CurrentSliderScalerHost();

/// The selection measurement (an empty function removes it).
void SetSelectionMeasure(const SelectionMeasureFunction& measure);
const SelectionMeasureFunction& CurrentSelectionMeasure();

/// The inside and outside half-widths of the selection for a parameter key,
/// measured on the first request for that key and kept for the rest of the
/// process (later changes of image or selection do not change them). Without
/// a measurement, or for a mask that is neither 8-bit nor 16-bit, both are 1.
struct SelectionHalfWidths {
    float inside = 1.0f;
    float outside = 1.0f;
};
SelectionHalfWidths SelectionHalfWidthsFor(int32_t key);

} // namespace didora
