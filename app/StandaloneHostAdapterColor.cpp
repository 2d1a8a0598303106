// StandaloneHostAdapter: host colours and colour conversion between the few
// models the standalone application meets (files are always RGB).

#include "app/StandaloneHostAdapter.h"

#include "image/core/ColorFormulas.h"

#include <algorithm>

namespace didora {

void StandaloneHostAdapter::ForegroundColor(int32_t& model, int16_t* components)
{
    model = ColorModelRGB;
    components[0] = components[1] = components[2] = 170;
}

void StandaloneHostAdapter::BackgroundColor(int32_t& model, int16_t* components)
{
    model = ColorModelRGB;
    components[0] = components[1] = components[2] = 85;
}

KWResult StandaloneHostAdapter::ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image,
                                                       const PixelFormat& target)
{
    Q_UNUSED(image);
    Q_UNUSED(target);
    return KWResult::Done;
}

void StandaloneHostAdapter::ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel,
                                         int16_t* target)
{
    if (sourceModel == targetModel) {
        std::copy(source, source + 4, target);
    } else if (sourceModel == ColorModelRGB && targetModel == ColorModelGray) {
        const int16_t g = static_cast<int16_t>((source[0] + source[1] + source[2] + 1) / 3);
        target[0] = target[1] = target[2] = target[3] = g;
    } else if (sourceModel == ColorModelCMYK && targetModel == ColorModelRGB) {
        double rgb[3];
        CmykToRgb((255 - source[0]) / 255.0, (255 - source[1]) / 255.0, (255 - source[2]) / 255.0,
                  (255 - source[3]) / 255.0, rgb[0], rgb[1], rgb[2]);
        for (int i = 0; i < 3; ++i)
            target[i] = static_cast<int16_t>(std::clamp(rgb[i], 0.0, 1.0) * 255.0);
        target[3] = 255;
    }
}

void StandaloneHostAdapter::ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position,
                                                   uint32_t* destination)
{
    Q_UNUSED(position);
    // No monitor profile is applied: the colours pass unchanged, packed as
    // blue, green, red, alpha 255 when a destination is given.
    if (!destination)
        return;
    const Rect b = image.Bounds();
    const int32_t channels = std::min(image.format.colorChannels, 3);
    const int32_t first = image.format.FirstColorIndex();
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        for (int32_t x = b.left; x < b.right; ++x, out += 4) {
            const unsigned char* p = image.PixelAddress(x, y) + first;
            const unsigned char r = p[0];
            const unsigned char g = channels > 1 ? p[1] : p[0];
            const unsigned char bl = channels > 2 ? p[2] : p[0];
            out[0] = bl;
            out[1] = g;
            out[2] = r;
            out[3] = 255;
        }
    }
}

} // namespace didora
