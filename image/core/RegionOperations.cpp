/*
 * Fills, copies, converts, composites and rescales image samples over a rectangle. The Image
 * members and free functions check the rectangle and the alpha layout, then either hand the work
 * to helpers in the unnamed namespace or run their own row loop. Row loops take a row's start
 * address and step by each image's own pixelStep, so images with different layouts can be combined
 * at the same coordinates. Some entry points clip the rectangle to the images and others use it as
 * given, so callers must know which kind they call. The explicit instantiations at the end decide
 * which sample types can be linked.
 */
#include "image/core/RegionOperations.h"

#include "image/core/CompositeOverTable.h"

#include <algorithm>
#include <cstring>

namespace didora {

namespace {

int32_t MinInt(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

/// Rows of the rectangle as (y, pointer to pixel (left, y)) for each image;
/// the per-pixel loops step pointers by each image's own pixelStep.
template <typename T, typename F>
void ForEachPixel(const Rect& r, const Image<T>& image, F&& f)
{
    // The image comes in as const, yet PixelAddress yields a writable pointer here, so f may
    // change the pixels. The rectangle is not clipped and must lie inside the image.
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        T* p = image.PixelAddress(r.left, y);
        for (int32_t i = 0; i < width; ++i, p += image.pixelStep)
            f(p);
    }
}

// Writes as many colour samples as both the image and the pixel have; further colour samples of
// the image keep their values. Alpha is written only when kWithAlpha is set and both formats carry
// it, which is how FillRectColor leaves alpha alone while FillRectWithPixel replaces it.
template <typename T, bool kWithAlpha>
void FillPixels(Image<T>& image, const Pixel<T>& pixel, const Rect& r)
{
    if (r.IsEmpty())
        return;
    const int32_t n = MinInt(image.format.colorChannels, pixel.format.colorChannels);
    const int32_t colorAt = image.format.FirstColorIndex();
    const bool alpha = kWithAlpha && image.format.hasAlpha && pixel.format.hasAlpha;
    const int32_t alphaAt = image.format.AlphaIndex();
    // AlphaSample is dereferenced only when alpha will be written; otherwise the value is a zero
    // that nothing reads.
    const T alphaValue = alpha ? *pixel.AlphaSample() : T();
    T color[Pixel<T>::kMaxSamples];
    for (int32_t c = 0; c < n; ++c)
        color[c] = pixel.ColorSamples()[c];
    ForEachPixel(r, image, [&](T* p) {
        for (int32_t c = 0; c < n; ++c)
            p[colorAt + c] = color[c];
        if (alpha)
            p[alphaAt] = alphaValue;
    });
}

/// The copy rule of CopyRectFrom over a rectangle already clipped to both.
template <typename T>
void CopyRegion(Image<T>& dst, const Image<T>& src, const Rect& r)
{
    if (r.IsEmpty())
        return;
    const PixelFormat& df = dst.format;
    const PixelFormat& sf = src.format;
    const int32_t width = r.Width();
    if (df == sf) {
        // Formats that compare equal are still checked for alpha position, because a block copy
        // would put alpha into a colour slot when one image stores it last and the other does not.
        if (df.hasAlpha && sf.hasAlpha && (df.alphaLast != 0) != (sf.alphaLast != 0)) {
            const int32_t n = df.colorChannels;
            const int32_t dc = df.FirstColorIndex(), sc = sf.FirstColorIndex();
            const int32_t da = df.AlphaIndex(), sa = sf.AlphaIndex();
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const T* s = src.PixelAddress(r.left, y);
                T* d = dst.PixelAddress(r.left, y);
                for (int32_t x = 0; x < width; ++x, s += src.pixelStep, d += dst.pixelStep) {
                    // The whole pixel is read before anything is written. If both images shared
                    // memory, writing colours at their new positions first could overwrite samples
                    // not yet read.
                    const T alpha = s[sa];
                    T color[Pixel<T>::kMaxSamples];
                    for (int32_t c = 0; c < n && c < Pixel<T>::kMaxSamples; ++c)
                        color[c] = s[sc + c];
                    for (int32_t c = 0; c < n && c < Pixel<T>::kMaxSamples; ++c)
                        d[dc + c] = color[c];
                    d[da] = alpha;
                }
            }
            return;
        }
        const int32_t spp = df.samplesPerPixel;
        // With no gap between pixels in either image, a row is one block: 100 pixels of 4 two-byte
        // samples move as 800 bytes. memmove keeps this valid when the two rows overlap, as when
        // an image is copied onto itself.
        if (dst.pixelStep == spp && src.pixelStep == spp) {
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(spp) * sizeof(T);
            for (int32_t y = r.top; y < r.bottom; ++y)
                std::memmove(dst.PixelAddress(r.left, y), src.PixelAddress(r.left, y), bytes);
            return;
        }
        // At least one image has a step that differs from its sample count, so pixels move one at
        // a time and any samples between the destination's pixels stay as they were.
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const T* s = src.PixelAddress(r.left, y);
            T* d = dst.PixelAddress(r.left, y);
            for (int32_t x = 0; x < width; ++x, s += src.pixelStep, d += dst.pixelStep)
                std::memmove(d, s, static_cast<size_t>(spp) * sizeof(T));
        }
        return;
    }
    // Different formats: colour samples only; the destination's alpha stays
    // and the source's is dropped. Never more samples than either pixel has.
    const int32_t n = MinInt(df.colorChannels, sf.colorChannels);
    // Each pointer starts at its own image's first colour sample, so layouts with alpha in
    // different places still line up. With 1 and 3 colour channels n is 1: only the first colour
    // sample is copied, and it is not spread over the others.
    const int32_t dc = df.FirstColorIndex(), sc = sf.FirstColorIndex();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* s = src.PixelAddress(r.left, y) + sc;
        T* d = dst.PixelAddress(r.left, y) + dc;
        for (int32_t x = 0; x < width; ++x, s += src.pixelStep, d += dst.pixelStep)
            for (int32_t c = 0; c < n; ++c)
                d[c] = s[c];
    }
}

