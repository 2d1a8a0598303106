#pragma once
// One cell of a Diamond Plate render: the metal of the tread plate lit by one
// light, mirroring the reflection map, with a highlight and a tint in the
// metal colour, over the part of the cell inside the selection rectangle;
// then the merge with the source through the selection (or the layer's
// transparency as the shape).
//
// Prepared once per render (PreparedCellRenderStage, PreparationScope::Render):
// the reflection map (from the pipeline's ReflectionMapCache, a snapshot the
// render holds) and the height field of the whole render area with the
// margin its blur and gradients read: the turned pattern of lozenges,
// blurred, then roughened by two noise fields; and its highest value. The
// first chunk's tasks make it together (its passes run in bands on all of
// them); every cell only reads it. So a pixel's height does not depend on
// how the area is cut into chunks and cells, and the reflection's reach (the
// highest height) is the same for every cell.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum of the stored samples.
//
// Threads: a task writes only its own cell; the prepared value is immutable
// once made. Cancellation leaves Render as RenderAbortException, memory
// shortage as std::bad_alloc.

#include "effects/DiamondPlate/DiamondPlateGeometry.h"
#include "effects/DiamondPlate/DiamondPlateParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "surfaces/ReflectionMapCache.h"

#include <functional>
#include <memory>

namespace didora::diamondplate {

/// What one render prepares (see the top of this header).
struct PreparedPlate {
    /// The reflection map; null (or without levels) for no reflection.
    ReflectionMapCache::MapPtr map;
    /// The selection rectangle at render scale within the render's output:
    /// the pixels the plate covers.
    Rect area;
    /// Heights over `area` and its margin; null when `area` is empty.
    std::unique_ptr<SingleChannelImage<float>> heights;
    /// The highest height, at least 0.
    float maxHeight = 0.0f;
    /// Where the cells' progress starts: 0.15 when the setting names a map
    /// (its preparation reports below), else 0.
    double progressStart = 0.0;
    /// The reflection strength the tint and the map's opacity read, x 0.01.
    double strength = 0.0;
};

/// Runs body(0) .. body(count - 1) on the threads at hand (any order).
using PlateParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

/// The render's preparation: the map from `maps` (null: one of the caller's
/// own), prepared for the output's format (progress 0..progressStart), then
/// the height field (progressStart..0.6). Throws RenderAbortException and
/// std::bad_alloc.
template <typename T>
std::shared_ptr<const PreparedPlate>
PreparePlate(const Settings& settings, const RenderContext<T>& context, ReflectionMapCache* maps, AbortTester& abort,
             ProgressUpdateSink& progress, const PlateParallelFor& parallelFor, int threads);

/// Lights the pixels of `cell` inside the prepared area from the prepared
/// heights (progress 0.6..1 as rows finish).
template <typename T>
void ShadePlateCell(const PreparedPlate& prepared, const Settings& settings, const RenderContext<T>& context,
                    Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

template <typename T>
class DiamondPlateRenderStageTask : public PreparedCellTask<T, Settings, PreparedPlate> {
public:
    using PreparedCellTask<T, Settings, PreparedPlate>::PreparedCellTask;

protected:
    /// Renders the cell (see the top of this header).
    void Render(const Settings& settings) override;
};

extern template class DiamondPlateRenderStageTask<unsigned char>;
extern template class DiamondPlateRenderStageTask<unsigned short>;

} // namespace didora::diamondplate
