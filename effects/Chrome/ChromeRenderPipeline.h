#pragma once
// The passes of Chrome at one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768): per chunk a set-up stage
// (SetupReflectionMapRenderStage, one task, no source pixels) that prepares
// the render once and the chunk's bevel fields, then the cell stage
// (ChromeRenderStage) that shades every cell from them. Both are rebuilt for
// every render around a new per-render state, so a render never reads
// another render's preparations. The pipeline keeps the reflection map
// between renders (ReflectionMapCache: a snapshot each render holds while it
// reads it). Chunks are sized for 150 MiB per 2000 x 2000 pixels.

#include "effects/Chrome/ChromeRenderStageTask.h"
#include "effects/framework/CellRenderStage.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/parameters/RenderTileSize.h"
#include "surfaces/ReflectionMapCache.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora::chrome {

template <typename T>
class SetupReflectionMapRenderStage : public RenderStage<T> {
public:
    explicit SetupReflectionMapRenderStage(boost::shared_ptr<ChromeRenderState<T>> renderState)
        : state(std::move(renderState))
    {
    }

    /// Exactly one set-up task whatever the thread count; none without an
    /// output image.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        (void)threadCount;
        tasks.clear();
        if (!context || !context->output)
            return;
        tasks.push_back(
            boost::shared_ptr<RenderStageTask<T>>(new SetupReflectionMapRenderStageTask<T>(this, context, state)));
    }

    /// Half of a chunk's progress (the base reads no source pixels).
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 0.5;
    }

    boost::shared_ptr<ChromeRenderState<T>> state;
};

template <typename T>
class ChromeRenderStage : public CellRenderStage<T, ChromeRenderStageTask> {
public:
    ChromeRenderStage(RenderPipeline<T>* owner, boost::shared_ptr<ChromeRenderState<T>> renderState)
        : CellRenderStage<T, ChromeRenderStageTask>(owner), state(std::move(renderState))
    {
    }

    /// One task per cell, all reading the chunk's fields. The state lets go
    /// of the fields after every chunk and of the render's values after the
    /// last, so each is freed when the tasks that read it end.
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        if (!context)
            return;
        const boost::shared_ptr<const ChromeFields<T>> fields = state->fields.Get(context);
        state->fields.Set(context, nullptr);
        if (context->chunkIndex + 1 >= context->chunkCount)
            state->render.Set(context, nullptr);
        CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
            auto* task = new ChromeRenderStageTask<T>(this, context, view);
            task->fields = fields;
            return boost::shared_ptr<RenderStageTask<T>>(task);
        });
    }

    /// Half of a chunk's progress.
    double Weight(RenderContext<T>* context) override
    {
        (void)context;
        return 0.5;
    }

    boost::shared_ptr<ChromeRenderState<T>> state;
};

template <typename T>
class ChromeRenderPipeline : public RenderPipeline<T> {
public:
    explicit ChromeRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}

    /// Replaces the stage list by the set-up stage and the cell stage around
    /// a new per-render state; the map is not read.
    void BuildStages(const ParameterMap& parameters) override
    {
        (void)parameters;
        const boost::shared_ptr<ChromeRenderState<T>> state(new ChromeRenderState<T>());
        state->maps = &maps;
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new SetupReflectionMapRenderStage<T>(state)));
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new ChromeRenderStage<T>(this, state)));
    }

    /// Square tiles of RenderTileSizeForMemory("Favor Speed Factor" x 0.01,
    /// 2000, 150, 0.1, 0.3) pixels.
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        (void)parameters;
        return area.SplitIntoTiles(RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 150, 0.1f, 0.3f));
    }

    /// The map kept between renders.
    ReflectionMapCache maps;
};

} // namespace didora::chrome
