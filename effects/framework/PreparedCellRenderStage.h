#pragma once
// The stage shape of effects whose cells share work that does not depend on
// the cell (a layout, a layer blurred over the whole chunk): one task per
// cell as CellRenderStage makes them, all tasks of one chunk holding one new
// SharedPreparation, so the first task makes the value (helped by the others
// through its ParallelFor) and every task then renders its cell from it. The
// preparation belongs to one chunk of one render: renders that overlap on a
// pipeline never see each other's.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). `Task` is
// the effect's task template, deriving from PreparedCellTask and made as
// Task<T>(stage, context, cell view, preparation).

#include "effects/framework/CellRenderStage.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/SharedPreparation.h"

#include <memory>
#include <utility>

namespace didora {

/// A cell task (see CellTask.h) that reads a Value prepared once for its
/// chunk.
template <typename T, typename Settings, typename Value>
class PreparedCellTask : public CellTask<T, Settings> {
public:
    using Preparation = SharedPreparation<Value>;

    /// The stage (not owned; may be null), the render context, a view of the
    /// output over the task's cell and the preparation it shares with the
    /// chunk's other tasks (null: one of its own).
    PreparedCellTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cellView,
                     std::shared_ptr<Preparation> preparation = nullptr)
        : CellTask<T, Settings>(stage, context, std::move(cellView)),
          m_preparation(preparation ? std::move(preparation) : std::make_shared<Preparation>())
    {
    }

protected:
    /// The chunk's preparation.
    Preparation& Prepared() const { return *m_preparation; }

private:
    std::shared_ptr<Preparation> m_preparation;
};

template <typename T, template <typename> class Task>
class PreparedCellRenderStage : public CellRenderStage<T, Task> {
public:
    using PreparedCellRenderStage::CellRenderStage::CellRenderStage;

    /// One task per non-empty cell of the output (CreateCellTasks), all
    /// holding one new preparation for this chunk of this render.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        const auto shared = std::make_shared<typename Task<T>::Preparation>();
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new Task<T>(this, context, view, shared));
        });
    }
};

} // namespace didora
