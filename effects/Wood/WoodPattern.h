#pragma once
// The wood model: a pixel position turned into the colour value S (0 the
// pulp colour, 1 the bark colour, above 1 towards a darker bark) and the
// height H (0..1, the relief the lighting shades). Growth rings are the
// distances from a log's axis cut by the board plane, distorted by fractal
// noise, crossed by streaky grain, bent around optional knots, and
// optionally cut into boards that each show another part of the log with
// their own brightness.
//
// Coordinates: pixels are output (render) pixels; sizes from the setting are
// full-resolution pixels against the reference rectangle and are divided by
// the pixel scale where they meet render coordinates, so one setting gives
// the same wood at every preview scale and in every chunk and cell.
//
// Threads: a pattern is built by one task and only read afterwards; Evaluate
// is const and writes nothing.

#include "effects/Wood/WoodParameters.h"
#include "engines/BrickField.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"
#include "image/core/Rect.h"

#include <cmath>
#include <cstdint>

namespace didora::wood {

template <typename T>
struct Vector3 {
    T x = T();
    T y = T();
    T z = T();

    Vector3() = default;
    Vector3(T vx, T vy, T vz) : x(vx), y(vy), z(vz) {}

    /// (x, y) turned by theta radians: (x cos + y sin, y cos - x sin); z kept.
    void RotateXY(T theta)
    {
        const T c = std::cos(theta);
        const T s = std::sin(theta);
        const T nx = x * c + y * s;
        const T ny = y * c - x * s;
        x = nx;
        y = ny;
    }
};

/// The log's axis.
struct WoodRingAxis {
    Vector3<double> centre{0.0, 0.0, 0.0};    ///< render pixels
    Vector3<double> direction{1.0, 0.0, 0.0}; ///< unit length
    double ringUnit = 1.0;                    ///< the ring spacing, render pixels

    /// `centreFull` and `spacing` in full-resolution pixels, both divided by
    /// `pixelScale`; the direction made unit, or (1, 0, 0) when shorter than
    /// 1e-10.
    void Set(const Vector3<double>& centreFull, const Vector3<double>& directionIn, double spacing, double pixelScale);
};

/// One knot: a small log of its own whose rings bend the wood's.
struct WoodKnot {
    Vector3<double> centre{0.0, 0.0, 0.0};    ///< render pixels
    Vector3<double> direction{1.0, 0.0, 0.0}; ///< unit length
    double unitLength = 1.0;                  ///< render pixels
    double radiusRatio = 1.0;

    /// As WoodRingAxis::Set; `unitFull` in full-resolution pixels.
    void Set(const Vector3<double>& centreFull, const Vector3<double>& directionIn, double unitFull, double ratio,
             double pixelScale);
    /// At the render point (x, y, 0): with q its distance from the knot's axis
    /// in units of radiusRatio x unitLength, returns the bump exp(-q^2) x
    /// radiusRatio, the ring darkness (1 - smoothstep(1.2, 1.4, q)) x 0.7 and
    /// the flatness (1 - smoothstep(1.0, 1.7, q)) x 0.9.
    double Contribution(double x, double y, double& darkness, double& flatness) const;
};

/// The grain angle and ring spacing after the boards' rounding or the
/// seamless fit.
struct GrainFrame {
    double angle = 0.0;   ///< b, radians
    double spacing = 1.0; ///< s, full-resolution pixels; negative after some seamless fits
    bool swap = false;    ///< boards turned by 90 or 270 degrees
};

/// With boards: c = RoundToInt(orientation / 90), b = c x 90 x 0.017453292,
/// swap when c x 90 is 90 or 270. Without: b = orientation x 0.017453292 and,
/// when seamless, the angle and spacing fitted to whole ring periods across
/// the area (areaWidth x areaHeight, full-resolution pixels): with m =
/// RoundToInt(sin b x Aw / s) and t = RoundToInt(cos b x Ah / s), m = 0 gives
/// b = 0 and s = Ah / n, t = 0 gives b = 1.570796327 and s = Aw / n (n the
/// rounded number of rings across, at least 1), otherwise b = atan(Ah m / (t
/// Aw)) and s = Aw sin b / m with the sign that results.
GrainFrame FitGrainFrame(double spacing, int32_t orientation, bool boards, bool seamless, double areaWidth,
                         double areaHeight);

/// Where a pattern is rendered.
struct WoodArea {
    Rect reference;          ///< base of adaptive sizes, full resolution
    Rect full;               ///< the effect area, full resolution (the tile of seamless fields)
    Rect render;             ///< the effect area, render pixels
    double pixelScale = 1.0; ///< full-resolution pixels per render pixel
};

/// What a board changes: its brightness offset R and the shift (dx, dy) of
/// the log it shows, in render pixels (dy is drawn in full-resolution pixels
/// and divided by the pixel scale, so that a scaled copy's board shows the
/// full picture's rings).
struct BoardShift {
    double brightness = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

/// S and H at one pixel.
struct WoodSample {
    float color = 0.0f;
    float height = 0.0f;
};

class WoodPattern {
public:
    /// The set-up, in its fixed order (the random draws of the knots follow
    /// it). The ring spacing is at least one full-resolution pixel. Throws
    /// std::bad_alloc.
    WoodPattern(const Settings& settings, const WoodArea& area);

    /// The model at render pixel (x, y). `Boards` is settings.boards; `Knots`
    /// is true when the knots bend the rings (not seamless, at least one knot).
    template <bool Boards, bool Knots>
    WoodSample Evaluate(int32_t x, int32_t y) const;

    /// The board under render pixel (x, y), the coordinates exchanged when
    /// the boards are turned.
    void BoardAt(int32_t x, int32_t y, BrickCell& cell) const;
    /// The shift of the board under render pixel (x, y): a generator seeded
    /// with the board's id plus the seed draws R in [-v, v), dx in [0, area
    /// width) and dy in [-10 s, 10 s) over the pixel scale.
    BoardShift ShiftAt(int32_t x, int32_t y) const;

    bool UsesKnots() const { return !seamless && knotCount >= 1; }

    // Set-up results.
    GrainFrame frame;
    bool seamless = false;
    bool boards = false;
    int32_t seed = 0;
    double grainThreshold = 0.0; ///< P = 1.7 - 0.014 'WOgd'
    double grainOpacity = 0.0;   ///< 'WOgo' / 100
    double boardSpread = 0.0;    ///< v = 'WObv' / 100 x 0.75
    double boardX = 0.0;         ///< bx: board extent along the field's x
    double boardY = 0.0;         ///< by
    double renderWidth = 0.0;    ///< of the effect area, render pixels
    double pixelScale = 1.0;     ///< full-resolution pixels per render pixel
    DoublePoint renderCentre;
    double angleCos = 1.0;
    double angleSin = 0.0;
    FBMField<double> variation;
    NoiseField<double> grain;
    BrickField boardField;
    WoodRingAxis axis;
    int32_t knotCount = 0;
    WoodKnot knots[kKnotTableSize];
};

extern template WoodSample WoodPattern::Evaluate<false, false>(int32_t, int32_t) const;
extern template WoodSample WoodPattern::Evaluate<false, true>(int32_t, int32_t) const;
extern template WoodSample WoodPattern::Evaluate<true, false>(int32_t, int32_t) const;
extern template WoodSample WoodPattern::Evaluate<true, true>(int32_t, int32_t) const;

} // namespace didora::wood
