#pragma once
// One cell of a Snow Drift render, and the stage that makes the cells.
//
// The work is prepared at two levels. The render's plan (SnowDriftPlan.h:
// the edge regions of the whole selection, the piles, the fields) is made
// once, by the first task of the first chunk; every later task of the render
// reads it. The chunk's images (SnowDriftField.h: snow field, texture, dust)
// are made once per chunk by its first task, the chunk's other tasks helping
// with their bands and the engines' parallel loops. Every task then lays the
// dust, the lit snow and its texture over its own cell, which holds the
// source pixels. A task made without a stage, as tests make them, prepares
// both for itself.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum, the mask depth and the
// edge threshold of the selection (127 or 16384).
//
// Threads: each task runs on one worker thread and writes only its cell; the
// plan, the chunk's images, the context and the masks are shared read-only.

#include "effects/SnowDrift/SnowDriftField.h"
#include "effects/SnowDrift/SnowDriftParameters.h"
#include "effects/SnowDrift/SnowDriftPlan.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "effects/framework/SharedPreparation.h"
#include "engines/SaturatedRect.h"

#include <algorithm>
#include <memory>

namespace didora::snowdrift {

/// What a stage shares among all the tasks of one render: the plan, kept per
/// render context (PerRenderPreparation).
class SnowDriftPlanHolder {
public:
    virtual ~SnowDriftPlanHolder() = default;

    /// The plan's preparation of the render whose context is `context`.
    std::shared_ptr<SharedPreparation<SnowDriftPlan>> PlanFor(const void* context) { return m_plan.For(context); }

private:
    PerRenderPreparation<SharedPreparation<SnowDriftPlan>> m_plan;
};

template <typename T>
class SnowDriftRenderStageTask : public PreparedCellTask<T, Settings, SnowDriftChunk> {
public:
    /// As PreparedCellTask; the render's plan comes from a stage that holds
    /// one (SnowDriftPlanHolder), else the task makes its own.
    SnowDriftRenderStageTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cellView,
                             std::shared_ptr<SharedPreparation<SnowDriftChunk>> preparation = nullptr);

    /// The chunk and kDustMargin pixels around it: the source the dust layer
    /// reads.
    static Rect InputRect(const Rect& chunk, const Rect& scaledSelectionRect, const RenderContext<T>* context)
    {
        (void)scaledSelectionRect;
        (void)context;
        return InflatedSaturated(chunk, kDustMargin);
    }

protected:
    /// Lays dust and snow over the cell. Progress 0..0.1 planning, 0.1..0.8
    /// preparing the chunk, 0.8..1 over the cell's rows. Throws
    /// RenderAbortException when cancelled, std::bad_alloc when out of
    /// memory; the cell is then partly drawn and the driver writes none of
    /// its chunk.
    void Render(const Settings& settings) override;

private:
    std::shared_ptr<SharedPreparation<SnowDriftPlan>> m_plan;
};

/// One task per cell; the chunk's tasks share the chunk's images, every task
/// of the render shares the plan. Rebuilt for every render.
template <typename T>
class SnowDriftRenderStage : public PreparedCellRenderStage<T, SnowDriftRenderStageTask, PreparationScope::Chunk,
                                                            kCellsPerThreadForUnevenWork>,
                             public SnowDriftPlanHolder {
public:
    using SnowDriftRenderStage::PreparedCellRenderStage::PreparedCellRenderStage;

    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        const size_t before = tasks.size();
        SnowDriftRenderStage::PreparedCellRenderStage::CreateTasks(tasks, threadCount, context);
        // No more tasks than threads run at once to help with the plan.
        PlanFor(context)->SetSharers(std::min(static_cast<int>(tasks.size() - before), std::max(1, threadCount)));
    }
};

/// Composites the dust, the lit snow and its texture over `cell` (holding
/// the source pixels) from the plan and the chunk's images. Pixels neither
/// reaches keep their values exactly. Progress 0.8..1.
template <typename T>
void DrawSnowDriftCell(const SnowDriftPlan& plan, const SnowDriftChunk& chunk, const RenderContext<T>& context,
                       Image<T>& cell, AbortTester& abort, ProgressUpdateSink& progress);

extern template class SnowDriftRenderStageTask<unsigned char>;
extern template class SnowDriftRenderStageTask<unsigned short>;

} // namespace didora::snowdrift
