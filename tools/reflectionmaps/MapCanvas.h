#pragma once
// A small floating-point RGB canvas and the drawing primitives the map
// generator paints its environments with: gradients, soft shapes, value
// noise and its fractal sums. Colours are linear 0..1 per channel; the
// canvas is converted to 8-bit RGB once at the end. Everything is
// deterministic: the same calls give the same bytes on every machine.

#include <cstdint>
#include <functional>
#include <vector>

namespace didora {
namespace mapgen {

struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    Colour() = default;
    constexpr Colour(float red, float green, float blue) : r(red), g(green), b(blue) {}

    Colour operator+(const Colour& o) const { return Colour(r + o.r, g + o.g, b + o.b); }
    Colour operator-(const Colour& o) const { return Colour(r - o.r, g - o.g, b - o.b); }
    Colour operator*(float k) const { return Colour(r * k, g * k, b * k); }
    Colour operator*(const Colour& o) const { return Colour(r * o.r, g * o.g, b * o.b); }
};

/// A colour from 8-bit components.
constexpr Colour Rgb(int r, int g, int b)
{
    return Colour(r / 255.0f, g / 255.0f, b / 255.0f);
}

Colour Mix(const Colour& a, const Colour& b, float t);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

/// Value noise on the integer lattice, smoothly interpolated, in -1..1.
float ValueNoise(float x, float y, uint32_t seed);
/// Sum of `octaves` noise octaves (frequency doubling, amplitude `gain`),
/// normalised to about -1..1.
float Fractal(float x, float y, uint32_t seed, int octaves, float gain = 0.5f);
/// One-dimensional fractal noise along x.
float Fractal1D(float x, uint32_t seed, int octaves);
/// A hash of integer coordinates in 0..1.
float Hash01(int32_t x, int32_t y, uint32_t seed);

class MapCanvas {
public:
    MapCanvas(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    Colour& At(int32_t x, int32_t y) { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    const Colour& At(int32_t x, int32_t y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }

    /// Calls `paint(x, y, colour)` for every pixel, (x, y) in pixel units.
    void ForEach(const std::function<void(int32_t, int32_t, Colour&)>& paint);

    /// Rows y0..y1 (fractions of the height) blend from `top` to `bottom`.
    void VerticalGradient(float y0, float y1, const Colour& top, const Colour& bottom);
    /// Blends `colour` over the canvas with opacity `alpha` x coverage.
    void Blend(int32_t x, int32_t y, const Colour& colour, float alpha);
    /// A rectangle with soft edges (softness in pixels), coordinates in pixels.
    void SoftRect(float x0, float y0, float x1, float y1, float softness, const Colour& colour, float alpha);
    /// A rounded rectangle whose inside brightens toward its centre.
    void Softbox(float x0, float y0, float x1, float y1, float radius, const Colour& colour, float glow);
    /// A disc with a soft rim.
    void SoftDisc(float cx, float cy, float radius, float softness, const Colour& colour, float alpha);
    /// Adds a radial glow: colour x strength x exp(-(d / radius)^2).
    void Glow(float cx, float cy, float radius, const Colour& colour, float strength);
    /// Multiplies the canvas by a soft darkening toward the borders.
    void Vignette(float strength);

    /// 8-bit RGB rows, tightly packed, values clamped and rounded.
    std::vector<uint8_t> ToRgb8() const;

private:
    int32_t m_width;
    int32_t m_height;
    std::vector<Colour> m_pixels;
};

} // namespace mapgen
} // namespace didora
