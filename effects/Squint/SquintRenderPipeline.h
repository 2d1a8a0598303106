#pragma once
// The pipeline of Squint for one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): one stage, rebuilt for every
// render, and chunks of edge 100000, so that any area up to 100000 pixels on
// a side is rendered as one chunk (the memory-based chunk edge of the other
// effects is not used).

#include "effects/Squint/SquintRenderStageTask.h"
#include "effects/framework/RenderPipeline.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::squint {

/// The chunk edge.
constexpr int32_t kChunkEdge = 100000;

template <typename T>
class SquintRenderPipeline : public RenderPipeline<T> {
public:
    explicit SquintRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by one SquintRenderStage; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new SquintRenderStage<T>(this)));
    }

    /// Rect::SplitIntoTiles(area, kChunkEdge); the map is not read.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(kChunkEdge);
    }
};

} // namespace didora::squint
