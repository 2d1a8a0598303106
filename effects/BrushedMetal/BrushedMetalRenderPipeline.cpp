/*
 * Wires a render up as a single pass: the pipeline installs one stage and cuts the area into
 * tiles, and the stage makes the tasks that draw the cells. The parameters change neither the
 * stage list nor the tile size.
 */
#include "effects/BrushedMetal/BrushedMetalRenderPipeline.h"

#include "effects/framework/RenderTileSize.h"

namespace didora {

template <typename T>
void BrushedMetalRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    (void)parameters;
    // Building twice on one pipeline must still leave a single stage.
    this->stages.clear();
    this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new BrushedMetalRenderStage<T>(this)));
}

template <typename T>
std::vector<Rect> BrushedMetalRenderPipeline<T>::SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
{
    (void)parameters;
    const int edge = RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 100, 0.1f, 0.3f);
    return area.SplitIntoTiles(edge);
}

template <typename T>
void BrushedMetalRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks,
                                             int threadCount, RenderContext<T>* context)
{
    CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
        return boost::shared_ptr<RenderStageTask<T>>(new BrushedMetalRenderStageTask<T>(this, context, view));
    });
}

template <typename T>
void BrushedMetalRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect,
                                              RenderContext<T>* context, const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)context;
    (void)frameSize;
    // No margin is added, because the tasks read the source only at the position of the pixel they
    // write.
    result = chunk;
}

template <typename T>
double BrushedMetalRenderStage<T>::Weight(RenderContext<T>* context)
{
    (void)context;
    return 1.0;
}

// The template bodies live here, so another sample type needs its own lines.
template class BrushedMetalRenderPipeline<unsigned char>;
template class BrushedMetalRenderPipeline<unsigned short>;
template class BrushedMetalRenderStage<unsigned char>;
template class BrushedMetalRenderStage<unsigned short>;

} // namespace didora
