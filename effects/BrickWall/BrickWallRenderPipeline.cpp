/*
 * Sets up a render as a single stage: the pipeline builds that stage and cuts the area into
 * square-edged chunks, and the stage turns a chunk into one task per cell. Parameters affect
 * neither step here.
 */
#include "effects/BrickWall/BrickWallRenderPipeline.h"

#include "effects/framework/RenderTileSize.h"

namespace didora {

template <typename T>
void BrickWallRenderPipeline<T>::BuildStages(const ParameterMap& parameters)
{
    (void)parameters;
    // Clearing first keeps the list at one stage when this is called again.
    this->stages.clear();
    this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new BrickWallRenderStage<T>(this)));
}

template <typename T>
std::vector<Rect> BrickWallRenderPipeline<T>::SplitIntoChunks(const Rect& area, const ParameterMap& parameters)
{
    (void)parameters;
    const int edge = RenderTileSizeForMemory(FavorSpeedFraction(), 2000, 100, 0.1f, 0.3f);
    return area.SplitIntoTiles(edge);
}

template <typename T>
void BrickWallRenderStage<T>::CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks,
                                             int threadCount, RenderContext<T>* context)
{
    CreateCellTasks(tasks, threadCount, context, [&](const boost::shared_ptr<Image<T>>& view) {
        return boost::shared_ptr<RenderStageTask<T>>(new BrickWallRenderStageTask<T>(this, context, view));
    });
}

template <typename T>
void BrickWallRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect,
                                              RenderContext<T>* context, const IntPoint& frameSize, Rect& result)
{
    (void)scaledSelectionRect;
    (void)context;
    (void)frameSize;
    // No margin is needed: the lighting's one-pixel neighbours come from heights each task
    // computes itself, not from the source.
    result = chunk;
}

template <typename T>
double BrickWallRenderStage<T>::Weight(RenderContext<T>* context)
{
    (void)context;
    return 1.0;
}

// The member templates are defined in this source file, so another channel depth needs its own
// instantiations here to link.
template class BrickWallRenderPipeline<unsigned char>;
template class BrickWallRenderPipeline<unsigned short>;
template class BrickWallRenderStage<unsigned char>;
template class BrickWallRenderStage<unsigned short>;

} // namespace didora
