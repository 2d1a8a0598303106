#pragma once
// How far a point of the star frame lies inside the star, measured against
// the one edge of its angular sector (Classic and Curvy stars), and the two
// plain distances those measures use. 0 means the point is outside the star
// (or exactly on its outline), which leaves the pixel alone.
//
// cross(u, w) is u.x w.y - u.y w.x. Pure functions, safe on any thread.

#include "effects/Star/StarOutline.h"
#include "image/core/Vector2.h"

namespace didora::star {

/// Length r and angle a of v: r = |v|, a = atan2(-v.y, v.x) taken into
/// [0, 6.283185307) by adding 6.283185307 to a negative angle (the inverse of
/// Vector2::FromPolar).
void ToPolar(const Vector2<double>& v, double& r, double& a);

/// Distance of p to the straight side of a Classic edge (vertices P0..Pm-1
/// with boundary points Q): 0 beyond the radius lines that bound the edge's
/// sector, 0 outside the side; otherwise |cross(Pj - Pj-1, p - Pj-1)| /
/// |Pj - Pj-1| for the first piece whose boundary p does not pass (the
/// magnitude itself when that length is 0.001 or less); 0 when none.
double ClassicEdgeDistance(const StarEdge& edge, const Vector2<double>& p);

/// The same for Curvy and Irregular edges: the smallest distance to the
/// pieces whose wedge holds p (NearestPointOnCurve on the bent side piece,
/// DistanceToSegment on straight ones), 0 as soon as p lies outside one of
/// them, 100000000 when no piece gives a distance.
double CurvyEdgeDistance(const StarEdge& edge, const Vector2<double>& p);

/// Distance of p to the segment a-b: the distance to the nearer end when p
/// lies beyond it, else to the segment's line (the cross product's magnitude
/// itself when |b - a| is 0.001 or less). Unit vectors of vectors shorter
/// than 1e-10 are (1, 0).
double DistanceToSegment(const Vector2<double>& p, const Vector2<double>& a, const Vector2<double>& b);

/// Distance of p to the line through `origin` along d: |cross(d, p - origin)|
/// / |d|, the magnitude itself when |d| is 0.001 or less.
double DistanceToLine(const Vector2<double>& p, const Vector2<double>& origin, const Vector2<double>& d);

} // namespace didora::star
