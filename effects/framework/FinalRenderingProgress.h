#pragma once
// Progress of a whole final render over its chunks, in per mille. Each chunk
// weighs its share of the total area; the reported value never goes back.
// UI thread only.

#include "image/core/ProgressUpdateSink.h"
#include "image/core/Rect.h"

#include <cstdint>
#include <vector>

namespace didora {

class FinalRenderingProgress : public ProgressUpdateSink {
public:
    /// Weights: each chunk's area over the sum of all areas (all 0 when the
    /// areas sum to 0).
    explicit FinalRenderingProgress(const std::vector<Rect>& chunks);

    /// x = progress of the current chunk, 0..1; raises `maximum` to
    /// floor(1000 x (x x weight + base) + 0.5) when that is larger.
    void SetProgress(double x) override;
    /// Chunk i starts: base = the sum of the first i weights (0 for i <= 0).
    void BeginChunk(int i);

    int32_t maximum = 0;
    int32_t currentChunk = 0;
    int32_t chunkCount = 0;
    int32_t scale = 1000;
    std::vector<double> weights;
    double base = 0.0;
};

} // namespace didora
