#pragma once
// A branching bolt: the settings derived once from an effect's parameters and
// the paths that BoltBuilder appends and BoltRenderer draws. Coordinates and
// widths are full-resolution image pixels.
//
// One object belongs to one render task; it is filled, drawn and destroyed on
// that task's thread.

#include "image/core/Rect.h"

#include <vector>

namespace didora {

/// One vertex of a bolt path.
struct BoltPoint {
    BoltPoint() = default;
    BoltPoint(double px, double py, double w, bool f) : x(px), y(py), width(w), flash(f) {}

    double x = 0.0;
    double y = 0.0;
    double width = 0.0; ///< half-width (radius) of the stroke here
    bool flash = false; ///< read on a path's first and last vertex only
};

/// Vertices from the path's start to its end; never empty once built.
using BoltPath = std::vector<BoltPoint>;

class BoltParameters {
public:
    /// Empties the path list and derives the walk and branch settings.
    /// `branching`, `branchSpread` and `jaggedness` run 0..100 in the callers;
    /// jaggedness is clamped to that range (NaN reads as 0) before anything
    /// is derived from it, because a midpoint jitter beyond it would make
    /// subdivided segments grow instead of shrink. `stepLength` must be
    /// positive; with any other value walks stop at their start point and
    /// main bolts are not subdivided.
    BoltParameters(const Rect& rect, double branching, double branchSpread, double jaggedness, double stepLength);

    std::vector<BoltPath> paths; ///< in the order they were completed
    Rect rect;                   ///< branch walks stop outside it (grown by the width)
    double spread = 0.0;         ///< pull toward a walk's start direction
    double branching = 0.0;      ///< the constructor's argument unchanged
    double minBranchAngle = 0.0; ///< radians
    double maxBranchAngle = 0.0; ///< radians
    double bend = 0.0;           ///< largest turn per walk step, radians
    double step = 0.0;           ///< walk step and longest main-bolt segment, pixels
    double jitter = 0.0;         ///< largest sideways midpoint shift, fraction of the segment
};

} // namespace didora
