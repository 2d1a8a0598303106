#pragma once
// The bands of the Layered style: a one-dimensional random table of layers
// along the full-resolution x axis, each of random width and a random value
// between 0 (the bedrock colour) and 1 (the vein colour), read as the mean
// over a small window so that band edges come out smooth.
//
// Coordinates: layer starts are full-resolution pixels; Average takes render
// pixels and multiplies them by the profile's scale. A tiled profile repeats
// with the period end - start.
//
// Built once per render and then only read (safe on any thread).

#include "image/core/Rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace didora::marble {

class LayerProfile {
public:
    /// More layers than this are refused (std::bad_alloc, a render's -108):
    /// 16 bytes each, so at most 128 MiB. A feature size kept to its panel
    /// range needs at most about twice the profile's width in pixels.
    static constexpr size_t kMaxLayers = size_t(1) << 23;

    /// Fills the profile over rect.left..rect.right: feature = E (with
    /// `tiled` at most the width), a RandomGenerator seeded with `seed` draws
    /// in turn each layer's value (NextDouble) and its width (NextDoubleTo of
    /// the feature, at least 0.01), from rect.left until the right end is
    /// reached. `scale` is the render's pixel scale (full-resolution pixels
    /// per render pixel). Throws std::bad_alloc beyond `maxLayers` layers.
    void Build(double E, const Rect& rect, int32_t seed, double scale, bool tiled, const IntPoint& tileSize,
               size_t maxLayers = kMaxLayers);

    /// The mean of the profile over the window between a and b (render
    /// pixels, either order). Without tiling a window reaching outside
    /// start..end gives 0; tiled, the window is read on the periodic profile.
    /// A window of zero width gives the value of the layer holding it; a
    /// profile without layers gives 0.
    double Average(double a, double b) const;

    /// The index of the last layer start not above x, searched in [lo, hi):
    /// first the half of the layers that holds x, then a bisection. 0 for at
    /// most one layer.
    size_t FindLayer(double x, size_t lo, size_t hi) const;

    size_t LayerCount() const { return starts.size(); }

    double feature = 0.0; ///< largest band width, full-resolution pixels
    int32_t start = 0;    ///< full-resolution x of the first layer's start
    int32_t end = 0;      ///< full-resolution x where the last layer ends
    int32_t top = 0;      ///< the rectangle's top and bottom (kept, not read)
    int32_t bottom = 0;
    IntPoint tileSize; ///< kept, not read
    bool tiled = false;
    double scale = 1.0;         ///< full-resolution pixels per render pixel
    std::vector<double> starts; ///< ascending; the first is `start`
    std::vector<double> values; ///< one value in [0, 1) per layer
    double periodSum = 0.0;     ///< the sum of width x value over all layers

private:
    /// The end of layer j of the unrolled periodic profile (layer j + k n is
    /// layer j moved by k periods).
    double LayerEnd(size_t j) const { return j + 1 < starts.size() ? starts[j + 1] : end; }
    double PlainAverage(double lo, double hi) const;
    double TiledAverage(double lo, double hi) const;
};

} // namespace didora::marble
