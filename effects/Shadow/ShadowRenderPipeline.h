#pragma once
// The passes of Shadow at one channel depth: the set-up stage that prepares
// the render once and the stage that draws the shadow cell by cell, rebuilt
// for every render around a new, empty per-render state; chunks sized for
// 50 MiB per 2000 x 2000 pixels.

#include "effects/Shadow/ShadowRenderStageTask.h"
#include "effects/framework/PerRenderPreparationStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

#include <boost/make_shared.hpp>

namespace didora::shadow {

template <typename T>
class ShadowRenderPipeline : public SingleStageRenderPipeline<T, ShadowRenderStage, 50> {
public:
    using ShadowRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;

    /// Replaces the stage list by the set-up stage (PrepareRender, weighing
    /// as much as the cells while it prepares) and a ShadowRenderStage
    /// sharing one new state; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const auto state = boost::make_shared<ShadowRenderState<T>>();
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(
            new PerRenderPreparationStage<T, ShadowPrepared<T>>(state, &PrepareRender<T>, &PreparationSource<T>, 1.0)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new ShadowRenderStage<T>(this, state)));
    }
};

} // namespace didora::shadow
