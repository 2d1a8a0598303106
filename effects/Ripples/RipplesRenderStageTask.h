#pragma once
// One cell of a Ripples render, and what a render prepares once for all its
// cells.
//
// The preparation (PreparationScope::Render, made by the first chunk's tasks
// together) holds the render's reflection map (an immutable snapshot), the
// ripple mask over the whole water area and, for ripples from the selection
// edge, their heights over that area (they need the distance to the whole
// selection's edge). A cell then builds the heights of its part of the water
// (raindrop ripples and random waves are functions of the position), copies
// the source into itself and shades its water.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
//
// Threads: a task writes only its own cell and its own height field; the
// prepared value is only read once made. Cancellation leaves Run as
// RenderAbortException, memory shortage as std::bad_alloc.

#include "effects/Ripples/RipplesParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/PreparedReflectionMap.h"

#include <memory>

namespace didora::ripples {

template <typename T>
struct PreparedRipples {
    /// The reflection map; without levels there is no reflection.
    std::shared_ptr<const PreparedReflectionMap> map;
    /// The water area of the render: every pixel the render reaches when the
    /// water lies everywhere, else the selection rectangle within it.
    Rect water;
    /// How strongly the water replaces the picture, over `water` (0 beyond
    /// it): maximum - selection for ripples from the edge, the maximum when
    /// drawn outside the selection, else the selection.
    std::unique_ptr<SingleChannelImage<T>> coverage;
    /// Ripples from the selection edge only: their heights over `water`
    /// grown by 2, before the random waves.
    std::unique_ptr<SingleChannelImage<double>> edgeHeights;
};

/// The area of `context`'s render that the water of `settings` covers.
template <typename T>
Rect WaterArea(const Settings& settings, const RenderContext<T>& context);

template <typename T>
class RipplesRenderStageTask : public PreparedCellTask<T, Settings, PreparedRipples<T>> {
public:
    using PreparedCellTask<T, Settings, PreparedRipples<T>>::PreparedCellTask;

    /// The chunk grown by RefractionReach of the setting's sizes, so that
    /// every point a cell's water refracts to lies in the source it is given.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context);

protected:
    void Render(const Settings& settings) override;
};

extern template class RipplesRenderStageTask<unsigned char>;
extern template class RipplesRenderStageTask<unsigned short>;

} // namespace didora::ripples
