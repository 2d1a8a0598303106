#pragma once
// A 2-D vector in image axes (x to the right, y downward).

#include <cmath>

namespace didora {

template <typename T>
struct Vector2 {
    T x = T();
    T y = T();

    Vector2() = default;
    Vector2(T vx, T vy) : x(vx), y(vy) {}

    /// (r cos t, -r sin t), t in radians: positive angles turn
    /// counter-clockwise on the image.
    static Vector2 FromPolar(T r, T t) { return Vector2(r * std::cos(t), -r * std::sin(t)); }

    /// Rotates in place by `angle` radians: x' = x cos a - y sin a,
    /// y' = y cos a + x sin a (clockwise on the image for positive a).
    void Rotate(T angle)
    {
        const T c = std::cos(angle);
        const T s = std::sin(angle);
        const T nx = x * c - y * s;
        const T ny = y * c + x * s;
        x = nx;
        y = ny;
    }

    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};

} // namespace didora
