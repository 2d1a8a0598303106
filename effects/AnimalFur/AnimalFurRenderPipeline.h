#pragma once
// The passes of Animal Fur at one channel depth: one AnimalFurRenderStage per render,
// chunks sized for 100 MiB per 2000 x 2000 pixels (SingleStageRenderPipeline).

#include "effects/AnimalFur/AnimalFurRenderStage.h"
#include "effects/framework/SingleStageRenderPipeline.h"

namespace didora {

template <typename T>
class AnimalFurRenderPipeline
    : public SingleStageRenderPipeline<T, AnimalFurRenderPipeline<T>, AnimalFurRenderStage<T>, 100> {
public:
    using AnimalFurRenderPipeline::SingleStageRenderPipeline::SingleStageRenderPipeline;
};

extern template class AnimalFurRenderStage<unsigned char>;
extern template class AnimalFurRenderStage<unsigned short>;

} // namespace didora
