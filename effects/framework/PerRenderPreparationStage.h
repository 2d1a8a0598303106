#pragma once
// A set-up stage that prepares whole-area work once per render: in the
// render's first chunk it makes one task, which runs the effect's `make` on
// all of the chunk's threads (the engines' ParallelFor borrows the render
// pool's idle threads while the task runs alone) and stores the result for
// that render in a PerRenderState; later chunks find it there and make no
// task, ask for no source and weigh nothing. The effect's cell stage reads
// the same PerRenderState by the same context.
//
// Use: the pipeline makes one PerRenderState<const Value> in BuildStages and
// hands it to this stage (first) and to its cell stage (PerRenderCellStage,
// whose tasks call PreparedValue). `make` receives the
// render context (with the source this stage asked for), the thread count,
// the abort tester and a progress sink (0..1); it returns the prepared value
// or throws (RenderAbortException, std::bad_alloc), in which case nothing is
// stored and the render ends with that result. `source` names the source
// rectangle the preparation reads (from the scaled selection rectangle and
// the context); an empty rectangle reads none, and the stage then costs no
// copy of the chunk.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768).
// Threads: the state is keyed by the render's context, so a render that finds
// its stages rebuilt by another render prepares again for itself and never
// reads the other's value.

#include "effects/framework/AbortTester.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/PerRenderState.h"
#include "effects/framework/RenderContext.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageTask.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace didora {

template <typename T, typename Value>
class PerRenderPreparationStage : public RenderStage<T> {
public:
    using State = PerRenderState<const Value>;
    using Make = std::function<boost::shared_ptr<const Value>(const RenderContext<T>& context, int threads,
                                                              AbortTester& abort, ProgressUpdateSink& progress)>;
    using Source = std::function<Rect(const Rect& scaledSelectionRect, const RenderContext<T>& context)>;

    /// `weight`: the stage's share of a chunk's work while it prepares.
    PerRenderPreparationStage(boost::shared_ptr<State> state, Make make, Source source, double weight)
        : m_state(std::move(state)), m_make(std::move(make)), m_source(std::move(source)), m_weight(weight)
    {
    }

    /// One task, using the chunk's thread count, while the render is not
    /// prepared; none after.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        tasks.clear();
        if (context && !Prepared(context))
            tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(new Task(this, context, std::max(1, threadCount))));
    }

    /// `source` while the render is to be prepared; nothing afterwards.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        (void)chunk;
        (void)frameSize;
        result = context && !Prepared(context) && m_source ? m_source(scaledSelectionRect, *context) : Rect();
    }

    double Weight(RenderContext<T>* context) override { return context && Prepared(context) ? 0.0 : m_weight; }

private:
    class Task : public RenderStageTask<T> {
    public:
        Task(PerRenderPreparationStage* stage, RenderContext<T>* context, int threads)
            : RenderStageTask<T>(stage, context), m_owner(stage), m_threads(threads)
        {
        }

        void Run() override
        {
            if (!this->context || m_owner->Prepared(this->context))
                return;
            m_owner->m_state->Set(
                this->context,
                m_owner->m_make(*this->context, m_threads, TaskAbortTester(*this->context), TaskProgressSink(*this)));
        }

    private:
        PerRenderPreparationStage* m_owner;
        int m_threads;
    };

    bool Prepared(const RenderContext<T>* context) const { return m_state && m_state->Get(context); }

    boost::shared_ptr<State> m_state;
    Make m_make;
    Source m_source;
    double m_weight;
};

/// What a stage holds to hand a render's prepared value to its tasks.
template <typename Value>
class PerRenderStateHolder {
public:
    explicit PerRenderStateHolder(boost::shared_ptr<PerRenderState<const Value>> renderState)
        : state(std::move(renderState))
    {
    }
    virtual ~PerRenderStateHolder() = default;

    boost::shared_ptr<PerRenderState<const Value>> state;
};

/// The cell stage of CellRenderStage.h whose tasks read the value a
/// PerRenderPreparationStage prepared for the render (PreparedValue). Without
/// a state its tasks prepare their own.
template <typename T, template <typename> class Task, typename Value>
class PerRenderCellStage : public CellRenderStage<T, Task>, public PerRenderStateHolder<Value> {
public:
    explicit PerRenderCellStage(RenderPipeline<T>* owner,
                                boost::shared_ptr<PerRenderState<const Value>> renderState = nullptr)
        : CellRenderStage<T, Task>(owner), PerRenderStateHolder<Value>(std::move(renderState))
    {
    }
};

/// For a task of `stage`: the value prepared for the render of `context`, or
/// `make()` when there is none (a task made without a stage, as tests make
/// them, or a stage without a state).
template <typename Value, typename T, typename Make>
boost::shared_ptr<const Value> PreparedValue(const RenderStage<T>* stage, const RenderContext<T>& context, Make make)
{
    const auto* holder = dynamic_cast<const PerRenderStateHolder<Value>*>(stage);
    boost::shared_ptr<const Value> value;
    if (holder && holder->state)
        value = holder->state->Get(&context);
    return value ? value : make();
}

} // namespace didora
