#pragma once
// The geometry of the weave: ribbon and gap widths in full-resolution pixels,
// the pattern's angle and its fit to repeat across the selection, the point
// of the pattern an output pixel shows, and what the pattern says there for
// the vertical and the horizontal strand: coverage, height (the higher lies
// on top) and shade (how far its colour is pulled towards black).
//
// Lengths are full-resolution pixels, so the pattern does not change with the
// preview zoom. Nothing here depends on the channel depth. Pure functions and
// immutable objects, safe on any thread.

#include "effects/Weave/WeaveParameters.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"

#include <cstdint>

namespace didora::weave {

/// Set-up steps before the strands are modelled: widths, angle and the
/// vertical stretch of the seamless fit.
struct WeaveFrame {
    double ribbon = 0.0;  ///< v, pixels
    double gap = 0.0;     ///< u, pixels
    double angle = 0.0;   ///< theta, degrees (a multiple of 45 when seamless)
    double stretch = 1.0; ///< c: rows are scaled by it before the turn
};

/// The repeat length D of `pattern` for the seamless fit: 2, 4, 4 or 10
/// pitches (plain, basket, twill, satin); 0 for any other code.
double RepeatLength(int32_t pattern, double pitch);

/// The frame of ribbon width `width` (pixels, before rounding), gap percent
/// `gapPercent`, for a selection of W x H full-resolution pixels. The ribbon is
/// at least 2 pixels and ribbon plus gap at least 3. With `seamless` the angle
/// snaps to the nearest multiple of 45 degrees and, when the pattern has a
/// repeat and the selection an area, whole repeats are fitted across the
/// selection along the pattern's axes (widths scaled, stretch Dx / Dy).
WeaveFrame FitWeaveFrame(float width, int32_t gapPercent, int32_t pattern, int32_t orientation, bool seamless, double W,
                         double H);

/// Coverage, height and shade of one strand at one point.
struct StrandSample {
    double coverage = 0.0; ///< 0..1
    double height = 1.0;   ///< 0..1
    double shade = 0.0;    ///< 0..1
};

/// The strand model of one render.
class WeaveGeometry {
public:
    /// Ribbon v and gap u in pixels, the pattern code, the softness limit,
    /// the pitch, shadow value S ('WEst' / 100) and shade factor K ('WEst' x
    /// 5 / 100). Edge softness e = min(v / 2, limit, u / 2), h = e / 2.
    WeaveGeometry(double ribbon, double gap, int32_t pattern, double softnessLimit, double pitch, double shadow,
                  double shadeFactor);

    /// The vertical (V) and horizontal (H) strand at pattern point (x, y)
    /// moved by the offsets (a, b).
    void Evaluate(double x, double y, double a, double b, StrandSample& V, StrandSample& H) const;

    int32_t pattern = 0;
    double v = 0.0; ///< ribbon width
    double u = 0.0; ///< gap width
    double P = 0.0; ///< pitch
    double e = 0.0; ///< edge softness
    double h = 0.0; ///< half softness
    double S = 0.0; ///< shadow value
    double K = 0.0; ///< shade factor
};

/// The pattern of one render: the frame, the strand model, the noise fields
/// of wobble and fraying and the rotation centre. Immutable once made.
class WeavePattern {
public:
    /// The pattern of `s` over a selection rectangle `selection` (full
    /// resolution) with ribbon width `width` pixels (before rounding).
    WeavePattern(const Settings& s, float width, const Rect& selection);

    /// The strands at the full-resolution pixel (X, Y).
    void At(int32_t X, int32_t Y, StrandSample& V, StrandSample& H) const;

    WeaveFrame frame;
    WeaveGeometry geometry;
    NoiseField<double> distortion;
    FBMField<double> roughness;
    bool offsets = false; ///< either field has an amplitude
    double cx = 0.0;
    double cy = 0.0;
    double cosine = 1.0;
    double sine = 0.0;
};

} // namespace didora::weave