// Samples are paired by position, alpha included, with no reordering between the two formats;
// extra samples of the wider format are ignored.
void ConvertRegionTo8Bit(const Image<unsigned short>& src, Image<unsigned char>& dst, const Rect& r)
{
    if (r.IsEmpty())
        return;
    const int32_t spp = MinInt(src.format.samplesPerPixel, dst.format.samplesPerPixel);
    const int32_t width = r.Width();
    // Rounds v * 255 / 32768 to nearest by adding half the divisor before the shift: 32768 gives
    // 255, 16384 gives 128 (127.5 rounded up). Input has to stay on the 0 to 32768 scale, because
    // a result above 255 would wrap in the cast.
    auto convert = [](unsigned short v) {
        return static_cast<unsigned char>((static_cast<uint32_t>(v) * 255u + 16384u) >> 15);
    };
    // spp is the smaller sample count, so a packed 4-sample source with a 3-sample destination
    // gives spp 3 against a source step of 4 and takes the per-pixel loop below.
    if (src.pixelStep == spp && dst.pixelStep == spp) {
        const int64_t n = static_cast<int64_t>(width) * spp;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const unsigned short* s = src.PixelAddress(r.left, y);
            unsigned char* d = dst.PixelAddress(r.left, y);
            for (int64_t i = 0; i < n; ++i)
                d[i] = convert(s[i]);
        }
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const unsigned short* s = src.PixelAddress(r.left, y);
        unsigned char* d = dst.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, s += src.pixelStep, d += dst.pixelStep)
            for (int32_t c = 0; c < spp; ++c)
                d[c] = convert(s[c]);
    }
}

