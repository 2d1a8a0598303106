#pragma once
// The editable and evaluable form of a bevel profile: control points ordered
// by x, the curve type and built-in curve, and the fitted custom curve.
//
// The custom curve is a chain of cubic pieces through the points with
// continuous slope and curvature, broken into separate runs at points marked
// sharp. It meets x = 0 and x = 1 with zero slope when the point there is not
// sharp; other ends are natural spline ends.
//
// x = 0 is the inner end of the bevel (the plateau), x = 1 its outer foot;
// heights run from 0 to 1.
//
// Thread-safety: Evaluate fits lazily and so changes the curve; a curve that
// several threads evaluate must be fitted (FitSegments) before it is shared.

#include "surfaces/BevelProfile.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace didora {

/// One cubic piece: the height is c0 + c1 x + c2 x^2 + c3 x^3 in the absolute
/// x of the curve, on x0 <= x <= x1.
struct BevelCurveSegment {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
};

/// Segments between neighbouring points of one run, in order.
struct BevelCurveRun {
    float x0 = 0.0f;
    float x1 = 0.0f;
    std::vector<BevelCurveSegment> segments;
};

/// The value stored under each x.
struct BevelCurvePointValue {
    float y = 0.0f;
    bool sharp = false;
};

class BevelProfileCurve {
public:
    using PointMap = std::map<float, BevelCurvePointValue>;
    using Point = PointMap::iterator;

    /// Points closer than this in x are the same point.
    static constexpr float kPointTolerance = 0.01f;

    /// Type 'bcT0', built-in 'bbU0', not fitted, the points (0, 1),
    /// (0.5, 0.66) and (1, 0), none sharp.
    BevelProfileCurve();

    /// Sets the value of the point within 0.01 of x (FindPointNear), keeping
    /// its x, or inserts a new point at x. Marks the fit stale. A NaN x adds
    /// nothing and returns End().
    Point SetPoint(float x, const BevelCurvePointValue& value);
    /// Removes the point and returns its value; marks the fit stale.
    BevelCurvePointValue ErasePoint(Point point);
    /// The first point, ascending in x, with x - 0.01 <= its x <= x + 0.01,
    /// else End().
    Point FindPointNear(float x);
    /// As FindPointNear, passing over `except`.
    Point FindPointNearExcept(float x, Point except);
    /// The point with the next smaller x; End() for the first point and for a
    /// position that is not a point of this curve.
    Point PointBefore(Point point);
    Point Begin() { return points.begin(); }
    Point End() { return points.end(); }

    /// Clears the profile and copies the points ascending in x (at most 25),
    /// the count, the curve type and the built-in curve.
    void ToProfile(BevelProfile& profile) const;
    /// Replaces every point by the profile's first `count` points (count taken
    /// within 0..25), each inserted by the rule of SetPoint, and copies the
    /// two codes. Marks the fit stale.
    void SetProfile(const BevelProfile& profile);

    /// Rebuilds the runs from the points (a sharp point ends one run and
    /// begins the next; fewer than two points give no run) and marks the fit
    /// valid.
    void FitSegments();

    /// The height at x (clamped to 0..1; NaN as 0). Custom type: the first run
    /// and segment containing x (ends included) gives the cubic, limited to
    /// 0..1 (NaN as 0); no containing segment gives 0. Fits first when the
    /// fit is stale. Other types: the built-in curve.
    float Evaluate(float x);

    PointMap points;
    int32_t curveType = CurveTypeBuiltin;
    int32_t builtinCurve = BuiltinCurveTypeButton;
    std::vector<BevelCurveRun> runs;
    bool fitValid = false;
};

/// Fits one run through m >= 2 points ascending in x: 4(m - 1) equations for
/// the coefficients of the m - 1 segments (passing through both ends,
/// matching slope and curvature at inner points, zero slope at an end that
/// lies at exactly 0 or 1 and is not sharp, zero curvature at other ends).
/// The coefficients are the solver's constants whatever it reports. Fewer
/// than two points give an empty run.
BevelCurveRun FitCurveRun(const std::vector<std::pair<float, BevelCurvePointValue>>& runPoints);

} // namespace didora
