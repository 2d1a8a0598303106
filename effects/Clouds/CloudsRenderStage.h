#pragma once
// The one pass of Clouds over a chunk: one task per cell. The render's noise
// field is made once, when the first chunk's tasks are made (the stage is
// new for every render), and shared read-only by every task after it. Every
// task reads the source under its own cell only (for the merge).

#include "effects/Clouds/CloudsRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::clouds {

template <typename T>
class CloudsRenderStage : public CellRenderStage<T, CloudsRenderStageTask> {
public:
    using CellRenderStage<T, CloudsRenderStageTask>::CellRenderStage;

    /// Makes the render's noise field on the first call, then one task per
    /// cell as CellRenderStage does.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        if (context && context->parameters && !prepared) {
            noise = MakeCloudsNoise<T>(Settings::Read(*context->parameters), *context);
            prepared = true;
        }
        CellRenderStage<T, CloudsRenderStageTask>::CreateTasks(tasks, threadCount, context);
    }

    bool prepared = false;
    boost::shared_ptr<const FBMField<double>> noise; ///< null: no cloud mode (density 0)
};

} // namespace didora::clouds