// The template flags settle the alpha cases at compile time and must match the formats. The alpha
// indexes are computed regardless, but are used only where a flag says the sample exists.
template <typename T, bool kTopAlpha, bool kBottomAlpha, bool kDestAlpha>
void CompositeRows(const Rect& r, const Image<T>& top, const Image<T>& bottom, Image<T>& dst)
{
    const int32_t n = MinInt(dst.format.colorChannels, MinInt(top.format.colorChannels, bottom.format.colorChannels));
    const int32_t tc = top.format.FirstColorIndex(), ta = top.format.AlphaIndex();
    const int32_t bc = bottom.format.FirstColorIndex(), ba = bottom.format.AlphaIndex();
    const int32_t dc = dst.format.FirstColorIndex(), da = dst.format.AlphaIndex();
    // The table is fetched once per call, and only for 8-bit samples over a bottom with alpha; a
    // 16-bit composite passes null instead.
    const CompositeOverTable* table = (sizeof(T) == 1 && kBottomAlpha) ? &CompositeOverTable::Get() : nullptr;
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* t = top.PixelAddress(r.left, y);
        const T* b = bottom.PixelAddress(r.left, y);
        T* d = dst.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, t += top.pixelStep, b += bottom.pixelStep, d += dst.pixelStep) {
            // A top without alpha counts as fully opaque. For a bottom without alpha, the opaque
            // helper below receives colour pointers only and is not given the destination's alpha.
            const int32_t topAlpha = kTopAlpha ? t[ta] : SampleTraits<T>::kMax;
            if (kBottomAlpha)
                detail::CompositeOverWithAlpha(t + tc, topAlpha, b + bc, b[ba], d + dc, kDestAlpha ? d + da : nullptr,
                                               n, table);
            else
                detail::CompositeOverOpaque(t + tc, topAlpha, b + bc, d + dc, n);
        }
    }
}

template <typename T, bool kTopAlpha, bool kBottomAlpha>
void CompositeChooseDest(const Rect& r, const Image<T>& top, const Image<T>& bottom, Image<T>& dst)
{
    if (dst.format.hasAlpha)
        CompositeRows<T, kTopAlpha, kBottomAlpha, true>(r, top, bottom, dst);
    else
        CompositeRows<T, kTopAlpha, kBottomAlpha, false>(r, top, bottom, dst);
}

// Middle step of a three-step choice: CompositeOver tests the top's alpha, this tests the bottom's
// and CompositeChooseDest the destination's. Each run-time test becomes a template argument,
// giving eight versions of CompositeRows per sample type.
template <typename T, bool kTopAlpha>
void CompositeChooseBottom(const Rect& r, const Image<T>& top, const Image<T>& bottom, Image<T>& dst)
{
    if (bottom.format.hasAlpha)
        CompositeChooseDest<T, kTopAlpha, true>(r, top, bottom, dst);
    else
        CompositeChooseDest<T, kTopAlpha, false>(r, top, bottom, dst);
}

/// a * b / max: an exact division by 255, or a right shift by 15 for 16-bit
/// (the product is never negative).
template <typename T>
inline T ScaleByMax(uint32_t a, uint32_t b)
{
    // Both forms drop the fraction: in 8 bits 200 * 128 / 255 gives 100, in 16 bits 16384 * 16384
    // >> 15 gives 8192. Full scale leaves the other factor unchanged, for example 32768 * 32768 >>
    // 15 is 32768.
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(a * b / 255u);
    else
        return static_cast<T>((static_cast<uint64_t>(a) * b) >> 15);
}

} // namespace

// ---- Image<T> members ------------------------------------------------------

