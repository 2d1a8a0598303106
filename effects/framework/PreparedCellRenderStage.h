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
// instead of reading the other render's. The stage lets go of a render's
// preparations with the render's last chunk (when the context counts its
// chunks), so they are freed when the tasks reading them end.
//
// An effect that prepares at both levels (values of the whole render, such
// as a measured selection, and fields over each chunk made from them) names
// the render's value as the task's RenderValue: every task of the render
// then also holds one render-scoped preparation of it (RenderPrepared()),
// let go by the stage with the render's last chunk. An effect that keeps
// something between renders (a loaded map) names its type as the task's
// Cache: the pipeline owns one (CachingRenderPipeline) and every task reaches
// it (KeptCache()).
//
// A preparation that reads more of the source than the chunk (a work area the
// render fixes, over which the whole selection is measured or melted) names
// that rectangle as the task's PreparationInputRect: the stage asks for it,
// beside the chunk's own input, until the preparation is made (in render
// scope, for the render's first chunk only). A task that draws other parts
// than near-square cells names them as its SplitOutput.
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768). `Task` is
// the effect's task template, deriving from PreparedCellTask and made as
// Task<T>(stage, context, cell view, preparation), or, when it names a
// RenderValue or a Cache, Task<T>(..., render preparation, cache).

#include "effects/framework/CellRenderStage.h"
#include "effects/framework/CellTask.h"
#include "effects/framework/SharedPreparation.h"
#include "effects/framework/SingleStageRenderPipeline.h"
#include "effects/framework/TileRenderStageTask.h"
#include "image/core/Rect.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace didora {

/// The RenderValue of a task that prepares nothing for the render as a whole
/// besides its Value.
struct NoRenderValue {};

/// A cell task (see CellTask.h) that reads a Value prepared once for its
/// chunk (or render), and optionally a RenderValue prepared once for its
/// render and a Cache kept by its pipeline between renders.
template <typename T, typename Settings, typename Value, typename RenderValue = NoRenderValue, typename Cache = void>
class PreparedCellTask : public CellTask<T, Settings> {
public:
    using Preparation = SharedPreparation<Value>;
    using RenderValueType = RenderValue;
    using RenderPreparation = SharedPreparation<RenderValue>;
    using CacheType = Cache;

    /// The stage (not owned; may be null), the render context, a view of the
    /// output over the task's cell, the preparation it shares with the
    /// chunk's other tasks, the one it shares with the render's other tasks
    /// (null: ones of its own) and the pipeline's cache (not owned; may be
    /// null).
    PreparedCellTask(RenderStage<T>* stage, RenderContext<T>* context, boost::shared_ptr<Image<T>> cellView,
                     std::shared_ptr<Preparation> preparation = nullptr,
                     std::shared_ptr<RenderPreparation> renderPreparation = nullptr, Cache* cache = nullptr)
        : CellTask<T, Settings>(stage, context, std::move(cellView)),
          m_preparation(preparation ? std::move(preparation) : std::make_shared<Preparation>()),
          m_renderPreparation(renderPreparation ? std::move(renderPreparation) : OwnRenderPreparation()), m_cache(cache)
    {
    }

    /// The source the render's preparation reads beyond the chunk's own input
    /// (a work area the render fixes): the stage asks for it too, for the
    /// chunks that make the preparation. Empty here: nothing beyond the
    /// chunk. A task that needs more declares its own, which hides this one.
    static Rect PreparationInputRect(const RenderContext<T>* context)
    {
        (void)context;
        return Rect();
    }

    /// The parts of the output `bounds` that `count` tasks draw: near-square
    /// cells (as CreateCellTasks cuts them). A task that draws other parts
    /// (full-width strips) declares its own, which hides this one.
    static std::vector<Rect> SplitOutput(const Rect& bounds, int count)
    {
        return bounds.SplitIntoCells(bounds.DisjointCellCount(count));
    }

protected:
    /// The chunk's (or with PreparationScope::Render the render's)
    /// preparation.
    Preparation& Prepared() const { return *m_preparation; }
    /// The render's preparation of its RenderValue.
    RenderPreparation& RenderPrepared() const { return *m_renderPreparation; }
    /// The pipeline's cache, or null.
    Cache* KeptCache() const { return m_cache; }

private:
    /// A task that names no RenderValue holds no render preparation.
    static std::shared_ptr<RenderPreparation> OwnRenderPreparation()
    {
        if (std::is_same<RenderValue, NoRenderValue>::value)
            return nullptr;
        return std::make_shared<RenderPreparation>();
    }

