#pragma once
// The passes of Fire at one channel depth: a set-up stage that prepares the
// render once (FirePrepareStage) and the stage that draws the flames cell by
// cell (FireRenderStage), both rebuilt for every render around a new shared
// preparation, so that a render never sees another render's data; chunks
// sized for 100 MiB per 2000 x 2000 pixels.

#include "effects/Fire/FireRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

#include <boost/make_shared.hpp>

namespace didora::fire {

template <typename T>
class FireRenderPipeline : public SingleStageRenderPipeline<T, FireRenderStage, 100> {
public:
    using FireRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;

    /// Replaces the stage list by a FirePrepareStage and a FireRenderStage
    /// sharing one new, empty preparation; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const auto prepared = boost::make_shared<FirePreparedRender<T>>();
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new FirePrepareStage<T>(prepared)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new FireRenderStage<T>(this, prepared)));
    }
};

} // namespace didora::fire
