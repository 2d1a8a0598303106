#pragma once
// The passes of Water Drops for one channel depth (T = unsigned char, samples
// 0..255, or unsigned short, samples 0..32768) and how its render area is cut
// into chunks. Made empty with the effect that owns it; its stages are built
// at the start of every render that uses it.

#include "effects/framework/RenderPipeline.h"

namespace didora {

template <typename T>
class WaterDropsRenderPipeline : public RenderPipeline<T> {
public:
    explicit WaterDropsRenderPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
};

} // namespace didora