    std::shared_ptr<Preparation> m_preparation;
    std::shared_ptr<RenderPreparation> m_renderPreparation;
    Cache* m_cache;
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

    /// Whether the value kept belongs to the render of `context` and is made.
    bool Made(const void* context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value && m_context == context && m_value->Made();
    }

    /// Lets go of the value kept (the tasks holding it keep it alive).
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.reset();
        m_context = nullptr;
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
    using RenderPreparation = typename Task<T>::RenderPreparation;
    using Cache = typename Task<T>::CacheType;

    /// `cache`: the pipeline's cache (not owned; may be null).
    explicit PreparedCellRenderStage(RenderPipeline<T>* owner, Cache* cache = nullptr)
        : PreparedCellRenderStage::CellRenderStage(owner), m_cache(cache)
    {
    }

    /// One task per non-empty cell of the output (CreateCellTasks), all
    /// holding the preparation of the render of `context` (or one new
    /// preparation for this chunk) and, when the task names a RenderValue,
    /// the render's preparation of it. The render's preparations are let go
    /// with its last chunk (when the context counts its chunks), so they are
    /// freed when the tasks reading them end.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        constexpr bool kRenderValue = !std::is_same<typename Task<T>::RenderValueType, NoRenderValue>::value;
        const auto shared = Scope == PreparationScope::Render ? m_render.For(context) : std::make_shared<Preparation>();
        const auto whole = kRenderValue ? m_renderValue.For(context) : nullptr;
        if (context && context->chunkCount > 0 && context->chunkIndex + 1 >= context->chunkCount) {
            m_render.Release();
            m_renderValue.Release();
        }
        const size_t before = tasks.size();
        const int threads = std::max(1, threadCount);
        const auto split = [&](const Rect& bounds) { return Task<T>::SplitOutput(bounds, threads * CellsPerThread); };
        CreateOutputPartTasks(tasks, context, split, [&](const boost::shared_ptr<Image<T>>& view) {
            if constexpr (kRenderValue || !std::is_void<Cache>::value)
                return boost::shared_ptr<RenderStageTask<T>>(new Task<T>(this, context, view, shared, whole, m_cache));
            else
                return boost::shared_ptr<RenderStageTask<T>>(new Task<T>(this, context, view, shared));
        });
        // No more tasks than threads run at once to help with the preparation.
        const int sharers = std::min(static_cast<int>(tasks.size() - before), threads);
        shared->SetSharers(sharers);
        if (whole)
            whole->SetSharers(sharers);
    }

    /// Task<T>::InputRect of the chunk, united with the task's
    /// PreparationInputRect while the preparation it belongs to is still to
    /// be made: for every chunk in chunk scope, for the render's first chunk
    /// in render scope.
    void InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect, RenderContext<T>* context,
                      const IntPoint& frameSize, Rect& result) override
    {
        PreparedCellRenderStage::CellRenderStage::InputRectFor(chunk, scaledSelectionRect, context, frameSize, result);
        if (Scope == PreparationScope::Render && m_render.Made(context))
            return;
        result = result.United(Task<T>::PreparationInputRect(context));
    }

private:
    PerRenderPreparation<Preparation> m_render;            ///< for PreparationScope::Render
    PerRenderPreparation<RenderPreparation> m_renderValue; ///< the tasks' RenderValue
    Cache* m_cache;                                        ///< not owned; may be null
};

/// SingleStageRenderPipeline whose one stage, a PreparedCellRenderStage (or
/// one made the same way), reaches a Cache the pipeline keeps between renders
/// (a loaded map): each render's stage is made with a pointer to it.
template <typename T, template <typename> class Stage, typename Cache, int kMebibytesPerReferenceChunk>
class CachingRenderPipeline : public SingleStageRenderPipeline<T, Stage, kMebibytesPerReferenceChunk> {
public:
    using CachingRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;

    /// Replaces the stage list by one Stage<T> made with this pipeline and
    /// its cache; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new Stage<T>(this, &cache)));
    }

    /// Cache::KeepsMoreOnRepeat() where the cache has it.
    bool KeepsMoreOnRepeat() const override
    {
        if constexpr (HasKeepsMoreOnRepeat<Cache>::value)
            return cache.KeepsMoreOnRepeat();
        else
            return false;
    }

    /// Kept between renders.
    Cache cache;

private:
    template <typename C, typename = void>
    struct HasKeepsMoreOnRepeat : std::false_type {
    };
    template <typename C>
    struct HasKeepsMoreOnRepeat<C, std::void_t<decltype(std::declval<const C&>().KeepsMoreOnRepeat())>>
        : std::true_type {
    };
};

} // namespace didora
