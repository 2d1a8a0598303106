#pragma once
// The pipeline shape most effects share: one stage, rebuilt at the start of
// every render, and square chunks sized from the machine's memory.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). `Stage`
// is the effect's stage template (usually CellRenderStage<T, Task>; Stage<T>
// is made with this pipeline), `kMebibytesPerReferenceChunk` the memory a
// 2000 x 2000 chunk of the effect needs, which picks the chunk edge, and
// `kUpperSpeedFractionPercent` the share of memory a chunk may take at the
// fastest speed preference, in percent (30 for most effects).
//
// An effect that needs a set-up pass before its cells (data prepared once
// per chunk) derives from this class and puts that stage first in
// BuildStages; one with several passes writes its own pipeline.

#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderTileSize.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

template <typename T, template <typename> class Stage, int kMebibytesPerReferenceChunk,
          int kUpperSpeedFractionPercent = 30>
class SingleStageRenderPipeline : public RenderPipeline<T> {
public:
    explicit SingleStageRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by one Stage<T> made with this pipeline; the
    /// map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new Stage<T>(this)));
    }

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, kMebibytesPerReferenceChunk, 0.1, kUpperSpeedFractionPercent /
    /// 100) pixels; rows from the bottom up, each left to right. The map is
    /// not read.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        const int edge = RenderTileSizeForMemory(FavorSpeedFraction(), 2000, kMebibytesPerReferenceChunk, 0.1f,
                                                 kUpperSpeedFractionPercent / 100.0f);
        return area.SplitIntoTiles(edge);
    }
};

} // namespace didora
