/*
 * Paints pictures by formula into a raster of float colours and converts the result to 8-bit
 * samples. The noise functions depend on nothing but their arguments, so the same seed gives the
 * same picture on each run. The canvas methods share one pixel array and work on what earlier
 * calls left there, so call order matters: a gradient replaces, shapes blend over, a glow adds and
 * a vignette multiplies. Gradient limits are fractions of the height, while shapes and glows use
 * pixel units with pixel centres at +0.5. Values may pass 1 along the way, because the samples are
 * clamped at the final conversion.
 */
#include "tools/reflectionmaps/MapCanvas.h"

#include <algorithm>
#include <cmath>

namespace didora {
namespace mapgen {

Colour Mix(const Colour& a, const Colour& b, float t)
{
    return a + (b - a) * t;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The edges must differ, as their difference is the divisor. Swapped edges give a falling curve:
// with e0 = 1, e1 = 0 and x = 0.25, t is 0.75 and the result about 0.84.
float SmoothStep(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float Hash01(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps, so negative lattice coordinates hash as well as positive ones.
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, and the divisor is their largest value, so both 0 and 1 can
    // occur.
    return static_cast<float>(h & 0xffffffu) / 16777215.0f;
}

float ValueNoise(float x, float y, uint32_t seed)
{
    // Floor keeps the fraction in 0..1 left of zero too: x = -0.25 lies in cell -1 at 0.75, where
    // truncation would give cell 0 and -0.25.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    float tx = x - fx, ty = y - fy;
    // Easing the fractions flattens the slope at lattice points, which hides the creases between
    // cells.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
    const float c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return (top + (bottom - top) * ty) * 2.0f - 1.0f;
}

float Fractal(float x, float y, uint32_t seed, int octaves, float gain)
{
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed; otherwise all octaves would agree at the origin, which
        // doubling leaves in place.
        sum += amplitude * ValueNoise(x, y, seed + 977u * static_cast<uint32_t>(i));
        norm += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
    }
    // Dividing by the summed amplitudes keeps the result in -1..1 for a gain of 0 or more: three
    // octaves at gain 0.5 divide by 1.75. No octaves give 0.
    return norm > 0.0f ? sum / norm : 0.0f;
}

float Fractal1D(float x, uint32_t seed, int octaves)
{
    return Fractal(x, 0.5f, seed, octaves);
}

MapCanvas::MapCanvas(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height))
{
}

void MapCanvas::ForEach(const std::function<void(int32_t, int32_t, Colour&)>& paint)
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            paint(x, y, At(x, y));
}

void MapCanvas::VerticalGradient(float y0, float y1, const Colour& top, const Colour& bottom)
{
    const int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(y0 * m_height)));
    const int32_t r1 = std::min(m_height, static_cast<int32_t>(std::ceil(y1 * m_height)));
    // At least one pixel, so an empty or very thin band doesn't divide by zero.
    const float span = std::max(1.0f, (y1 - y0) * m_height);
    for (int32_t y = r0; y < r1; ++y) {
        const float t = Clamp01((y + 0.5f - y0 * m_height) / span);
        const Colour c = Mix(top, bottom, t);
        for (int32_t x = 0; x < m_width; ++x)
            At(x, y) = c;
    }
}

void MapCanvas::Blend(int32_t x, int32_t y, const Colour& colour, float alpha)
{
    // Shapes may hang over the edge of the canvas, since positions outside it are dropped here.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || alpha <= 0.0f)
        return;
    Colour& p = At(x, y);
    p = Mix(p, colour, Clamp01(alpha));
}

// The ramp is centred on the edge: with softness 10, coverage is 0.5 on the edge, 0.2 at 3 pixels
// outside and 1 from 5 pixels inside. A rectangle narrower than the softness never reaches the
// full alpha.
void MapCanvas::SoftRect(float x0, float y0, float x1, float y1, float softness, const Colour& colour, float alpha)
{
    const float s = std::max(0.5f, softness);
    const int32_t left = std::max(0, static_cast<int32_t>(std::floor(x0 - s)));
    const int32_t right = std::min(m_width, static_cast<int32_t>(std::ceil(x1 + s)));
    const int32_t top = std::max(0, static_cast<int32_t>(std::floor(y0 - s)));
    const int32_t bottom = std::min(m_height, static_cast<int32_t>(std::ceil(y1 + s)));
    for (int32_t y = top; y < bottom; ++y) {
        const float py = y + 0.5f;
        const float cy = Clamp01(std::min(py - y0, y1 - py) / s + 0.5f);
        for (int32_t x = left; x < right; ++x) {
            const float px = x + 0.5f;
            const float cx = Clamp01(std::min(px - x0, x1 - px) / s + 0.5f);
            Blend(x, y, colour, alpha * cx * cy);
        }
    }
}

