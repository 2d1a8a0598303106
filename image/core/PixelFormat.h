#pragma once
// What the samples of one pixel mean.

#include <cstdint>

namespace didora {

/// Colour model numbers, shared with KWColor and the plug-in protocol.
enum ColorModel : int32_t {
    ColorModelRGB = 0,   ///< red, green, blue
    ColorModelHSB = 1,   ///< hue, saturation, brightness
    ColorModelCMYK = 2,  ///< four samples
    ColorModelLab = 3,   ///< lightness first
    ColorModelGray = 4,  ///< one sample
    ColorModelUnspecified = 666 ///< single-channel data: masks, height fields, distance maps
};

/// Number of colour samples of a model (RGB, HSB, Lab 3; CMYK 4; Gray 1);
/// 0 for the unspecified model and unknown numbers.
inline int32_t ColorModelChannels(int32_t model)
{
    switch (model) {
    case ColorModelRGB:
    case ColorModelHSB:
    case ColorModelLab:
        return 3;
    case ColorModelCMYK:
        return 4;
    case ColorModelGray:
        return 1;
    default:
        return 0;
    }
}

/// Invariant: samplesPerPixel == colorChannels + (hasAlpha ? 1 : 0). Formats
/// made inside the program keep alpha straight and last unless an operation
/// (premultiplication) changes them.
struct PixelFormat {
    int32_t colorModel = ColorModelRGB; ///< a ColorModel number
    int32_t colorChannels = 3;
    bool hasAlpha = false;
    int32_t alphaStraight = 1; ///< 1 straight, 0 colour premultiplied by alpha
    int32_t alphaLast = 1;     ///< 1 alpha after the colour samples, 0 before them
    int32_t samplesPerPixel = 3;

    PixelFormat() = default;
    PixelFormat(int32_t model, int32_t channels, bool alpha, int32_t straight = 1, int32_t last = 1)
        : colorModel(model), colorChannels(channels), hasAlpha(alpha), alphaStraight(straight), alphaLast(last),
          samplesPerPixel(channels + (alpha ? 1 : 0)) {}

    /// The format of single-channel images: {666, 1, no alpha, 1, 1, 1}.
    static PixelFormat SingleChannel() { return PixelFormat(ColorModelUnspecified, 1, false, 1, 1); }

    /// Recomputes samplesPerPixel from colorChannels and hasAlpha.
    void UpdateSamplesPerPixel() { samplesPerPixel = colorChannels + (hasAlpha ? 1 : 0); }

    /// Index of the alpha sample within a pixel (meaningful when hasAlpha).
    int32_t AlphaIndex() const { return alphaLast ? colorChannels : 0; }
    /// Index of the first colour sample within a pixel.
    int32_t FirstColorIndex() const { return (hasAlpha && !alphaLast) ? 1 : 0; }

    /// Whether pixels of the two formats can be copied sample for sample.
    /// When either model is unspecified (666) the models are not compared.
    /// Channel counts and the alpha flag must match; with alpha on both sides
    /// alphaStraight must match too. alphaLast and samplesPerPixel take no part.
    bool operator==(const PixelFormat& o) const
    {
        if (colorModel != ColorModelUnspecified && o.colorModel != ColorModelUnspecified &&
            colorModel != o.colorModel)
            return false;
        if (colorChannels != o.colorChannels || hasAlpha != o.hasAlpha)
            return false;
        if (hasAlpha && o.hasAlpha && alphaStraight != o.alphaStraight)
            return false;
        return true;
    }
    bool operator!=(const PixelFormat& o) const { return !(*this == o); }
};

} // namespace didora