template <typename T>
void Image<T>::FillRect(T value, const Rect& r)
{
    if (r.IsEmpty())
        return;
    // Every sample of a pixel gets the value, alpha included. Only the empty case is screened
    // above, so the rectangle must already lie inside the image.
    const int32_t spp = format.samplesPerPixel;
    if (pixelStep == spp) {
        // One row sample by sample, then block copies into the other rows.
        const size_t n = static_cast<size_t>(r.Width()) * static_cast<size_t>(spp);
        // This row becomes the source for the others. The loop starts at top + 1, so memcpy never
        // gets the same row as source and target, and a one-row rectangle needs no copy.
        T* first = PixelAddress(r.left, r.top);
        std::fill(first, first + n, value);
        for (int32_t y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(PixelAddress(r.left, y), first, n * sizeof(T));
        return;
    }
    ForEachPixel(r, *this, [&](T* p) {
        for (int32_t c = 0; c < spp; ++c)
            p[c] = value;
    });
}

template <typename T>
void Image<T>::Fill(T value)
{
    FillRect(value, Bounds());
}

template <typename T>
void Image<T>::FillRectWithPixel(const Pixel<T>& pixel, const Rect& r)
{
    FillPixels<T, true>(*this, pixel, r);
}

template <typename T>
void Image<T>::FillWithPixel(const Pixel<T>& pixel)
{
    FillPixels<T, true>(*this, pixel, Bounds());
}

template <typename T>
void Image<T>::FillRectColor(const Pixel<T>& pixel, const Rect& r)
{
    FillPixels<T, false>(*this, pixel, r);
}

template <typename T>
void Image<T>::CopyRectFrom(const Image& source, const Rect& rect)
{
    // Source and destination use the same coordinates, so the pixel at (5, 7) lands at (5, 7). A
    // rectangle that misses either image becomes all zero, and CopyRegion then returns at once.
    Rect r = rect;
    r.Intersect(Bounds());
    r.Intersect(source.Bounds());
    CopyRegion(*this, source, r);
}

template <typename T>
void Image<T>::CopyOverlapFrom(const Image& source)
{
    CopyRegion(*this, source, Rect::Intersection(Bounds(), source.Bounds()));
}

template <typename T>
void Image<T>::ConvertTo8Bit(Image<unsigned char>& destination) const
{
    ConvertRegionTo8Bit(*this, destination, Rect::Intersection(Bounds(), destination.Bounds()));
}

template <typename T>
void Image<T>::ConvertRectTo8Bit(Image<unsigned char>& destination, const Rect& rect) const
{
    // The rectangle goes through unclipped and must lie within both images; ConvertTo8Bit is the
    // form that limits itself to their overlap.
    ConvertRegionTo8Bit(*this, destination, rect);
}

template <typename T>
void Image<T>::CopyAlphaTo(Image& destination) const
{
    if (!format.hasAlpha || !destination.format.hasAlpha)
        return;
    const Rect r = Rect::Intersection(Bounds(), destination.Bounds());
    if (r.IsEmpty())
        return;
    const int32_t sa = format.AlphaIndex(), da = destination.format.AlphaIndex();
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* s = PixelAddress(r.left, y);
        T* d = destination.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, s += pixelStep, d += destination.pixelStep)
            d[da] = s[sa];
    }
}

// Scales each colour by alpha / max, rounded to nearest: colour 200 at alpha 127 in 8 bits gives
// (25400 + 127) / 255 = 100. The alphaStraight flag is set but not tested, so a second call scales
// the colours again. Alpha 0 turns colours into 0, which Unpremultiply cannot undo.
template <typename T>
void Image<T>::Premultiply()
{
    if (!format.hasAlpha)
        return;
    constexpr uint32_t kMax = SampleTraits<T>::kMax;
    const int32_t n = format.colorChannels, colorAt = format.FirstColorIndex(), alphaAt = format.AlphaIndex();
    ForEachPixel(Bounds(), *this, [&](T* p) {
        const uint32_t a = p[alphaAt];
        for (int32_t c = 0; c < n; ++c)
            p[colorAt + c] = static_cast<T>((static_cast<uint64_t>(p[colorAt + c]) * a + kMax / 2) / kMax);
    });
    format.alphaStraight = 0;
}

