#include "effects/framework/parameters/SliderScalerHost.h"

#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"

#include <cstring>
#include <map>

namespace didora {

namespace {

SliderScalerHost& HostSlot()
{
    static SliderScalerHost host;
    return host;
}

SelectionMeasureFunction& MeasureSlot()
{
    static SelectionMeasureFunction measure;
    return measure;
}

std::map<int32_t, SelectionHalfWidths>& HalfWidthCache()
{
    static std::map<int32_t, SelectionHalfWidths> cache;
    return cache;
}

SelectionHalfWidths Measure(int32_t key)
{
    SelectionHalfWidths widths;
    const SliderScalerHost& host = CurrentSliderScalerHost();
    const float factor = AdaptiveScaleFactor(key);
    const Rect image = host.ImageBounds();
    const Rect selection = host.SelectionBounds();

    boost::shared_ptr<KWImageBuffer> mask = host.MaskBuffer();
    if (!mask || mask.use_count() == 0) {
        // No mask from the host: measure a fully selected one over the image.
        mask.reset(new KWImageBuffer(image.IsEmpty() ? Rect() : image, 1, 1));
        if (mask->data && mask->Height() > 0)
            std::memset(mask->data, 255, static_cast<size_t>(mask->rowBytes) * static_cast<size_t>(mask->Height()));
    }
    const float maxDistance = DiagonalLength(image) * factor * 1.0f;
    const SelectionMeasureFunction& measure = CurrentSelectionMeasure();
    if (measure && (mask->bytesPerSample == 1 || mask->bytesPerSample == 2)) {
        DummyAbortTester never;
        measure(*mask, selection, maxDistance, never, widths.inside, widths.outside);
    }
    return widths;
}

} // namespace

void SetSliderScalerHost(const SliderScalerHost& host)
{
    HostSlot() = host;
}

const SliderScalerHost& CurrentSliderScalerHost()
{
    return HostSlot();
}

void SetSelectionMeasure(const SelectionMeasureFunction& measure)
{
    MeasureSlot() = measure;
}

const SelectionMeasureFunction& CurrentSelectionMeasure()
{
    return MeasureSlot();
}

SelectionHalfWidths SelectionHalfWidthsFor(int32_t key)
{
    std::map<int32_t, SelectionHalfWidths>& cache = HalfWidthCache();
    const auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    const SelectionHalfWidths widths = Measure(key);
    cache.emplace(key, widths);
    return widths;
}

} // namespace didora
