/*
 * Keeps the control points of a bevel in an ordered map and turns them into heights. Edits through
 * the methods mark the fit stale, and the next Evaluate of a custom curve calls FitSegments, which
 * cuts the points into runs at the sharp ones and hands each slice to FitCurveRun. That function
 * states the spline conditions as a square linear system and reads the cubic coefficients from its
 * solution. A change made through an iterator or the public map bypasses the stale mark, so
 * fitValid must then be cleared as well.
 */
#include "surfaces/BevelProfileCurve.h"

#include "surfaces/DynamicEquationSystem.h"

#include <iterator>

namespace didora {

namespace {

// Touches four coefficients and nothing else in the row, so two calls with different columns
// combine the terms of two segments in one equation.
void SetRow(DynamicEquation<float>& row, int32_t column, float a, float b, float c, float d)
{
    row.coefficients[column] = a;
    row.coefficients[column + 1] = b;
    row.coefficients[column + 2] = c;
    row.coefficients[column + 3] = d;
}

/// The value, through both ends: [1, x, x^2, x^3] = y.
void PassThrough(DynamicEquation<float>& row, int32_t column, float x, float y)
{
    SetRow(row, column, 1.0f, x, x * x, x * x * x);
    row.constant = y;
}

// The first derivative of the cubic, times sign: x = 0.5 with sign 1 gives 0, 1, 1, 0.75.
void Slope(DynamicEquation<float>& row, int32_t column, float x, float sign)
{
    SetRow(row, column, 0.0f, sign, sign * 2.0f * x, sign * 3.0f * x * x);
}

// The second derivative, times sign: x = 0.5 with sign 1 gives 0, 0, 2, 3.
void Curvature(DynamicEquation<float>& row, int32_t column, float x, float sign)
{
    SetRow(row, column, 0.0f, 0.0f, sign * 2.0f, sign * 6.0f * x);
}

} // namespace

BevelProfileCurve::BevelProfileCurve()
{
    points.emplace(0.0f, BevelCurvePointValue{1.0f, false});
    points.emplace(0.5f, BevelCurvePointValue{0.66f, false});
    points.emplace(1.0f, BevelCurvePointValue{0.0f, false});
}

BevelProfileCurve::Point BevelProfileCurve::SetPoint(float x, const BevelCurvePointValue& value)
{
    fitValid = false;
    // NaN has no place in an ordered map.
    if (x != x)
        return points.end();
    Point near = FindPointNear(x);
    if (near != points.end()) {
        near->second = value;
        return near;
    }
    return points.emplace(x, value).first;
}

BevelCurvePointValue BevelProfileCurve::ErasePoint(Point point)
{
    fitValid = false;
    const BevelCurvePointValue value = point->second;
    points.erase(point);
    return value;
}

BevelProfileCurve::Point BevelProfileCurve::FindPointNear(float x)
{
    return FindPointNearExcept(x, points.end());
}

BevelProfileCurve::Point BevelProfileCurve::FindPointNearExcept(float x, Point except)
{
    const float low = x - kPointTolerance;
    const float high = x + kPointTolerance;
    // The lowest match wins, not the closest: with points at 0.49 and 0.505, a search at 0.4995
    // finds 0.49.
    for (Point it = points.lower_bound(low); it != points.end() && it->first <= high; ++it) {
        if (it != except)
            return it;
    }
    return points.end();
}

// The key is read through the iterator, so an iterator to an erased point must not be passed in.
BevelProfileCurve::Point BevelProfileCurve::PointBefore(Point point)
{
    if (point == points.end() || point == points.begin())
        return points.end();
    // Only a position of this curve has a predecessor.
    const Point found = points.find(point->first);
    if (found != point)
        return points.end();
    return std::prev(point);
}

void BevelProfileCurve::ToProfile(BevelProfile& profile) const
{
    profile.Clear();
    int32_t n = 0;
    for (auto it = points.begin(); it != points.end() && n < BevelProfile::kMaxPoints; ++it, ++n) {
        profile.points[n].x = it->first;
        profile.points[n].y = it->second.y;
        profile.points[n].sharp = it->second.sharp;
    }
    profile.count = n;
    profile.curveType = curveType;
    profile.builtinCurve = builtinCurve;
}

void BevelProfileCurve::SetProfile(const BevelProfile& profile)
{
    points.clear();
    runs.clear();
    fitValid = false;
    const int32_t n = profile.count < 0 ? 0 : (profile.count > BevelProfile::kMaxPoints ? BevelProfile::kMaxPoints
                                                                                           : profile.count);
    // Entries too close in x merge: (0.5, 0.6) followed by (0.505, 0.4) leaves one point at 0.5
    // with height 0.4.
    for (int32_t i = 0; i < n; ++i)
        SetPoint(profile.points[i].x, BevelCurvePointValue{profile.points[i].y, profile.points[i].sharp});
    curveType = profile.curveType;
    builtinCurve = profile.builtinCurve;
}

void BevelProfileCurve::FitSegments()
{
    runs.clear();
    std::vector<std::pair<float, BevelCurvePointValue>> working;
    for (const auto& point : points) {
        working.emplace_back(point.first, point.second);
        // The sharp point is stored in both runs, so points 0, 0.5 (sharp) and 1 give 0..0.5 and
        // 0.5..1. A sharp first point closes nothing, as it has no neighbour before it.
        if (point.second.sharp && working.size() >= 2) {
            runs.push_back(FitCurveRun(working));
            working.clear();
            working.emplace_back(point.first, point.second);
        }
    }
    // After a sharp last point only that point is left over, and it spans no segment.
    if (working.size() >= 2)
        runs.push_back(FitCurveRun(working));
    fitValid = true;
}

float BevelProfileCurve::Evaluate(float x)
{
    const float t = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    if (curveType != CurveTypeCustom)
        return EvaluateBuiltinCurve(builtinCurve, t);
    if (!fitValid)
        FitSegments();
    for (const BevelCurveRun& run : runs) {
        if (!(run.x0 <= t && t <= run.x1))
            continue;
        for (const BevelCurveSegment& s : run.segments) {
            if (s.x0 <= t && t <= s.x1) {
                const float v = ((s.c3 * t + s.c2) * t + s.c1) * t + s.c0;
                if (!(v >= 0.0f))
                    return 0.0f;
                return v < 1.0f ? v : 1.0f;
            }
        }
    }
    return 0.0f;
}

BevelCurveRun FitCurveRun(const std::vector<std::pair<float, BevelCurvePointValue>>& p)
{
    BevelCurveRun run;
    const int32_t m = static_cast<int32_t>(p.size());
    if (m < 2)
        return run;
    // Four unknowns per segment. With m = 3 there are 8 rows: 0 to 2 for the first segment and its
    // start condition, 3 to 6 for the inner point, 7 for the end condition.
    const int32_t n = 4 * (m - 1);
    DynamicEquationSystem system(n);
    auto row = [&](int32_t r) -> DynamicEquation<float>& { return *system.equations[r]; };

    PassThrough(row(0), 0, p[0].first, p[0].second.y);
    PassThrough(row(1), 0, p[1].first, p[1].second.y);
    // The comparison is exact: a first point at 0.005 gets zero curvature instead of zero slope.
    if (p[0].first == 0.0f && !p[0].second.sharp)
        Slope(row(2), 0, p[0].first, 1.0f);
    else
        Curvature(row(2), 0, p[0].first, 1.0f);

    for (int32_t j = 1; j <= m - 2; ++j) {
        const int32_t r = 3 + 4 * (j - 1);
        const float xj = p[j].first;
        PassThrough(row(r), 4 * j, xj, p[j].second.y);
        PassThrough(row(r + 1), 4 * j, p[j + 1].first, p[j + 1].second.y);
        // Left segment negated plus right segment equals zero, which makes both slopes agree at
        // xj; the curvature row below works the same way.
        Slope(row(r + 2), 4 * (j - 1), xj, -1.0f);
        Slope(row(r + 2), 4 * j, xj, 1.0f);
        Curvature(row(r + 3), 4 * (j - 1), xj, -1.0f);
        Curvature(row(r + 3), 4 * j, xj, 1.0f);
    }

    const float xLast = p[m - 1].first;
    if (xLast == 1.0f && !p[m - 1].second.sharp)
        Slope(row(n - 1), 4 * (m - 2), xLast, 1.0f);
    else
        Curvature(row(n - 1), 4 * (m - 2), xLast, 1.0f);

    // Points more than 0.01 apart always give a solvable system. Should the
    // solver stop early, the partly reduced constants are used as they are;
    // Evaluate limits whatever they give to 0..1.
    system.Solve();

    run.x0 = p[0].first;
    run.x1 = xLast;
    run.segments.reserve(static_cast<size_t>(m - 1));
    for (int32_t k = 0; k < m - 1; ++k) {
        BevelCurveSegment s;
        s.x0 = p[k].first;
        s.x1 = p[k + 1].first;
        // The constant of row i is read as unknown i, so the order of rows here must match the
        // columns used above.
        s.c0 = row(4 * k).constant;
        s.c1 = row(4 * k + 1).constant;
        s.c2 = row(4 * k + 2).constant;
        s.c3 = row(4 * k + 3).constant;
        run.segments.push_back(s);
    }
    return run;
}

} // namespace didora