// Divides each colour by alpha / max, rounded to nearest. Colour 100 at alpha 127 in 8 bits gives
// (25500 + 63) / 127 = 201, so the 200 that Premultiply turned into 100 does not come back
// exactly.
template <typename T>
void Image<T>::Unpremultiply()
{
    if (!format.hasAlpha)
        return;
    constexpr uint64_t kMax = SampleTraits<T>::kMax;
    const int32_t n = format.colorChannels, colorAt = format.FirstColorIndex(), alphaAt = format.AlphaIndex();
    ForEachPixel(Bounds(), *this, [&](T* p) {
        const uint64_t a = p[alphaAt];
        // Avoids dividing by zero. The return leaves only the lambda, so this pixel keeps its
        // stored colours and the walk goes on.
        if (a == 0)
            return;
        if (a == kMax) {
            // (v max + max / 2) / max is v: no division needed.
            for (int32_t c = 0; c < n; ++c)
                p[colorAt + c] = static_cast<T>(std::min<uint64_t>(p[colorAt + c], kMax));
            return;
        }
        for (int32_t c = 0; c < n; ++c) {
            // A colour larger than its alpha overshoots: 200 at alpha 100 gives 510, which is held
            // at 255. The limit has to come before the cast, which would otherwise wrap.
            const uint64_t v = (static_cast<uint64_t>(p[colorAt + c]) * kMax + a / 2) / a;
            p[colorAt + c] = static_cast<T>(v < kMax ? v : kMax);
        }
    });
    format.alphaStraight = 1;
}

template <typename T>
void SingleChannelImage<T>::CopyToAlpha(Image<T>& destination) const
{
    if (!destination.format.hasAlpha)
        return;
    // Alpha is replaced only where the two bounds overlap; outside that area, and in the colour
    // samples, the destination keeps its values.
    const Rect r = Rect::Intersection(this->Bounds(), destination.Bounds());
    if (r.IsEmpty())
        return;
    const int32_t da = destination.format.AlphaIndex();
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* s = this->PixelAddress(r.left, y);
        T* d = destination.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, s += this->pixelStep, d += destination.pixelStep)
            d[da] = *s;
    }
}

template <typename T>
void SingleChannelImage<T>::CopyFromAndFill(const SingleChannelImage& source, T fill)
{
    const Rect& me = this->Bounds();
    const Rect in = Rect::Intersection(me, source.Bounds());
    if (in.IsEmpty()) {
        this->FillRect(fill, me);
        return;
    }
    // Each row moves as one block of width samples, which relies on a single-channel image storing
    // neighbouring pixels side by side.
    const size_t bytes = static_cast<size_t>(in.Width()) * sizeof(T);
    for (int32_t y = in.top; y < in.bottom; ++y)
        std::memmove(this->PixelAddress(in.left, y), source.PixelAddress(in.left, y), bytes);
    // The rest as four disjoint rectangles around the overlap.
    this->FillRect(fill, Rect(me.left, me.top, in.right, in.top));
    // The strips turn around the overlap like a pinwheel, each taking one corner. For bounds (0,
    // 0, 10, 10) and overlap (2, 3, 7, 8) they hold 21, 24, 16 and 14 pixels, which with the 25
    // copied make 100. Where the overlap touches a side, a strip can be empty and FillRect skips
    // it.
    this->FillRect(fill, Rect(in.right, me.top, me.right, in.bottom));
    this->FillRect(fill, Rect(in.left, in.bottom, me.right, me.bottom));
    this->FillRect(fill, Rect(me.left, in.top, in.left, me.bottom));
}

// ---- Free operations -------------------------------------------------------

template <typename T>
void CompositeOver(const Rect& rect, const Image<T>& top, const Image<T>& bottom, Image<T>& destination)
{
    // The rectangle must lie inside all three images, since none of the steps below clips it.
    if (rect.IsEmpty())
        return;
    if (top.format.hasAlpha)
        CompositeChooseBottom<T, true>(rect, top, bottom, destination);
    else
        CompositeChooseBottom<T, false>(rect, top, bottom, destination);
}

