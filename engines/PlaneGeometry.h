#pragma once
// Small functions of plane geometry on points and vectors in image axes
// (x to the right, y downward): the signed distance of a point from a line,
// the nearest point of a segment, the direction of an angle's bisector and
// the angle between two vectors. Used by the star outline's construction
// and by the in-preview controls that keep handles on one side of an edge.
//
// Pure functions of their arguments, safe on any thread.

#include "image/core/Vector2.h"

namespace didora {

/// The signed distance of p from the line through a and b:
/// ((a.y - b.y) p.x + (b.x - a.x) p.y + (a.x b.y - b.x a.y)) / |a - b|, i.e.
/// cross(b - a, p - a) / |b - a| with cross(u, v) = u.x v.y - u.y v.x:
/// positive on the side to which a quarter turn from x toward y carries the
/// direction from a to b. When a and b coincide exactly the result is the
/// largest finite double, whatever p is.
double SignedDistanceToLine(const Vector2<double>& p, const Vector2<double>& a, const Vector2<double>& b);

/// The point of the segment from a to b nearest to p: with u the unit
/// direction from a to b ((1, 0) when |b - a| < 1e-10) and m = (p - a).u,
/// a when m <= 0, else b when (p - b).u >= 0, else a + m u. Beyond either
/// end the result is that end exactly.
Vector2<double> ClosestPointOnSegment(const Vector2<double>& a, const Vector2<double>& b, const Vector2<double>& p);

/// A vector along the bisector of the angle between u and v:
/// u |v| + v |u| (|u| |v| times the sum of the unit vectors); (0, 0) when
/// they point in opposite directions or either is zero.
Vector2<double> BisectorDirection(const Vector2<double>& u, const Vector2<double>& v);

/// The unsigned angle between u and v in radians, 0..pi: acos of
/// (u.v) / (|u| |v|). Rounding can put that quotient a hair outside
/// [-1, 1], where acos has no value: it is clamped first. A zero vector has
/// no direction; its angle to anything is taken as 0.
double AngleBetween(const Vector2<double>& u, const Vector2<double>& v);

} // namespace didora
