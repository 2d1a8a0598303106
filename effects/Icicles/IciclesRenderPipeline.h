#pragma once
// The passes of Icicles at one channel depth: a set-up stage and a strip
// stage sharing one per-render record, rebuilt for every render; chunks sized
// for 100 MiB per 2000 x 2000 pixels.

#include "effects/Icicles/IciclesRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/RenderTileSize.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::icicles {

template <typename T>
class IciclesRenderPipeline : public RenderPipeline<T> {
public:
    explicit IciclesRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by the set-up and strip stages sharing a new,
    /// empty per-render record. The map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const boost::shared_ptr<IciclesRenderState<T>> state(new IciclesRenderState<T>());
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new IciclesRenderStage<T>(this, true, state)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new IciclesRenderStage<T>(this, false, state)));
    }

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, 100, 0.1, 0.3) pixels. The map is not read.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 100, 0.1f, 0.3f));
    }
};

} // namespace didora::icicles
