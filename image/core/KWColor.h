#pragma once
// The colour value of the whole program: colour parameters, matte and
// checkerboard colours, colour controls. A colour keeps the model it was
// defined in and is converted only when used, through the process-wide
// colour-conversion hook (ColorConversion.h).
//
// The QColor and QString forms are defined in the Qt-dependent image target
// (didora_image); everything else here is Qt-free.

#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

#include <cstdint>
#include <string>

class QColor;
class QString;

namespace didora {

class KWColor {
public:
    /// RGB 192, 192, 192; fourth component 0.
    KWColor();
    /// RGB from three 8-bit values; fourth component 0.
    KWColor(unsigned char red, unsigned char green, unsigned char blue);
    /// The QColor's red, green and blue (0..255) as RGB; fourth component 0.
    explicit KWColor(const QColor& color);

    KWColor(const KWColor&) = default;
    KWColor& operator=(const KWColor&) = default;

    /// Any model with explicit components (not clamped). A named maker rather
    /// than a constructor, so that KWColor(r, g, b) with int arguments can never
    /// pick it.
    static KWColor FromComponents(int32_t colorModel, int16_t c0, int16_t c1, int16_t c2, int16_t c3 = 0);

    /// Copies the model and all four components.
    void Assign(const KWColor& other) { *this = other; }

    /// 4 for CMYK, 1 for Gray, 3 for every other model number.
    int32_t ComponentCount() const;

    /// Clamps to the model's ranges: RGB and Lab components 0..2 into 0..255,
    /// component 3 to 0; HSB hue 0..359, saturation and brightness 0..255,
    /// component 3 to 0; CMYK all four 0..255; Gray component 0 into 0..255,
    /// the rest 0. Any other model resets the colour to the default.
    void Clamp();

    /// Text form: "RGB: ", "HSB: ", "CMYK: ", "Lab: " or "Gray: " by model, then
    /// each used component as a decimal integer followed by one space (pure
    /// cyan: "RGB: 0 255 255 "). A model outside 0..4 writes no tag and three
    /// components.
    std::string ToStdString() const;
    /// Reads a text form. An empty text, or a first word (after leading white
    /// space) other than exactly "RGB:", "HSB:", "CMYK:", "Lab:" or "Gray:",
    /// leaves the colour unchanged. Otherwise the model is set and as many
    /// whitespace-separated integers as the model uses are read into components
    /// 0, 1, ...; a missing or malformed number (or one outside the 16-bit
    /// range) reads as 0. Further components keep their values; nothing is
    /// clamped.
    void FromStdString(const std::string& text);

    /// ToStdString and FromStdString on QString (Qt target).
    QString ToString() const;
    void FromString(const QString& text);

    /// A Pixel<double> in the colour's own model with the components as they
    /// are: no alpha, colour channels = ComponentCount().
    Pixel<double> AsPixel() const;

    // Conversions through the colour-conversion hook. Output components the
    // host does not write read as 0. The pixel forms write the pixel's colour
    // samples (at most four; after a leading alpha sample, if any) and leave
    // the alpha sample untouched.

    /// QColor of the low bytes of the RGB output components 0..2, alpha 255 (Qt target).
    QColor ToQColor() const;
    /// Low bytes of the RGB output components 0..2.
    void ToRgb8(unsigned char rgb[3]) const;
    void ToRgb8Parts(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    /// Into the pixel's model; sample i = low byte of output component i.
    void ToPixel8(Pixel<unsigned char>& pixel) const;
    /// Into the pixel's model; sample i = (low byte of component i * 32768 + 128) / 255.
    void ToPixel16(Pixel<unsigned short>& pixel) const;
    /// Into the pixel's model; sample i = output component i, signed, unscaled.
    void ToPixelDouble255(Pixel<double>& pixel) const;
    /// Into the pixel's model; sample i = low byte of output component i / 255.0.
    void ToPixelDouble(Pixel<double>& pixel) const;
    /// Into the pixel's model; sample i = low byte of output component i / 255 in float.
    void ToPixelFloat(Pixel<float>& pixel) const;

    int32_t model = ColorModelRGB;
    int16_t components[4] = {192, 192, 192, 0};

private:
    /// Converts into `targetModel`; `out` receives the four output components.
    void Convert(int32_t targetModel, int16_t out[4]) const;
};

} // namespace didora
