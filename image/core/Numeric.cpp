/*
 * Precomputes curve and rotation coefficients, turns mapped rectangles into integer bounds, solves
 * quadratics and fits cell sizes. The constructors and the rotation setter only store numbers,
 * which the inline Apply, Map and InverseMap read later for each sample. Both bounds methods share
 * one helper and differ only in the matrix they pass.
 */
#include "image/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace didora {

BiasCurve::BiasCurve(double bias)
{
    // The formula for k divides by 0.5 - bias, so biases this close to 0.5 become the identity,
    // which Apply tests before it reads k.
    if (std::fabs(0.5 - bias) < 1e-5) {
        identity = true;
        kTimesKMinusOne = 1.0;
        k = 1.0;
        return;
    }
    identity = false;
    // Bias 0.25 gives k = 1.5 and a product of 0.75, so Apply(0.5) = 1.5 + 0.75 / -1 = 0.75.
    k = 0.5 * (1.0 - bias) / (0.5 - bias);
    kTimesKMinusOne = k * (k - 1.0);
}

Transform2D::Transform2D() : m{1.0, 0.0, 0.0, 1.0}, inverse{1.0, 0.0, 0.0, 1.0} {}

void Transform2D::SetRotationDegrees(double degrees)
{
    // This constant, not a more precise pi / 180: stored angles must keep
    // reproducing the same pictures.
    const double t = degrees * 0.017453292;
    const double c = std::cos(t);
    const double s = std::sin(t);
    m[0] = c;
    m[1] = s;
    m[2] = -s;
    m[3] = c;
    const double ci = std::cos(-t);
    const double si = std::sin(-t);
    inverse[0] = ci;
    inverse[1] = si;
    inverse[2] = -si;
    inverse[3] = ci;
}

namespace {

Rect MapBounds(const double* mat, const Rect& r)
{
    const double xs[4] = {double(r.left), double(r.right), double(r.left), double(r.right)};
    const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = mat[0] * xs[i] + mat[1] * ys[i];
        const double y = mat[2] * xs[i] + mat[3] * ys[i];
        // Seeding from the first corner keeps the origin out of the box unless the corners span
        // it.
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return Rect(FloorToInt(minX), FloorToInt(minY), CeilToInt(maxX), CeilToInt(maxY));
}

} // namespace

Rect Transform2D::InverseMapBounds(const Rect& r) const
{
    return MapBounds(inverse, r);
}

Rect Transform2D::ForwardMapBounds(const Rect& r) const
{
    return MapBounds(m, r);
}

int SolveQuadratic(double a, double b, double c, double& root1, double& root2)
{
    root2 = 0.0;
    if (std::fabs(a) < 1e-16) {
        if (std::fabs(b) > 1e-16) {
            root1 = -c / b;
            return 1;
        }
        root1 = 0.0;
        return -1;
    }
    const double d = b * b - 4.0 * a * c;
    if (d < 0.0) {
        root1 = 0.0;
        return 0;
    }
    const double s = std::sqrt(d);
    // With a > 0 root1 is the larger root, with a < 0 the smaller: 1, -3, 2 gives 2, then 1.
    root1 = (s - b) / (2.0 * a);
    root2 = -(b + s) / (2.0 * a);
    return s == 0.0 ? 1 : 2;
}

double FitCellSize(double length, double desired, int32_t minCount)
{
    // A count below 1 would divide by zero; one cell is the least there is.
    if (minCount < 1)
        minCount = 1;
    const double q = length / desired;
    // Length 10 and desired 4 give counts 2 and 3, sizes 5 and 3.33; 3.33 is nearer and wins.
    const int32_t lowerCount = std::max(SaturatingToInt(std::floor(q)), minCount);
    const int32_t upperCount = std::max(SaturatingToInt(std::ceil(q)), minCount);
    const double lowerSize = length / lowerCount;
    const double upperSize = length / upperCount;
    return std::fabs(upperSize - desired) > std::fabs(lowerSize - desired) ? lowerSize : upperSize;
}

} // namespace didora
