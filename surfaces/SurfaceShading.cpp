/*
 * Shades pixels from a surface gradient and a light direction, by laying shadow and highlight
 * colours over them with computed opacities. LitTerm tells how far the surface faces the light,
 * SpecularPower derives the highlight from it, and CompositeWithOpacity applies each layer.
 * LightPlaneShade instead works directly on byte samples. The argument q stands for the gradient's
 * squared length, x * x + y * y, which callers supply. The colour pixels passed in are working
 * storage: compositing overwrites their alpha, so concurrent calls need separate ones.
 */
#include "surfaces/SurfaceShading.h"

#include <cmath>

#include <emmintrin.h>

namespace didora {

namespace {

template <typename T>
T Clamp01T(T v)
{
    if (v < T(0))
        return T(0);
    return v < T(1) ? v : T(1);
}

/// Writes the opacity into the colour pixel's alpha sample (a pixel without
/// one counts as opaque in the compositing) and composites it over the target.
template <typename T>
void CompositeWithOpacity(Pixel<T>& target, Pixel<T>& color, T opacity)
{
    if (color.format.hasAlpha)
        *color.AlphaSample() = opacity;
    target.CompositeOver(color, target);
}

/// The double-precision form, the kernel of every shaded pixel: when both
/// pixels have alpha, Pixel::CompositeOver's operations in its order done
/// here in place, two colour samples at a time in the lanes of one SSE2
/// vector (each lane as one sample alone), so the same bits.
void CompositeWithOpacity(Pixel<double>& target, Pixel<double>& color, double opacity)
{
    if (!color.format.hasAlpha || !target.format.hasAlpha) {
        if (color.format.hasAlpha)
            *color.AlphaSample() = opacity;
        target.CompositeOver(color, target);
        return;
    }
    *color.AlphaSample() = opacity;
    // Opacity 0.5 over an opaque target gives k = 0.5 and a = 1, the plain average. When a is not
    // above 0 the colours stay as they are, which avoids dividing by zero, and only the alpha is
    // written.
    const double aB = *target.AlphaSample();
    const double k = (1.0 - opacity) * aB;
    const double a = opacity + k;
    if (a > 0.0) {
        const int32_t n = target.format.colorChannels;
        double* c = target.ColorSamples();
        const double* f = color.ColorSamples();
        const __m128d kk = _mm_set1_pd(k);
        const __m128d aF = _mm_set1_pd(opacity);
        const __m128d aa = _mm_set1_pd(a);
        int32_t i = 0;
        // Three channels take one vector step for samples 0 and 1, then the scalar loop for sample
        // 2. The count is the target's, so the colour pixel must have at least as many channels.
        for (; i + 2 <= n; i += 2) {
            const __m128d b = _mm_loadu_pd(c + i);
            const __m128d front = _mm_loadu_pd(f + i);
            _mm_storeu_pd(c + i, _mm_div_pd(_mm_add_pd(_mm_mul_pd(b, kk), _mm_mul_pd(front, aF)), aa));
        }
        for (; i < n; ++i)
            c[i] = (c[i] * k + f[i] * opacity) / a;
    }
    *target.AlphaSample() = a;
}

// The dot product of the light vector with the normal (-g.x, -g.y, 1), not divided by the normal's
// length sqrt(q + 1). Its sign alone decides whether the surface faces the light; callers divide
// where they need the cosine.
template <typename T>
T LitTerm(const Vector2<T>& g, const LightVector<T>& L)
{
    return -g.x * L.x - g.y * L.y + L.z;
}

/// The specular power s = r ^ exponent; false (s untouched) where the surface
/// faces away from the light (b <= 0) or the mirror direction misses the
/// viewer (r <= 0).
template <typename T>
bool SpecularPower(const Vector2<T>& g, T q, const LightSource<T>& light, T& s)
{
    const T b = LitTerm(g, light.lightVector);
    if (!(b > T(0)))
        return false;
    // This is the z component of the light vector mirrored at the normal. For L = (0.6, 0, 0.8) a
    // flat surface gives 1.6 - 0.8 = 0.8, and gradient (-1/3, 0) gives b = 1, q = 1/9 and r = 1,
    // the brightest point.
    const T r = T(2) * b / (q + T(1)) - light.lightVector.z;
    if (!(r > T(0)))
        return false;
    s = std::pow(r, light.specularExponent);
    return true;
}

template <typename T>
void SpecularHighlight(Pixel<T>& target, Pixel<T>& highlightColor, const Vector2<T>& g, T q, const LightSource<T>& light)
{
    T s;
    if (SpecularPower(g, q, light, s))
        CompositeWithOpacity(target, highlightColor, light.brightnessFactor * s);
}

// Each precision has its own literals, because 0.18f widened to double is not the same number as
// 0.18.
template <typename T>
struct SharpConstants;
template <>
struct SharpConstants<float> {
    static constexpr float kWidth = 0.18f;
    static constexpr float kCentre = 0.72f;
};
template <>
struct SharpConstants<double> {
    static constexpr double kWidth = 0.18;
    static constexpr double kCentre = 0.72;
};

// Scales v by (1 - a) * depth / (1 + a * c): a = 0.5, depth 10 and c = 1 give 5 / 1.5, about 3.33,
// and a = 1 gives no offset. A zero denominator, as with a = 0.5 and c = -2, or a factor that is
// not finite yields the zero vector.
template <typename T>
void Offset(Vector2<T>& result, T a, T depth, const Vector2<T>& v, T c)
{
    const T denominator = T(1) + a * c;
    const T k = (T(1) - a) * depth / denominator;
    if (denominator == T(0) || !std::isfinite(k)) {
        result = Vector2<T>(T(0), T(0));
        return;
    }
    result = Vector2<T>(v.x * k, v.y * k);
}

} // namespace

// Both colours get an alpha sample whatever the format has, because CompositeWithOpacity carries
// the opacity in it. The opaque value set here is only a starting value.
ShadingColors::ShadingColors(const LightSource<double>& light, const PixelFormat& format)
    : highlight(PixelFormat(format.colorModel, format.colorChannels, true)),
      shadow(PixelFormat(format.colorModel, format.colorChannels, true))
{
    highlight.SetColor(light.highlightColor);
    highlight.SetOpaque();
    shadow.Fill(0.0);
    shadow.SetOpaque();
}

void ShadePixel(Pixel<double>& target, Pixel<double>& shadowColor, double ambient, const Vector2<double>& gradient,
                double q, const LightSource<double>& light, double strength)
{
    const double b = LitTerm(gradient, light.lightVector);
    // A surface turned away from the light gets a single shadow at full strength, and ambient
    // plays no part.
    if (!(b > 0.0)) {
        CompositeWithOpacity(target, shadowColor, strength);
        return;
    }
    // Two shadows in succession multiply. On an opaque target with ambient 0.8, strength 1 and a
    // cosine of 0.5, the colour keeps 0.8 * 0.5 = 0.4 of its value.
    CompositeWithOpacity(target, shadowColor, (1.0 - ambient) * strength);
    CompositeWithOpacity(target, shadowColor, strength * (1.0 - b / std::sqrt(q + 1.0)));
}

void ShadeAndHighlightPixel(Pixel<double>& target, Pixel<double>& highlightColor, Pixel<double>& shadowColor,
                            double ambient, const Vector2<double>& gradient, double q,
                            const LightSource<double>& light, double strength)
{
    const double b = LitTerm(gradient, light.lightVector);
    if (!(b > 0.0)) {
        CompositeWithOpacity(target, shadowColor, strength);
        return;
    }
    CompositeWithOpacity(target, shadowColor, (1.0 - ambient) * strength);
    // The clamp matters when the strength exceeds 1, or when the light vector is longer than 1 and
    // the quotient passes 1.
    CompositeWithOpacity(target, shadowColor, Clamp01T(strength * (1.0 - b / std::sqrt(q + 1.0))));
    const double r = 2.0 * b / (q + 1.0) - light.lightVector.z;
    // Comes after both shadows, so the highlight lies on top and is not darkened by them.
    if (r > 0.0) {
        const double s = std::pow(r, light.specularExponent);
        CompositeWithOpacity(target, highlightColor, Clamp01T(light.brightnessFactor * strength * s));
    }
}

void AddSpecularHighlight(Pixel<double>& target, Pixel<double>& highlightColor, const Vector2<double>& gradient,
                          double q, const LightSource<double>& light)
{
    // The target stays untouched where SpecularPower finds no highlight.
    SpecularHighlight(target, highlightColor, gradient, q, light);
}

void AccumulateLitHalfPlane(Pixel<float>& target, Pixel<float>& highlightColor, const Vector2<float>& gradient,
                            float q, const LightSource<float>& light)
{
    SpecularHighlight(target, highlightColor, gradient, q, light);
}

template <typename T>
void AddSharpHighlight(Pixel<T>& target, Pixel<T>& highlightColor, const Vector2<T>& gradient, T q,
                       const LightSource<T>& light, T sharpness, T strength)
{
    T s;
    if (!SpecularPower(gradient, q, light, s))
        return;
    // Half the width of the ramp around the centre 0.72. Sharpness 0 ramps from 0.54 to 0.90,
    // sharpness 0.5 from 0.63 to 0.81, and sharpness 1 leaves a hard step.
    const T w = (T(1) - sharpness) * SharpConstants<T>::kWidth;
    const T centre = SharpConstants<T>::kCentre;
    T t;
    if (s < centre - w) {
        t = T(0);
    } else if (s > centre + w) {
        t = T(1);
    } else if (w == T(0)) {
        // A hard edge met exactly: halfway, as the smooth step is at its middle.
        t = T(0.5);
    } else {
        // The branch before has taken w = 0, so this division is defined. With w = 0.09, s = 0.675
        // gives u = 0.25 and t = 0.0625 * 2.5, about 0.156.
        const T u = (s - centre + w) / (T(2) * w);
        t = u * u * (T(3) - T(2) * u);
    }
    CompositeWithOpacity(target, highlightColor, light.brightnessFactor * strength * t);
}

template void AddSharpHighlight<float>(Pixel<float>&, Pixel<float>&, const Vector2<float>&, float,
                                       const LightSource<float>&, float, float);
template void AddSharpHighlight<double>(Pixel<double>&, Pixel<double>&, const Vector2<double>&, double,
                                        const LightSource<double>&, double, double);

void LightPlaneShade(Pixel<unsigned char>& target, const Vector2<double>& gradient, const LightSource<double>& light)
{
    const LightVector<double>& L = light.lightVector;
    // Already includes the 1 that the other functions add to q.
    const double qPrime = gradient.x * gradient.x + 1.0 + gradient.y * gradient.y;
    const double b = LitTerm(gradient, L);
    const int32_t first = target.ColorOffset();
    const int32_t n = target.format.colorChannels;
    if (!(b > 0.0)) {
        target.SetColorSamples(0);
        return;
    }
    const double f = b / std::sqrt(qPrime);
    for (int32_t i = 0; i < n; ++i) {
        unsigned char& c = target.data[first + i];
        // Adding 0.5 before the cast rounds to the nearest byte: 201 * 0.5 becomes 101.
        c = static_cast<unsigned char>(ClampDouble(c * f + 0.5, 0.0, 255.0));
    }
    const double r = 2.0 * b / qPrime - L.z;
    if (!(r > 0.0))
        return;
    const double s = std::pow(r, light.specularExponent);
    const int32_t highlightSamples = light.highlightColor.format.samplesPerPixel;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = first + i;
        // The highlight colour is read at the target's own sample index, so both must order their
        // samples alike; an index it does not have adds nothing.
        const double h = (j < highlightSamples && j < Pixel<double>::kMaxSamples) ? light.highlightColor.data[j] : 0.0;
        // The highlight is added to the diffuse byte, not composited: a product of 0.5 truncates
        // to 127, and a diffuse 100 becomes 227. The sum saturates at 255.
        const int32_t k = static_cast<int32_t>(ClampDouble(s * light.brightnessFactor * h, 0.0, 1.0) * 255.0);
        unsigned char& c = target.data[j];
        c = static_cast<unsigned char>(ClampDouble(c + k + 0.5, 0.0, 255.0));
    }
}

void RefractionOffset(Vector2<float>& result, float a, float depth, const Vector2<float>& v, float c)
{
    Offset(result, a, depth, v, c);
}

// The same formula as RefractionOffset in double precision; the result depends on these arguments
// alone, not on a light.
void ScaleByLightFalloff(Vector2<double>& result, double a, double depth, const Vector2<double>& v, double c)
{
    Offset(result, a, depth, v, c);
}

} // namespace didora
