#pragma once
// The passes of Glass at one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): a set-up stage
// (GlassSetupReflectionMapRenderStage, one task in the render's first chunk,
// no source pixels) that prepares the render once, then the cell stage
// (GlassRenderStage) that shades every cell of every chunk from that
// preparation. Both are rebuilt for every render around a new per-render
// state, so a render never reads another render's preparation. The pipeline
// keeps the reflection map between renders (ReflectionMapCache: a snapshot
// each render holds while it reads it). Chunks are sized for 200 MiB per
// 2000 x 2000 pixels.

#include "effects/Glass/GlassRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/parameters/RenderTileSize.h"
#include "surfaces/ReflectionMapCache.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::glass {

template <typename T>
class GlassSetupReflectionMapRenderStage : public RenderStage<T> {
public:
    GlassSetupReflectionMapRenderStage(boost::shared_ptr<GlassRenderState<T>> renderState, ReflectionMapCache* cache)
        : state(std::move(renderState)), maps(cache)
    {
    }

    /// One set-up task while the render is not prepared, whatever the thread
    /// count; none after, and none without an output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        (void)threadCount;
        tasks.clear();
        if (!context || !context->output || state->Get(context))
            return;
        tasks.push_back(boost::shared_ptr<RenderStageTask<T>>(
            new GlassSetupReflectionMapRenderStageTask<T>(this, context, state, maps)));
    }

    /// Half of a chunk's progress (the base reads no source pixels).
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 0.5;
    }

    boost::shared_ptr<GlassRenderState<T>> state;
    ReflectionMapCache* maps; ///< the pipeline's; not owned
};

template <typename T>
class GlassRenderStage : public CellRenderStage<T, GlassRenderStageTask> {
public:
    GlassRenderStage(RenderPipeline<T>* owner, boost::shared_ptr<GlassRenderState<T>> renderState,
                     ReflectionMapCache* cache)
        : CellRenderStage<T, GlassRenderStageTask>(owner), state(std::move(renderState)), maps(cache)
    {
    }

    /// One task per cell, all reading the render's preparation. The state
    /// lets go of it with the last chunk, so it is freed when that chunk's
    /// tasks end.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        if (!context)
            return;
        const boost::shared_ptr<const GlassPreparation<T>> prepared = state->Get(context);
        if (context->chunkIndex + 1 >= context->chunkCount)
            state->Set(context, nullptr);
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            auto* task = new GlassRenderStageTask<T>(this, context, view);
            task->prepared = prepared;
            task->maps = maps;
            return boost::shared_ptr<RenderStageTask<T>>(task);
        });
    }

    boost::shared_ptr<GlassRenderState<T>> state;
    ReflectionMapCache* maps; ///< the pipeline's; not owned
};

template <typename T>
class GlassRenderPipeline : public RenderPipeline<T> {
public:
    explicit GlassRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by the set-up stage and the cell stage around
    /// a new per-render state; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const boost::shared_ptr<GlassRenderState<T>> state(new GlassRenderState<T>());
        this->stages.clear();
        this->stages.push_back(
            boost::shared_ptr<RenderStage<T>>(new GlassSetupReflectionMapRenderStage<T>(state, &maps)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new GlassRenderStage<T>(this, state, &maps)));
    }

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, 200, 0.1, 0.3) pixels.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 200, 0.1f, 0.3f));
    }

    /// The map kept between renders.
    ReflectionMapCache maps;
};

} // namespace didora::glass
