#pragma once
// The two passes of Fire over a chunk. FirePrepareStage makes one task that
// prepares the render (only for the first chunk: later chunks find it
// prepared and get no task); it reads no source pixels. FireRenderStage makes
// one task per cell, each drawing the flames of its cell from that
// preparation; every task reads the source under its own cell only.

#include "effects/Fire/FireRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/RenderStage.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::fire {

template <typename T>
class FirePrepareStage : public RenderStage<T> {
public:
    explicit FirePrepareStage(boost::shared_ptr<FirePreparedRender<T>> preparedRender)
        : prepared(std::move(preparedRender))
    {
    }

    /// One FirePrepareTask while the render is not prepared yet; none after.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        (void)threadCount;
        tasks.clear();
        if (context && !prepared->Get())
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new FirePrepareTask<T>(this, context, prepared)));
    }

    /// The edge analysis weighs about a fifth of a chunk's flames.
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 0.2;
    }

    boost::shared_ptr<FirePreparedRender<T>> prepared;
};

template <typename T>
class FireRenderStage : public CellRenderStage<T, FireRenderStageTask> {
public:
    /// Without a preparation every task prepares its own.
    explicit FireRenderStage(RenderPipeline<T>* owner,
                             boost::shared_ptr<FirePreparedRender<T>> preparedRender = nullptr)
        : CellRenderStage<T, FireRenderStageTask>(owner), prepared(std::move(preparedRender))
    {
    }

    /// The render's preparation (shared with the set-up stage).
    boost::shared_ptr<FirePreparedRender<T>> prepared;
};

} // namespace didora::fire
