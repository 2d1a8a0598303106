#pragma once
// The passes of Extrude at one channel depth: the set-up stage that prepares
// the render once and the stage that draws the solid cell by cell, rebuilt
// for every render around a new, empty per-render state; chunks sized for
// 150 MiB per 2000 x 2000 pixels.

#include "effects/Extrude/ExtrudeRenderStageTask.h"
#include "effects/framework/PerRenderPreparationStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

#include <boost/make_shared.hpp>

namespace didora::extrude {

template <typename T>
class ExtrudeRenderPipeline : public SingleStageRenderPipeline<T, ExtrudeRenderStage, 150> {
public:
    using ExtrudeRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;

    /// Replaces the stage list by the set-up stage (PrepareRender, weighing
    /// half the cells while it prepares) and an ExtrudeRenderStage sharing
    /// one new state; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const auto state = boost::make_shared<ExtrudeRenderState<T>>();
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new PerRenderPreparationStage<T, ExtrudePrepared<T>>(
            state, &PrepareRender<T>, &PreparationSource<T>, 0.5)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new ExtrudeRenderStage<T>(this, state)));
    }
};

} // namespace didora::extrude
