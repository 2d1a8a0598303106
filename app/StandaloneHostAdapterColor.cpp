// StandaloneHostAdapter: host colours and colour conversion between the few
// models the standalone application meets (files are always RGB).

#include "app/StandaloneHostAdapter.h"

#include "app/DisplayColorTransform.h"
#include "image/core/ColorFormulas.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

int16_t ToComponent(double unit)
{
    return static_cast<int16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

int16_t Clamped(int16_t v, int16_t high)
{
    return std::clamp<int16_t>(v, 0, high);
}

/// Lab (D50, as hosts keep it) to sRGB, relative colorimetric; made once and
/// shared: without its cache a transform may run on several threads at once.
cmsHTRANSFORM LabToSrgbTransform()
{
    static const cmsHTRANSFORM transform = [] {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = lab && srgb ? cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL,
                                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE)
                                      : nullptr;
        if (lab)
            cmsCloseProfile(lab);
        if (srgb)
            cmsCloseProfile(srgb);
        return t;
    }();
    return transform;
}

/// RGB (0..255 each, fourth component 255) of a Gray, HSB, CMYK or Lab
/// colour with 8-bit components; false for any other model.
bool ToRgb(int32_t model, const int16_t* source, int16_t* target)
{
    double rgb[3] = {0.0, 0.0, 0.0};
    switch (model) {
    case ColorModelGray:
        rgb[0] = rgb[1] = rgb[2] = Clamped(source[0], 255) / 255.0;
        break;
    case ColorModelHSB:
        HsvToRgb(Clamped(source[0], 359) / 360.0, Clamped(source[1], 255) / 255.0, Clamped(source[2], 255) / 255.0,
                 rgb[0], rgb[1], rgb[2]);
        break;
    case ColorModelCMYK:
        // Host CMYK: 255 is no ink. The product keeps this conversion's
        // truncation of the results.
        CmykToRgb((255 - source[0]) / 255.0, (255 - source[1]) / 255.0, (255 - source[2]) / 255.0,
                  (255 - source[3]) / 255.0, rgb[0], rgb[1], rgb[2]);
        for (int i = 0; i < 3; ++i)
            target[i] = static_cast<int16_t>(std::clamp(rgb[i], 0.0, 1.0) * 255.0);
        target[3] = 255;
        return true;
    case ColorModelLab: {
        // 8-bit Lab: lightness 0..255 for 0..100, a and b offset by 128.
        const cmsHTRANSFORM transform = LabToSrgbTransform();
        if (!transform)
            return false;
        const cmsCIELab lab {Clamped(source[0], 255) * 100.0 / 255.0, Clamped(source[1], 255) - 128.0,
                             Clamped(source[2], 255) - 128.0};
        cmsDoTransform(transform, &lab, rgb, 1);
        break;
    }
    default:
        return false;
    }
    for (int i = 0; i < 3; ++i)
        target[i] = ToComponent(rgb[i]);
    target[3] = 255;
    return true;
}

} // namespace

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
    } else if (targetModel == ColorModelRGB) {
        // The document is always RGB: every model a colour can be stored in
        // reaches it. Other targets stay as they were.
        ToRgb(sourceModel, source, target);
    }
}

void StandaloneHostAdapter::ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position,
                                                   uint32_t* destination)
{
    Q_UNUSED(position);
    // From the current file's embedded profile (sRGB without one) to the display.
    DisplayColorTransform::Apply(image, destination, currentImageIO ? currentImageIO->colorProfile : QByteArray());
}

DetachedPyramidReads::DisplayCorrection StandaloneHostAdapter::DetachDisplayCorrection()
{
    const QByteArray profile = currentImageIO ? currentImageIO->colorProfile : QByteArray();
    return [profile](Image<unsigned char>& image, const IntPoint& position, uint32_t* destination) {
        Q_UNUSED(position);
        DisplayColorTransform::Apply(image, destination, profile);
    };
}

} // namespace didora
