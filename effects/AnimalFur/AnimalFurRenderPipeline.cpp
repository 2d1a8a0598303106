#include "effects/AnimalFur/AnimalFurRenderPipeline.h"

#include "effects/AnimalFur/AnimalFurParameters.h"
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora {

template <typename T>
void AnimalFurRenderStage<T>::InputRectFor(const Rect& chunk, const Rect& scaledSelectionRect,
                                           RenderContext<T>* context, const IntPoint& frameSize, Rect& result)
{
    (void)frameSize;
    if (!context || !context->parameters) {
        result = chunk;
        return;
    }
    const ParameterMap& parameters = *context->parameters;
    const double fullLength = AnimalFurHairLengthPixels(parameters, context->referenceRect, 1.0);
    double margin = std::isfinite(fullLength) ? std::ceil(fullLength + 3.0 * fullLength) + 1.0 : 1.0;

    // What the tasks of this chunk read around their cells at the render's own
    // scale: roots within reach of the cell, and, with a coat pattern, the
    // pixels that keep the pattern's softening blur equal to a render of the
    // whole area. Without this a chunk edge closer than that shows as a seam.
    double scale = context->inverseScale;
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const double k = AnimalFurHairLengthPixels(parameters, context->referenceRect, scale);
    const double width = AnimalFurStrandWidthTenths(context->referenceRect, scale) * 0.1;
    double needed = AnimalFurWorkMargin(k, width);
    if (ParameterValueAsInt(parameters, kFurPatternType) != kFurPatternOriginal)
        needed += kAnimalFurPatternBlurMargin;
    margin = std::min(std::max(margin, needed), 2097152.0);

    result = chunk;
    result.Inflate(static_cast<int32_t>(margin));
    if (AnimalFurSeamless(parameters) && !result.IsInside(scaledSelectionRect))
        result = scaledSelectionRect;
}

template class AnimalFurRenderStage<unsigned char>;
template class AnimalFurRenderStage<unsigned short>;

} // namespace didora
