#pragma once
// What a render's driver knows of its input before any stage runs: enough
// for an effect to tell, by its own rules, that its result would be the
// input itself (Filter::LeavesEveryPixel), so that the render's stages need
// not run at all.
//
// Rectangles are in render pixels; right and bottom exclusive.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <functional>

namespace didora {

struct RenderInputFacts {
    const ParameterMap* parameters = nullptr; ///< the setting to render; never null when an effect is asked
    bool selectionMask = false;               ///< the job has a selection mask
    bool hasAlpha = false;                    ///< the pixels carry alpha
    /// The layer's transparency is the shape (set only when the pixels carry alpha).
    bool layerTransparencyIsMask = false;
    int32_t purpose = 0;    ///< 0 final render; previews and thumbnails other values
    bool applyFlag = false; ///< the host's apply flag carried by the job
    Rect scaledSelectionRect;
    Rect scaledFilterRect; ///< its size is the input frame's
    Rect outputRect;       ///< (0, 0, output width, output height): every pixel the render gives back
    /// Whether every alpha sample of the input over outputRect is at its
    /// maximum; false when that cannot be told without reading the host's
    /// pixels. May read the whole input: call it only when a rule needs it.
    std::function<bool()> alphaFull;

    /// No selection mask, and a selection rectangle that holds every output
    /// pixel: the whole picture is selected.
    bool WholePictureSelected() const { return !selectionMask && outputRect.IsInside(scaledSelectionRect); }
    /// No alpha, or every alpha sample at its maximum.
    bool Opaque() const { return !hasAlpha || (alphaFull && alphaFull()); }
};

} // namespace didora
