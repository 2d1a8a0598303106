#pragma once
// One pixel: either a value of its own (inline storage for up to six samples)
// or a view onto a pixel inside an image (`data` points into the image; the
// walkers move it from pixel to pixel).
//
// Sample positions: with alpha first (hasAlpha and alphaLast == 0) the alpha
// sample is sample 0 and the colour samples follow; otherwise the colour
// samples come first and alpha (if any) is sample `colorChannels`. Every format
// the program makes keeps alpha last.
//
// A pixel never frees anything; a view must not outlive its image. A value
// pixel holds at most kMaxSamples samples (the widest format, CMYK with alpha,
// has five).

#include "image/core/CompositeOverTable.h"
#include "image/core/Numeric.h"
#include "image/core/PixelFormat.h"
#include "image/core/SampleTraits.h"

#include <cstdint>
#include <cstring>

namespace didora {

template <typename T>
class Pixel {
public:
    static constexpr int32_t kMaxSamples = 6;

    /// RGB without alpha, every sample 0.
    Pixel() : storage(), data(storage) {}
    /// A value pixel of this format (samplesPerPixel recomputed), samples 0.
    explicit Pixel(const PixelFormat& pixelFormat) : format(pixelFormat), storage(), data(storage)
    {
        format.UpdateSamplesPerPixel();
    }
    /// A value pixel holding a copy of the other pixel's format and samples
    /// (also when the other is a view).
    Pixel(const Pixel& other) : format(other.format), storage(), data(storage)
    {
        std::memmove(storage, other.data, sizeof(T) * ClampToStorage(other.format.samplesPerPixel));
    }

    /// Copies the other pixel's whole format, then its samplesPerPixel samples
    /// into this pixel's `data` (the pointer itself stays: assigning to a view
    /// writes into the image).
    Pixel& operator=(const Pixel& other)
    {
        if (this == &other)
            return *this;
        format = other.format;
        int32_t n = format.samplesPerPixel;
        if (data == storage)
            n = ClampToStorage(n);
        if (n >= 1)
            std::memmove(data, other.data, sizeof(T) * static_cast<size_t>(n));
        return *this;
    }

    /// Index of the first colour sample (1 with alpha first, else 0).
    int32_t ColorOffset() const { return format.FirstColorIndex(); }
    T* ColorSamples() const { return data + ColorOffset(); }
    /// Address of the alpha sample: data + colorChannels when alphaLast, else
    /// data. Meaningful only when the format has alpha.
    T* AlphaSample() const { return data + (format.alphaLast ? format.colorChannels : 0); }

    /// Copies the colour samples, each from the other pixel's colour position
    /// to this pixel's, then the alpha sample when both pixels have alpha. This
    /// pixel's alpha stays when the other has none.
    void Assign(const Pixel& other)
    {
        const int32_t n = MinCount(format.colorChannels, other.format.colorChannels);
        T* dst = ColorSamples();
        const T* src = other.ColorSamples();
        for (int32_t i = 0; i < n; ++i)
            dst[i] = src[i];
        if (format.hasAlpha && other.format.hasAlpha)
            *AlphaSample() = *other.AlphaSample();
    }