void MapCanvas::Softbox(float x0, float y0, float x1, float y1, float radius, const Colour& colour, float glow)
{
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0), hy = 0.5f * (y1 - y0);
    const int32_t left = std::max(0, static_cast<int32_t>(x0) - 2);
    const int32_t right = std::min(m_width, static_cast<int32_t>(x1) + 3);
    const int32_t top = std::max(0, static_cast<int32_t>(y0) - 2);
    const int32_t bottom = std::min(m_height, static_cast<int32_t>(y1) + 3);
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            // Signed distance to a rounded rectangle.
            const float qx = std::fabs(x + 0.5f - cx) - (hx - radius);
            const float qy = std::fabs(y + 0.5f - cy) - (hy - radius);
            const float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) +
                                            std::max(qy, 0.0f) * std::max(qy, 0.0f));
            // Negative inside, zero on the outline. With hx = hy = 50 and radius 10, a point 50 to
            // the right of the centre has qx = 10 and qy = -40, so d = 0 and coverage is one half.
            const float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;
            const float coverage = Clamp01(0.5f - d);
            if (coverage <= 0.0f)
                continue;
            const float ux = (x + 0.5f - cx) / hx, uy = (y + 0.5f - cy) / hy;
            // With glow 1 the brightness falls from 1 at the centre to 0.65 at the middle of a
            // side.
            const float centre = 1.0f - glow * 0.35f * (ux * ux + uy * uy);
            Blend(x, y, colour * centre, coverage);
        }
    }
}

void MapCanvas::SoftDisc(float cx, float cy, float radius, float softness, const Colour& colour, float alpha)
{
    const float s = std::max(0.5f, softness);
    const int32_t left = std::max(0, static_cast<int32_t>(std::floor(cx - radius - s)));
    const int32_t right = std::min(m_width, static_cast<int32_t>(std::ceil(cx + radius + s)));
    const int32_t top = std::max(0, static_cast<int32_t>(std::floor(cy - radius - s)));
    const int32_t bottom = std::min(m_height, static_cast<int32_t>(std::ceil(cy + radius + s)));
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // With radius 20 and softness 4, a pixel at distance 21 gets a quarter of alpha.
            Blend(x, y, colour, alpha * Clamp01((radius - d) / s + 0.5f));
        }
    }
}

void MapCanvas::Glow(float cx, float cy, float radius, const Colour& colour, float strength)
{
    const float inv = 1.0f / (radius * radius);
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // The radius, which must not be 0, is the distance where the glow has dropped to 1/e
            // of its strength, not where it ends; hence the loop over the whole canvas.
            const float k = strength * std::exp(-(dx * dx + dy * dy) * inv);
            if (k > 1e-4f)
                At(x, y) = At(x, y) + colour * k;
        }
    }
}

void MapCanvas::Vignette(float strength)
{
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            const float u = (x + 0.5f) / m_width * 2.0f - 1.0f;
            const float v = (y + 0.5f) / m_height * 2.0f - 1.0f;
            // The halved sum is 1 in the corners and 0.5 at the middle of a side, so strength 0.4
            // scales them by about 0.6 and 0.8.
            At(x, y) = At(x, y) * (1.0f - strength * Clamp01(0.5f * (u * u + v * v)));
        }
    }
}

std::vector<uint8_t> MapCanvas::ToRgb8() const
{
    std::vector<uint8_t> out(m_pixels.size() * 3);
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        const Colour& c = m_pixels[i];
        // Clamping comes first because converting an out-of-range float to a byte is undefined;
        // adding 0.5 then rounds, so 0.5 becomes 128.
        out[3 * i] = static_cast<uint8_t>(Clamp01(c.r) * 255.0f + 0.5f);
        out[3 * i + 1] = static_cast<uint8_t>(Clamp01(c.g) * 255.0f + 0.5f);
        out[3 * i + 2] = static_cast<uint8_t>(Clamp01(c.b) * 255.0f + 0.5f);
    }
    return out;
}

} // namespace mapgen
} // namespace didora
