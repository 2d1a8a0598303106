#pragma once
// The passes of Drip at one channel depth: the four stages of
// DripRenderStage.h sharing one per-render record, rebuilt for every render;
// chunks sized for 200 MiB per 2000 x 2000 pixels.

#include "effects/Drip/DripRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderTileSize.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::drip {

template <typename T>
class DripRenderPipeline : public RenderPipeline<T> {
public:
    explicit DripRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by set-up, melt, drip and cell stages sharing a
    /// new, empty per-render record. The map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const boost::shared_ptr<DripRenderState<T>> state(new DripRenderState<T>());
        this->stages.clear();
        for (DripPhase phase : {DripPhase::SetUp, DripPhase::Melt, DripPhase::Drips, DripPhase::Cells})
            this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new DripRenderStage<T>(this, phase, state)));
    }

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, 200, 0.1, 0.3) pixels. The map is not read.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 200, 0.1f, 0.3f));
    }
};

} // namespace didora::drip
