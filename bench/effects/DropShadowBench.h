#pragma once
// The drop-shadow measurement shared by Shadow's benchmark and its peer rows:
// a 6000 x 4000 RGBA 8-bit layer whose alpha is a soft-edged shape (an
// ellipse over most of the picture, transparent around it), and the one
// setting both sides render: a black shadow, Gaussian sigma 4 (Shadow's
// "Overall Blur" of 10 pixels is a sigma of 0.4 x 10), moved 20 pixels right
// and 15 down, at full opacity, composited behind the layer.

#include "effects/testing/RenderTestSupport.h"
#include "image/core/KWImageBuffer.h"

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>

namespace didora {
namespace dropshadowbench {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr double kBlurPixels = 10.0;
constexpr double kSigma = 0.4 * kBlurPixels;
constexpr int32_t kOffsetX = 20;
constexpr int32_t kOffsetY = 15;

/// The layer, made once and kept: colours of the RGBA test picture, alpha 255
/// inside an ellipse of half axes 2600 x 1600 about the centre, falling to 0
/// over 6 pixels outside it.
inline boost::shared_ptr<KWImageBuffer> ShapeLayer()
{
    static boost::shared_ptr<KWImageBuffer> layer;
    if (layer)
        return layer;
    layer = MakeTestImage(kWidth, kHeight, 1, PixelFormat(ColorModelRGB, 3, true), 5);
    for (int32_t y = 0; y < kHeight; ++y) {
        const double v = (y + 0.5 - kHeight / 2.0) / 1600.0;
        for (int32_t x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5 - kWidth / 2.0) / 2600.0;
            const double outside = (std::sqrt(u * u + v * v) - 1.0) * 1600.0; // about pixels beyond the edge
            const double a = outside <= 0.0 ? 1.0 : (outside >= 6.0 ? 0.0 : 1.0 - outside / 6.0);
            *layer->SampleAddress(x, y, 3) = static_cast<uint8_t>(a * 255.0 + 0.5);
        }
    }
    return layer;
}

} // namespace dropshadowbench
} // namespace didora
