#pragma once
// The one pass of Marble over a chunk: one task per cell, all tasks of one
// render sharing one preparation. The stage keeps the render's preparation
// under its render context (PerRenderState), so the first chunk's tasks make
// it and every later chunk of the same render reads it; a render that
// reaches this stage with another context gets a preparation of its own.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/Marble/MarbleRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/PerRenderState.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace didora::marble {

template <typename T>
class MarbleRenderStage : public CellRenderStage<T, MarbleRenderStageTask> {
public:
    using Preparation = typename MarbleRenderStageTask<T>::Preparation;

    explicit MarbleRenderStage(RenderPipeline<T>* owner)
        : CellRenderStage<T, MarbleRenderStageTask>(owner), m_renders(new PerRenderState<Held>())
    {
    }

    /// One task per non-empty cell of the output (CreateCellTasks), all
    /// holding the preparation of the render of `context`.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        boost::shared_ptr<Held> held = m_renders->Get(context);
        if (!held) {
            held.reset(new Held{std::make_shared<Preparation>()});
            m_renders->Set(context, held);
        }
        const std::shared_ptr<Preparation> shared = held->preparation;
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new MarbleRenderStageTask<T>(this, context, view, shared));
        });
    }

private:
    struct Held {
        std::shared_ptr<Preparation> preparation;
    };
    boost::shared_ptr<PerRenderState<Held>> m_renders;
};

} // namespace didora::marble
