// StandaloneHostAdapter: host colours and colour conversion between the few
// models the standalone application meets (files are always RGB).

#include "app/StandaloneHostAdapter.h"

#include "app/DisplayColorTransform.h"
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
    // From the current file's embedded profile (sRGB without one) to the display.
    DisplayColorTransform::Apply(image, destination, currentImageIO ? currentImageIO->colorProfile : QByteArray());
}

} // namespace didora
