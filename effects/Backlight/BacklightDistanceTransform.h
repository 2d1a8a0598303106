#pragma once
// The outline band of Backlight's light image: a signed distance transform
// of the selection mask that writes, for every pixel it reaches, a ramp that
// is full from edgeWidth - 1.5 pixels inside the outline to 0.5 pixels
// outside it and fades to nothing over one more pixel on either side.
// T is the mask's sample type (unsigned char or unsigned short).
//
// OutlineBand is the ramp itself, a visitor of ComputeDistanceTransform (the
// render uses it); BacklightDistanceTransform hands the callback transform's
// pixels to it. The light image is borrowed and must outlive the transform.

#include "engines/DistanceTransform.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>

namespace didora::backlight {

/// The ramp of the outline band (see BacklightDistanceTransform::VisitPixel),
/// written into the light image; unreached pixels keep their value. Writes
/// only the pixel it is given, so tiles may share it.
struct OutlineBand {
    SingleChannelImage<unsigned short>* lightImage; ///< not owned
    double edgeWidth = 1.5;
    float intensity = 0.0f;
    double bandOffset = 1.0;

    void VisitPixel(int32_t x, int32_t y, double a) const;
    void InsidePixel(int32_t, int32_t) const {}
    void OutsidePixel(int32_t, int32_t) const {}
};

template <typename T>
class BacklightDistanceTransform : public DistanceTransform<T, double> {
public:
    BacklightDistanceTransform(SingleChannelImage<unsigned short>& light, double bandEdgeWidth, float bandIntensity)
        : lightImage(&light), edgeWidth(bandEdgeWidth), intensity(bandIntensity)
    {
    }
    ~BacklightDistanceTransform() override = default;

    /// With bo = bandOffset, c = edgeWidth and a the signed distance
    /// (negative inside the selection):
    ///   e = 0 below bo - c - 0.5, 1 from bo - c + 0.5, linear between;
    ///   r = 0 below bo - 0.5, 1 from bo + 0.5, linear between;
    /// where e - r > 0 the light image at the pixel becomes
    /// (int)(clamp((e - r) intensity, 0, 1) 32768), in float. Pixels outside
    /// the light image are skipped.
    void VisitPixel(const IntPoint& pixel, const DoublePoint& nearest, double a) override
    {
        (void)nearest;
        OutlineBand{lightImage, edgeWidth, intensity, bandOffset}.VisitPixel(pixel.x, pixel.y, a);
    }
    void InsidePixel(const IntPoint&) override {}
    void OutsidePixel(const IntPoint&) override {}

    SingleChannelImage<unsigned short>* lightImage; ///< not owned
    double edgeWidth = 1.5;
    float intensity = 0.0f;
    double bandOffset = 1.0;
};

extern template class BacklightDistanceTransform<unsigned char>;
extern template class BacklightDistanceTransform<unsigned short>;

} // namespace didora::backlight
