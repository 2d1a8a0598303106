#pragma once
// The geometry of the scale lattice: a pointy-top hexagonal lattice whose row
// q lies at q periodY and whose odd rows are shifted right by half a period,
// with the height profile of one scale and the soft coverage of the lattice
// hexagon. The layout preparation and every drawing task compute it alike
// from the setting and the render's rectangles.
//
// Units: cellSize, side, periods and the hexagon's extents are render pixels
// in lattice space (before the lattice is turned by the orientation);
// fullCellSize is full-resolution pixels.

#include "effects/ReptileSkin/ReptileSkinParameters.h"
#include "image/core/Rect.h"

#include <vector>

namespace didora::reptileskin {

/// The stored constants of the hexagon geometry: sqrt(3), sin 60, cos 60 and
/// 1 + cos 60 as the computation uses them.
constexpr double kRootThree = 1.7320508075005094;
constexpr double kSin60 = 0.8660254037502547;
constexpr double kCos60 = 0.5000000000592083;
constexpr double kOnePlusCos60 = 1.5000000000592082;

struct ReptileScaleGrid {
    double cellSize = 0.0;          ///< scale spacing, render pixels
    double fullCellSize = 0.0;      ///< scale spacing, full-resolution pixels
    double shrink = 0.0;            ///< factor of the squared distance in the profile
    double flatten = 1.0;           ///< exponent of the profile
    double pointedness = 0.0;       ///< vertical corner stretch of the profile
    double lizardPointedness = 0.0; ///< horizontal corner stretch (0 for snakes)
    bool isSnake = true;
    double side = 0.0;          ///< side of the lattice hexagon
    double hexHalfWidth = 0.0;  ///< centre to the vertical edges
    double hexSlope = 0.0;      ///< slope of the four slanted edges
    double hexHalfHeight = 0.0; ///< centre to the top and bottom vertices
    double periodX = 0.0;       ///< between neighbouring scales of a row
    double periodY = 0.0;       ///< between rows
    double aspect = 1.0;        ///< width-to-height ratio of the scales
    double normalizer = 1.0;    ///< ((pointedness + 1)(1 + lizardPointedness))^flatten

    /// Spacing (against `referenceRect`, in render pixels at `pixelScale`
    /// full-resolution pixels per render pixel), style and profile of a
    /// setting. The lattice itself is set by FitToRect.
    static ReptileScaleGrid FromSettings(const Settings& settings, const Rect& referenceRect, double pixelScale);

    /// The hexagon and periods from the spacing and the aspect ratio; with
    /// `seamless`, an even number (at least two) of columns and rows fitted
    /// exactly to `rect` (its width and height in render pixels).
    void FitToRect(const Settings& settings, double pixelScale, bool seamless, const Rect& rect);

    /// True when both periods are positive and finite: a lattice can be walked.
    bool IsUsable() const;

    /// The scale's height profile at an offset (x, y) from its centre in
    /// lattice space: 1 at the centre, falling below 0 outside the scale.
    double Profile(double x, double y) const;
    /// The lattice hexagon at an offset (x, y) from its centre with a soft
    /// edge one pixel wide: 1 inside, 0 outside.
    double HexCellCoverage(double x, double y) const;

    /// Half extents (x, y) in lattice space of the offsets where Profile can
    /// be positive (outside them it is 0 or less).
    DoublePoint ProfileReach() const;
    /// Half extents (x, y) in lattice space of the offsets where a scale can
    /// cover anything: where the snake profile is positive (grown by the one
    /// pixel the bilinear stamp reaches), or where the lizard hexagon's soft
    /// coverage is.
    DoublePoint CoverageReach() const;
};

/// The angle of the lattice in radians: the orientation, or with a seamless
/// tile the orientation rounded to a quarter turn.
double LatticeAngle(const Settings& settings);

/// The rectangle the lattice is fitted to with a seamless tile: `selection`,
/// transposed when the lattice stands at a quarter turn (90, 270, -90 ...
/// degrees).
Rect FittedRect(const Settings& settings, const Rect& selection);

/// The grid of a render: spacing and profile from the setting, fitted to
/// FittedRect of the selection rectangle at render scale when seamless.
ReptileScaleGrid GridFor(const Settings& settings, const Rect& referenceRect, const Rect& scaledSelectionRect,
                         double pixelScale);

/// k, the half extents of a scale's footprint in lattice periods: 1.4 + 2.6
/// clamp(distortion / 100 + 0.5 clamp(aspect ratio - 1, 0, 1), 0, 1).
double FootprintReachFactor(const Settings& settings);

/// A scale's height in lattice space: clamp(Profile, 0, 1) x H (H =
/// surface height / 100 x spacing + 1) at whole offsets from its centre,
/// sampled bilinearly between them; and its footprint.
class ScaleStamp {
public:
    /// Throws std::bad_alloc when the stamp would hold more than 2^27
    /// samples.
    ScaleStamp(const Settings& settings, const ReptileScaleGrid& grid);

    /// H, the height of a scale in pixels.
    double Height() const { return m_height; }
    /// The footprint about a scale's centre pixel in image axes: the
    /// bounding box of (floor(-M), floor(-N), ceil(M), ceil(N)) turned by the
    /// lattice angle, M and N the periods times FootprintReachFactor.
    const Rect& Footprint() const { return m_footprint; }
    /// M and N.
    const DoublePoint& Reach() const { return m_reach; }

    /// The stamp's bilinear value at a lattice offset (x, y): the four whole
    /// offsets around it (0 beyond the footprint), their value when all four
    /// are equal, else (S00 (1 - fy) + S01 fy)(1 - fx) + (S10 (1 - fy) + S11
    /// fy) fx.
    double Sample(double x, double y) const;

private:
    double At(int32_t x, int32_t y) const;

    double m_height = 1.0;
    Rect m_footprint;
    DoublePoint m_reach;
    Rect m_area; ///< where the profile can be positive (0 elsewhere after the clamp)
    std::vector<double> m_values;
};

} // namespace didora::reptileskin
