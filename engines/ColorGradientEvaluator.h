#pragma once
// A colour gradient prepared for one pixel format: its colour stops already
// converted into the format's colour model, evaluated in 16.16 fixed point.
//
// Built per render task (or per painting) and used by one thread. SetGradient
// and SetGradientFadingOut convert colours through the process-wide colour
// conversion hook, so they run on whatever thread builds the evaluator;
// ColorAt, OpacityAt and the Evaluate functions only read the evaluator (the
// Evaluate functions convert once more into the pixel's model).
//
// Whatever gradient it is given, evaluation is defined everywhere: an empty
// stop map counts as its default stop at 0, a location before the first stop
// takes the first stop's value, and midpoints, opacities and smoothness are
// limited to 0..65536.

#include "engines/ColorGradient.h"
#include "image/core/KWColor.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"

#include <cstdint>
#include <map>

namespace didora {

class ColorGradientEvaluator {
public:
    /// Copies the format (samples per pixel recomputed). Until a gradient is
    /// set the evaluator holds no stops and evaluates as the default gradient's
    /// stops would before conversion.
    explicit ColorGradientEvaluator(const PixelFormat& format);
    ~ColorGradientEvaluator();

    /// Takes the colour stops (each converted into the format's colour model),
    /// the opacity stops unchanged and the smoothness.
    void SetGradient(const ColorGradient& gradient);

    /// As SetGradient, but the opacity follows the gradient over the first 98 %
    /// of the range and fades to transparent over the last 2 %: each opacity
    /// location becomes (location * 64225) >> 16, and a stop of opacity 0 is
    /// added at 65536.
    void SetGradientFadingOut(const ColorGradient& gradient);

    /// The colour at a 16.16 location, in the format's colour model: a stop's
    /// own colour on a stop, the last stop's colour beyond it, the first stop's
    /// before it; between stops each component moves from the left stop's
    /// toward the right stop's by the interpolation weight, rounded down.
    KWColor ColorAt(int32_t location) const;

    /// The 16.16 opacity at a location. Beyond the last opacity stop the
    /// opacity falls toward 0 at 65536 (and is 0 from there on, unless that
    /// last stop lies at 65536 itself); before the first stop it is the first
    /// stop's opacity.
    int32_t OpacityAt(int32_t location) const;

    /// Colour into the pixel's colour samples (converted into the pixel's
    /// model), alpha = (opacity * 255 + 32768) >> 16. A pixel without alpha
    /// gets the colour only.
    void EvaluateToPixel8(int32_t location, Pixel<unsigned char>& pixel) const;
    /// Colour into the pixel's colour samples, alpha = opacity >> 1
    /// (65536 gives 32768). A pixel without alpha gets the colour only.
    void EvaluateToPixel16(int32_t location, Pixel<unsigned short>& pixel) const;

    const PixelFormat& Format() const { return m_format; }

private:
    void SetColorStops(const ColorGradient& gradient);
    /// The interpolation weight (0..65536) of `x` between a left stop at lx
    /// with midpoint m and a right stop at rx, lx < x < rx.
    int32_t Weight(int32_t x, int32_t lx, int32_t rx, int32_t m) const;

    PixelFormat m_format;
    std::map<int32_t, ColorStop> m_colorStops;
    std::map<int32_t, OpacityStop> m_opacityStops;
    int32_t m_smoothness = 0;
};

} // namespace didora
