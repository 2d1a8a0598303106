#pragma once
// The passes of Brushed Metal for one channel depth (T = unsigned char,
// samples 0..255, or unsigned short, samples 0..32768) and how its render
// area is cut into chunks. Made empty with the effect that owns it; its one
// stage is built at the start of every render that uses it.

#include "effects/BrushedMetal/BrushedMetalRenderStage.h"
#include "effects/framework/RenderPipeline.h"

namespace didora {

template <typename T>
class BrushedMetalRenderPipeline : public RenderPipeline<T> {
public:
    explicit BrushedMetalRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by one BrushedMetalRenderStage.
    void BuildStages(const ParameterMap& parameters) override;

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, 100, 0.1, 0.3) pixels; rows from the bottom up, each left to right.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override;
};

extern template class BrushedMetalRenderPipeline<unsigned char>;
extern template class BrushedMetalRenderPipeline<unsigned short>;
extern template class BrushedMetalRenderStage<unsigned char>;
extern template class BrushedMetalRenderStage<unsigned short>;

} // namespace didora
