#pragma once
// The pipeline shape of effects whose cells read data that the whole render
// prepares once: distance fields, blurred layers or composited layers over
// the render's whole area, whose values must not depend on how the area is
// cut into chunks and cells (a blur or a distance measured over a cell's own
// neighbourhood would differ from one cut to another and show seams).
//
// Two stages per chunk:
//  1. a set-up stage that, in the render's first chunk only, makes one task
//     running Preparer<T>::Prepare over the render area (the area the driver
//     renders: the effect's ExpandRenderRect of the scaled selection, within
//     the output) and stores the immutable result for the render
//     (PerRenderState keyed by the render's context); it reads the source
//     over Preparer<T>::InputRect and weighs Preparer<T>::kPrepareWeight
//     while it prepares, nothing afterwards;
//  2. a cell stage, one task per non-empty cell (CellRenderStage), each
//     reading the prepared data (PreparedRenderCellTask::PreparedData).
// Both stages and the per-render state are made anew by every BuildStages,
// which also reads the user's preferences (RenderPreferences) on the thread
// that starts the render; tasks get them as values.
//
// The preparation runs alone on the render pool, so the engines' parallel
// loops inside it (ParallelFor: distance transform, blurs, bands of rows)
// borrow the pool's other threads.
//
// `Preparer<T>` is the effect's, with
//   using Prepared = ...;  // immutable once made
//   static constexpr double kPrepareWeight = ...;
//   static Rect InputRect(const RenderContext<T>& context, const Rect& area);
//   static boost::shared_ptr<const Prepared> Prepare(const RenderContext<T>& context, const Rect& area,
//       const RenderPreferences& preferences, AbortTester& abort, ProgressUpdateSink& progress);
// `Task<T>` is the effect's cell task, deriving from PreparedRenderCellTask.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).

#include "effects/framework/CellRenderStage.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/Filter.h"
#include "effects/framework/PerRenderState.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderPreferences.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderTileSize.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace didora {

/// What one render's stages share: the preferences read when the render
/// started and the prepared data, once made.
template <typename Prepared>
class RenderPreparation {
public:
    explicit RenderPreparation(const RenderPreferences& readPreferences) : preferences(readPreferences) {}

    const RenderPreferences preferences;
    PerRenderState<const Prepared> prepared;
};

/// Implemented by stages that hold a render's preparation.
template <typename Prepared>
class RenderPreparationHolder {
public:
    virtual ~RenderPreparationHolder() = default;
    virtual const boost::shared_ptr<RenderPreparation<Prepared>>& Preparation() const = 0;
};

/// The area a render covers: the effect's ExpandRenderRect of the scaled
/// selection, measured against the image rectangle at the context's pixel
/// scale, within the output (the rectangle the driver cuts into chunks).
template <typename T>
Rect RenderArea(const Filter& filter, const RenderContext<T>& context)
{
    if (!context.parameters)
        return Rect();
    return Rect::Intersection(filter.ExpandRenderRect(context.scaledSelectionRect, context.imageRect,
                                                      TaskPixelScale(context), *context.parameters),
                              context.outputRect);
}

template <typename T, template <typename> class Preparer>
class PrepareOnceTask : public RenderStageTask<T> {
public:
    using Prepared = typename Preparer<T>::Prepared;

    PrepareOnceTask(RenderStage<T>* owner, RenderContext<T>* renderContext, Rect renderArea,
                    boost::shared_ptr<RenderPreparation<Prepared>> renderPreparation)
        : RenderStageTask<T>(owner, renderContext), area(renderArea), preparation(std::move(renderPreparation))
    {
    }

    /// Prepares and stores the render's data unless it is stored already.
    /// Cancellation leaves as RenderAbortException, memory shortage as
    /// std::bad_alloc; nothing is stored then.
    void Run() override
    {
        if (!this->context || !this->context->parameters || !preparation || preparation->prepared.Get(this->context))
            return;
        const RenderContext<T>& context = *this->context;
        preparation->prepared.Set(&context, Preparer<T>::Prepare(context, area, preparation->preferences,
                                                                 TaskAbortTester(context), TaskProgressSink(*this)));
    }

    Rect area;
    boost::shared_ptr<RenderPreparation<Prepared>> preparation;
};

template <typename T, template <typename> class Preparer>
class PrepareOnceStage : public RenderStage<T> {
public:
    using Prepared = typename Preparer<T>::Prepared;