template <typename T>
void MaskedMerge(const Rect& rect, const Image<T>& source, const SingleChannelImage<T>& mask, Image<T>& destination)
{
    // Only the mask limits the rectangle. Destination pixels outside the mask stay unchanged,
    // while source and destination must themselves cover what remains.
    const Rect r = Rect::Intersection(rect, mask.Bounds());
    if (r.IsEmpty())
        return;
    using Acc = typename SampleTraits<T>::Accum;
    constexpr Acc kMax = SampleTraits<T>::kMax;
    const int32_t spp = MinInt(destination.format.samplesPerPixel, source.format.samplesPerPixel);
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* s = source.PixelAddress(r.left, y);
        const T* m = mask.PixelAddress(r.left, y);
        T* d = destination.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, s += source.pixelStep, m += mask.pixelStep, d += destination.pixelStep) {
            const Acc w = *m;
            for (int32_t c = 0; c < spp; ++c) {
                // The mask weights the destination: 0 takes the source and full scale keeps the
                // destination. In 8 bits, source 100, destination 200 and mask 51 give 100 + 100 *
                // 51 / 255 = 120. The difference is negative when the destination is darker, so
                // Accum has to hold negative values. Alpha is merged like any other sample.
                const Acc sv = s[c];
                d[c] = static_cast<T>(sv + (static_cast<Acc>(d[c]) - sv) * w / kMax);
            }
        }
    }
}

// The destination's alpha is both a factor and the result, so repeated calls compound. Colours are
// not rescaled to match, and the rectangle is not clipped.
template <typename T>
void MultiplyAlphaByAlpha(const Rect& rect, const Image<T>& source, Image<T>& destination)
{
    if (rect.IsEmpty() || !source.format.hasAlpha || !destination.format.hasAlpha)
        return;
    const int32_t sa = source.format.AlphaIndex(), da = destination.format.AlphaIndex();
    const int32_t width = rect.Width();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const T* s = source.PixelAddress(rect.left, y);
        T* d = destination.PixelAddress(rect.left, y);
        for (int32_t x = 0; x < width; ++x, s += source.pixelStep, d += destination.pixelStep)
            d[da] = ScaleByMax<T>(d[da], s[sa]);
    }
}

// Stores source alpha times mask in the destination's alpha. Unlike in MultiplyAlphaByAlpha, the
// old destination alpha plays no part, so repeating the call with separate images gives the same
// result.
template <typename T>
void MultiplyAlphaByMask(const Rect& rect, const Image<T>& source, const SingleChannelImage<T>& mask,
                         Image<T>& destination)
{
    if (rect.IsEmpty() || !source.format.hasAlpha || !destination.format.hasAlpha)
        return;
    const int32_t sa = source.format.AlphaIndex(), da = destination.format.AlphaIndex();
    const Rect& mb = mask.Bounds();
    const int32_t width = rect.Width();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const T* s = source.PixelAddress(rect.left, y);
        T* d = destination.PixelAddress(rect.left, y);
        // The rectangle may reach beyond the mask: pixels there use outsideValue, and the mask's
        // memory is addressed only inside its bounds. Source and destination have no such fallback
        // and must cover the whole rectangle.
        const bool rowInMask = y >= mb.top && y < mb.bottom;
        for (int32_t x = rect.left; x < rect.left + width; ++x, s += source.pixelStep, d += destination.pixelStep) {
            const T m = (rowInMask && x >= mb.left && x < mb.right) ? *mask.PixelAddress(x, y) : mask.outsideValue;
            d[da] = ScaleByMax<T>(s[sa], m);
        }
    }
}

