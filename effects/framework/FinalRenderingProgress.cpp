#include "effects/framework/FinalRenderingProgress.h"

#include <cmath>

namespace didora {

FinalRenderingProgress::FinalRenderingProgress(const std::vector<Rect>& chunks)
{
    chunkCount = static_cast<int32_t>(chunks.size());
    weights.reserve(chunks.size());
    double total = 0.0;
    for (const Rect& r : chunks) {
        // Area in 32-bit integers as the weights have always been formed;
        // computed wide and wrapped so that no overflow is undefined.
        const int64_t area = (static_cast<int64_t>(r.right) - r.left) * (static_cast<int64_t>(r.bottom) - r.top);
        const double a = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(area)));
        weights.push_back(a);
        total += a;
    }
    for (double& w : weights)
        w = total != 0.0 ? w / total : 0.0;
}

void FinalRenderingProgress::SetProgress(double x)
{
    if (currentChunk < 0 || currentChunk >= static_cast<int32_t>(weights.size()))
        return;
    const double v = x * weights[static_cast<size_t>(currentChunk)] + base;
    const double p = std::floor(1000.0 * v + 0.5);
    // NaN never compares greater, so it never reaches the conversion.
    if (p > maximum)
        maximum = p >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(p);
}

void FinalRenderingProgress::BeginChunk(int i)
{
    currentChunk = i;
    base = 0.0;
    for (int k = 0; k < i && k < static_cast<int>(weights.size()); ++k)
        base += weights[static_cast<size_t>(k)];
}

} // namespace didora