    PrepareOnceStage(RenderPipeline<T>* owner, boost::shared_ptr<RenderPreparation<Prepared>> renderPreparation)
        : pipeline(owner), preparation(std::move(renderPreparation))
    {
    }

    /// One PrepareOnceTask while the render has no prepared data; none after.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        (void)threadCount;
        tasks.clear();
        if (Preparing(context))
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(
                new PrepareOnceTask<T, Preparer>(this, context, Area(*context), preparation)));
    }

    /// Preparer<T>::InputRect of the render area while preparing; nothing
    /// afterwards.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        (void)chunk;
        (void)scaledSelectionRect;
        (void)frameSize;
        if (Preparing(context))
            result = Preparer<T>::InputRect(*context, Area(*context));
    }

    double Weight(RenderContext<T>* context) override { return Preparing(context) ? Preparer<T>::kPrepareWeight : 0.0; }

    RenderPipeline<T>* pipeline; ///< not owned
    boost::shared_ptr<RenderPreparation<Prepared>> preparation;

private:
    bool Preparing(const RenderContext<T>* context) const
    {
        return context && context->parameters && preparation && !preparation->prepared.Get(context);
    }
    Rect Area(const RenderContext<T>& context) const
    {
        return pipeline && pipeline->filter ? RenderArea(*pipeline->filter, context) : context.outputRect;
    }
};

/// The cell stage: one Task<T> per non-empty cell (CellRenderStage), holding
/// the render's preparation for its tasks.
template <typename T, template <typename> class Task, typename Prepared>
class PreparedCellStage : public CellRenderStage<T, Task>, public RenderPreparationHolder<Prepared> {
public:
    PreparedCellStage(RenderPipeline<T>* owner, boost::shared_ptr<RenderPreparation<Prepared>> renderPreparation)
        : CellRenderStage<T, Task>(owner), m_preparation(std::move(renderPreparation))
    {
    }

    const boost::shared_ptr<RenderPreparation<Prepared>>& Preparation() const override { return m_preparation; }

private:
    boost::shared_ptr<RenderPreparation<Prepared>> m_preparation;
};

/// A cell task that reads the render's prepared data.
template <typename T, typename Settings, template <typename> class Preparer>
class PreparedRenderCellTask : public CellTask<T, Settings> {
public:
    using Prepared = typename Preparer<T>::Prepared;
    using CellTask<T, Settings>::CellTask;

protected:
    /// The data the render prepared. A task whose stage holds none (made
    /// without a stage, as tests do) prepares it for the context's output
    /// alone, with the default preferences, reporting on `progress`.
    boost::shared_ptr<const Prepared> PreparedData(ProgressUpdateSink& progress) const
    {
        if (const auto* holder = dynamic_cast<const RenderPreparationHolder<Prepared>*>(this->stage)) {
            if (holder->Preparation()) {
                if (auto prepared = holder->Preparation()->prepared.Get(this->context))
                    return prepared;
            }
        }
        const Rect area = this->context->output ? this->context->output->Bounds() : this->Cell().Bounds();
        return Preparer<T>::Prepare(this->Context(), area, RenderPreferences(), this->Abort(), progress);
    }
};

/// The pipeline: the set-up and cell stages above, rebuilt with a new
/// preparation for every render, and square chunks of
/// RenderTileSizeForMemory("Favor Speed Factor" x 0.01, 2000,
/// kMebibytesPerReferenceChunk, 0.1, kUpperSpeedFractionPercent / 100).
template <typename T, template <typename> class Preparer, template <typename> class Task,
          int kMebibytesPerReferenceChunk, int kUpperSpeedFractionPercent = 30>
class PreparedRenderPipeline : public RenderPipeline<T> {
public:
    using Prepared = typename Preparer<T>::Prepared;

    explicit PreparedRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Reads the preferences (the calling thread starts the render) and
    /// replaces the stage list; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const boost::shared_ptr<RenderPreparation<Prepared>> preparation(
            new RenderPreparation<Prepared>(RenderPreferences::Read()));
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new PrepareOnceStage<T, Preparer>(this, preparation)));
        this->stages.push_back(
            boost::shared_ptr<RenderStage<T>>(new PreparedCellStage<T, Task, Prepared>(this, preparation)));
    }

    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(RenderTileSizeForMemory(FavorSpeedFraction(), 2000, kMebibytesPerReferenceChunk,
                                                           0.1f, kUpperSpeedFractionPercent / 100.0f));
    }
};

} // namespace didora
