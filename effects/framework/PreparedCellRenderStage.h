#pragma once
// The stage shape of effects whose cells share work that does not depend on
// the cell (a layout, a layer blurred over the whole chunk, a selection
// measured once): one task per cell as CellRenderStage makes them, all
// holding one SharedPreparation, so the first task makes the value (helped
// by the others, also inside the engines' parallel loops) and every task then
// renders its cell from it.
//
// The scope says what shares one preparation:
//   PreparationScope::Chunk   the tasks of one chunk: work over the chunk
//                             (and its margin) is made once per chunk;
//   PreparationScope::Render  every task of every chunk of one render: work
//                             over the whole render area (a measurement of
//                             the whole selection, a light image of the whole
//                             area) is made once, in the first chunk, and the
//                             later chunks only read it.
// Either way the preparation belongs to one render: the stage is rebuilt for
// every render (SingleStageRenderPipeline::BuildStages), and a render-scoped
// preparation is also keyed by the render's context, so a render whose later
// chunks reach a stage another render rebuilt meanwhile makes its own value
// instead of reading the other render's.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). `Task` is
// the effect's task template, deriving from PreparedCellTask and made as
// Task<T>(stage, context, cell view, preparation).

#include "effects/framework/CellRenderStage.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/SharedPreparation.h"

#include <algorithm>
#include <memory>
#include <mutex>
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

enum class PreparationScope { Chunk, Render };

/// One Preparation per render, keyed by the render's context: For(context)
/// gives the one kept when it belongs to that render, else a new one that
/// replaces it, so a render whose later chunks reach a stage another render
/// rebuilt meanwhile makes its own value instead of reading the other's.
/// Thread-safe.
template <typename Preparation>
class PerRenderPreparation {
public:
    std::shared_ptr<Preparation> For(const void* context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_value || m_context != context) {
            m_value = std::make_shared<Preparation>();
            m_context = context;
        }
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Preparation> m_value;
    const void* m_context = nullptr; ///< whose m_value is
};

/// CellsPerThread: cells per render thread. An effect whose work is spread
/// unevenly over the picture (a trail dense in one part) asks for more cells
/// than threads, so that threads done with light cells take further cells
/// while others are still on heavy ones.
template <typename T, template <typename> class Task, PreparationScope Scope = PreparationScope::Chunk,
          int CellsPerThread = 1>
class PreparedCellRenderStage : public CellRenderStage<T, Task> {
public:
    using Preparation = typename Task<T>::Preparation;

    explicit PreparedCellRenderStage(RenderPipeline<T>* owner) : PreparedCellRenderStage::CellRenderStage(owner) {}

    /// One task per non-empty cell of the output (CreateCellTasks), all
    /// holding the preparation of the render of `context`, or one new
    /// preparation for this chunk.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        const auto shared = Scope == PreparationScope::Render ? m_render.For(context) : std::make_shared<Preparation>();
        const size_t before = tasks.size();
        const int threads = std::max(1, threadCount);
        CreateCellTasks(tasks, threads * CellsPerThread, context, [&](const boost::shared_ptr<Image<T>>& view) {
            return boost::shared_ptr<RenderStageTask<T>>(new Task<T>(this, context, view, shared));
        });
        // No more tasks than threads run at once to help with the preparation.
        shared->SetSharers(std::min(static_cast<int>(tasks.size() - before), threads));
    }

private:
    PerRenderPreparation<Preparation> m_render; ///< for PreparationScope::Render
};

} // namespace didora