    /// Copies the colour samples only; the alpha sample keeps its value.
    void SetColor(const Pixel& other)
    {
        const int32_t n = MinCount(format.colorChannels, other.format.colorChannels);
        T* dst = ColorSamples();
        const T* src = other.ColorSamples();
        for (int32_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }

    /// Sets every colour sample to `value`; alpha untouched.
    Pixel& SetColorSamples(T value)
    {
        T* dst = ColorSamples();
        for (int32_t i = 0; i < format.colorChannels; ++i)
            dst[i] = value;
        return *this;
    }

    /// Sample conversions to and from double pixels, sample for sample over
    /// this pixel's samplesPerPixel (the destination must hold as many):
    /// 8-bit s -> s / 255.0 and 16-bit s -> s * 2^-15 (ToDoublePixel, members of
    /// Pixel<unsigned char> and Pixel<unsigned short>); double x -> 0 when x < 0
    /// or NaN, else min(1, x), times 255 or 32768, truncated (ToPixel8 and
    /// ToPixel16, members of Pixel<double>). Integer -> double -> integer gives
    /// back every value of the range. Defined with the engines
    /// (engines/PixelConversions.cpp).
    void ToDoublePixel(Pixel<double>& destination) const;
    void ToPixel8(Pixel<unsigned char>& destination) const;
    void ToPixel16(Pixel<unsigned short>& destination) const;

    /// Sets all samplesPerPixel samples, alpha included.
    void Fill(T value)
    {
        for (int32_t i = 0; i < format.samplesPerPixel; ++i)
            data[i] = value;
    }

    /// Alpha to the channel maximum (255, 32768, 1.0) when the pixel has alpha.
    void SetOpaque()
    {
        if (format.hasAlpha)
            *AlphaSample() = static_cast<T>(SampleTraits<T>::kMax);
    }

    /// For each colour sample s and the other's sample o at the same position:
    /// s = s*o + (s - s*o) * amount. The product s*o is formed in T; the
    /// difference times `amount` in double, converted back to T. Alpha untouched.
    void MultiplyBlend(const Pixel& other, double amount)
    {
        T* dst = ColorSamples();
        const T* src = other.ColorSamples();
        for (int32_t i = 0; i < format.colorChannels; ++i) {
            const T s = dst[i];
            const T so = s * src[i];
            dst[i] = so + static_cast<T>(static_cast<double>(s - so) * amount);
        }
    }

    /// Divides all samplesPerPixel samples by n.
    Pixel& operator/=(int32_t n)
    {
        for (int32_t i = 0; i < format.samplesPerPixel; ++i)
            data[i] /= n;
        return *this;
    }

    /// Darkens toward the colour model's black by a factor in [0, 1] (outside
    /// values are clamped, NaN counts as 0): with d = floor(max * f + 0.5),
    /// Gray, RGB and other models scale each colour sample to d * s / max; Lab
    /// scales lightness only; CMYK moves each sample toward the CMYK black
    /// (RGB black converted once per process through the colour-conversion
    /// hook): k + (s - k) * d / max. Integer division truncating toward zero;
    /// alpha untouched. 8-bit and 16-bit pixels.
    void ScaleBrightness(double factor);

    /// This pixel becomes top over bottom (straight alpha); it may be the top
    /// or the bottom pixel itself. The colour samples processed are this
    /// pixel's colorChannels; a top without alpha counts as opaque.
    ///
    /// 8-bit and 16-bit: with alpha on the bottom, c = bA * (max - tA) / max
    /// (8-bit: from CompositeOverTable), A = c + tA; colour = (c * bottom + tA *
    /// top) / A and alpha A, or only alpha 0 when A is 0. Without alpha on the
    /// bottom: colour = bottom + (top - bottom) * tA / max, no alpha written.
    /// Integer division truncating toward zero.
    ///
    /// Float and double (alpha 0..1): with alpha on the back, k = (1 - aF) aB,
    /// A = aF + k; colour = (back k + front aF) / A when A > 0; alpha A.
    /// Without alpha on the back: colour = back + (front - back) aF.
    void CompositeOver(const Pixel& front, const Pixel& back)
    {
        const int32_t n = format.colorChannels;
        T* dst = ColorSamples();
        const T* f = front.ColorSamples();
        const T* b = back.ColorSamples();
        T* dstAlpha = format.hasAlpha ? AlphaSample() : nullptr;
        if constexpr (SampleTraits<T>::kIsInteger) {
            const int32_t topAlpha = front.format.hasAlpha ? *front.AlphaSample() : SampleTraits<T>::kMax;
            if (back.format.hasAlpha) {
                const CompositeOverTable* table = sizeof(T) == 1 ? &CompositeOverTable::Get() : nullptr;
                detail::CompositeOverWithAlpha(f, topAlpha, b, *back.AlphaSample(), dst, dstAlpha, n, table);
            } else {
                detail::CompositeOverOpaque(f, topAlpha, b, dst, n);
            }
        } else {
            const T aF = front.format.hasAlpha ? *front.AlphaSample() : static_cast<T>(1);
            if (back.format.hasAlpha) {
                const T aB = *back.AlphaSample();
                const T k = (static_cast<T>(1) - aF) * aB;
                const T a = aF + k;
                if (a > 0) {
                    for (int32_t i = 0; i < n; ++i)
                        dst[i] = (b[i] * k + f[i] * aF) / a;
                }
                if (dstAlpha)
                    *dstAlpha = a;
            } else {
                for (int32_t i = 0; i < n; ++i)
                    dst[i] = b[i] + (f[i] - b[i]) * aF;
            }
        }
    }

    /// Converts this pixel's colour into `target`'s colour model through the
    /// colour-conversion hook: each colour sample is rounded to an integer
    /// component (floor(v + 0.5), saturated to 16 bits), the target's colour
    /// samples receive the converted components unscaled. Double pixels.
    void ConvertTo(Pixel& target) const;

    PixelFormat format;
    T storage[kMaxSamples];  ///< the pixel's own samples when it is not a view
    T* data;                 ///< the samples in use: `storage` or a pixel of an image

private:
    static int32_t ClampToStorage(int32_t n) { return n < 0 ? 0 : (n > kMaxSamples ? kMaxSamples : n); }
    static int32_t MinCount(int32_t a, int32_t b) { return a < b ? a : b; }
};

template <>
void Pixel<unsigned char>::ToDoublePixel(Pixel<double>& destination) const;
template <>
void Pixel<unsigned short>::ToDoublePixel(Pixel<double>& destination) const;
template <>
void Pixel<double>::ToPixel8(Pixel<unsigned char>& destination) const;
template <>
void Pixel<double>::ToPixel16(Pixel<unsigned short>& destination) const;

/// The pixel between a and b at t (clamped to [0, 1]; NaN counts as 1), into
/// `result`, which may be a or b. With alpha in `result`: alpha = aA +
/// trunc((aB - aA) t); when that is 0 only the alpha (0) is written, otherwise
/// each colour sample = a + trunc((b - a) w) with w = t * aB / alpha clamped to
/// [0, 1]. Without alpha: each colour sample = a + trunc((b - a) t). A source
/// without alpha counts as opaque. 8-bit and 16-bit pixels.
template <typename T>
void LerpPixels(double t, const Pixel<T>& a, const Pixel<T>& b, Pixel<T>& result)
{
    t = Clamp01(t);
    const int32_t n = result.format.colorChannels;
    const T* ca = a.ColorSamples();
    const T* cb = b.ColorSamples();
    T* cr = result.ColorSamples();
    if (!result.format.hasAlpha) {
        for (int32_t i = 0; i < n; ++i)
            cr[i] = static_cast<T>(ca[i] + static_cast<int32_t>((static_cast<double>(cb[i]) - ca[i]) * t));
        return;
    }
    const int32_t kMax = SampleTraits<T>::kMax;
    const int32_t alphaA = a.format.hasAlpha ? *a.AlphaSample() : kMax;
    const int32_t alphaB = b.format.hasAlpha ? *b.AlphaSample() : kMax;
    const T alpha = static_cast<T>(alphaA + static_cast<int32_t>(static_cast<double>(alphaB - alphaA) * t));
    if (alpha == 0) {
        *result.AlphaSample() = 0;
        return;
    }
    const double w = Clamp01(t * alphaB / alpha);
    for (int32_t i = 0; i < n; ++i)
        cr[i] = static_cast<T>(ca[i] + static_cast<int32_t>((static_cast<double>(cb[i]) - ca[i]) * w));
    *result.AlphaSample() = alpha;
}

} // namespace didora