// Copies by sample position, alpha included, even between different formats. CopyRectFrom instead
// matches colour to colour there and leaves the destination's alpha alone, so the two are not
// interchangeable.
template <typename T>
void CopySamples(const Image<T>& source, Image<T>& destination, const Rect& rect)
{
    Rect r = rect;
    r.Intersect(source.Bounds());
    r.Intersect(destination.Bounds());
    const int32_t n = MinInt(source.format.samplesPerPixel, destination.format.samplesPerPixel);
    if (r.IsEmpty() || n <= 0)
        return;
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const T* s = source.PixelAddress(r.left, y);
        T* d = destination.PixelAddress(r.left, y);
        for (int32_t x = 0; x < width; ++x, s += source.pixelStep, d += destination.pixelStep)
            for (int32_t c = 0; c < n; ++c)
                d[c] = s[c];
    }
}

// ---- Instantiations --------------------------------------------------------

#define DIDORA_FILL_MEMBERS(T)                                                                                  \
    template void Image<T>::FillRect(T, const Rect&);                                                          \
    template void Image<T>::Fill(T);

// The template bodies live in this source file, so other translation units can link only the types
// instantiated here. Filling covers the floating-point types too, while the operations that rely
// on integer full-scale arithmetic are listed for the two integer types alone.
DIDORA_FILL_MEMBERS(unsigned char)
DIDORA_FILL_MEMBERS(unsigned short)
DIDORA_FILL_MEMBERS(float)
DIDORA_FILL_MEMBERS(double)
#undef DIDORA_FILL_MEMBERS

#define DIDORA_INTEGER_MEMBERS(T)                                                                               \
    template void Image<T>::FillRectWithPixel(const Pixel<T>&, const Rect&);                                   \
    template void Image<T>::FillWithPixel(const Pixel<T>&);                                                    \
    template void Image<T>::FillRectColor(const Pixel<T>&, const Rect&);                                       \
    template void Image<T>::CopyRectFrom(const Image<T>&, const Rect&);                                        \
    template void Image<T>::CopyOverlapFrom(const Image<T>&);                                                  \
    template void Image<T>::CopyAlphaTo(Image<T>&) const;                                                      \
    template void Image<T>::Premultiply();                                                                     \
    template void Image<T>::Unpremultiply();                                                                   \
    template void SingleChannelImage<T>::CopyToAlpha(Image<T>&) const;                                         \
    template void CompositeOver<T>(const Rect&, const Image<T>&, const Image<T>&, Image<T>&);                  \
    template void MaskedMerge<T>(const Rect&, const Image<T>&, const SingleChannelImage<T>&, Image<T>&);       \
    template void MultiplyAlphaByAlpha<T>(const Rect&, const Image<T>&, Image<T>&);                            \
    template void MultiplyAlphaByMask<T>(const Rect&, const Image<T>&, const SingleChannelImage<T>&, Image<T>&); \
    template void CopySamples<T>(const Image<T>&, Image<T>&, const Rect&);

DIDORA_INTEGER_MEMBERS(unsigned char)
DIDORA_INTEGER_MEMBERS(unsigned short)
#undef DIDORA_INTEGER_MEMBERS

template void SingleChannelImage<unsigned char>::CopyFromAndFill(const SingleChannelImage<unsigned char>&,
                                                                 unsigned char);
template void SingleChannelImage<unsigned short>::CopyFromAndFill(const SingleChannelImage<unsigned short>&,
                                                                  unsigned short);
template void SingleChannelImage<float>::CopyFromAndFill(const SingleChannelImage<float>&, float);
template void SingleChannelImage<double>::CopyFromAndFill(const SingleChannelImage<double>&, double);

// Only unsigned short is possible here, because ConvertRegionTo8Bit takes an Image<unsigned short>
// as its source; another sample type would not compile.
template void Image<unsigned short>::ConvertTo8Bit(Image<unsigned char>&) const;
template void Image<unsigned short>::ConvertRectTo8Bit(Image<unsigned char>&, const Rect&) const;

} // namespace didora
