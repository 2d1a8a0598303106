#pragma once
// The multi-channel picture every effect, engine and host adapter works on.
//
// Layout: a PixelFormat, the embedded KWImageBuffer (bytesPerSample = sizeof(T),
// channels = samplesPerPixel, bounds = the image rectangle) and copies of the
// buffer's steps in samples of T. Sample c of pixel (x, y) is element
//   (x - left) * pixelStep + (y - top) * rowStep + c
// of the T array at Data(). The rectangle may start anywhere (negative
// coordinates included); right and bottom are exclusive. Rows of 8-bit and
// 16-bit images are padded to a multiple of 4 bytes, float and double rows
// are tight.
//
// Sample ranges by T: unsigned char 0..255, unsigned short 0..32768 (not
// 65535), float and double normally 0..1 for colour.
//
// Ownership: an image made by the (format, rect) constructor owns its pixels;
// a view (the other constructors) borrows another buffer's memory, which must
// outlive it. Images shared between parts of a render are held by
// boost::shared_ptr (MakeSharedImage).
//
// Thread-safety: no locks. Render cells on different threads write disjoint
// rectangles of one image and read shared source images.

#include "image/core/KWImageBuffer.h"
#include "image/core/ImageWalker.h"
#include "image/core/Pixel.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace didora {

template <typename T>
class Image {
public:
    using SampleType = T;

    /// Owning image over `bounds`; copies the format's model, channels and
    /// alpha fields and recomputes samplesPerPixel. Pixels are not initialised.
    /// Throws std::bad_alloc ("bad allocation") when the memory cannot be had.
    Image(const PixelFormat& pixelFormat, const Rect& bounds)
        : format(pixelFormat),
          buffer(bounds, static_cast<int32_t>(sizeof(T)), pixelFormat.colorChannels + (pixelFormat.hasAlpha ? 1 : 0))
    {
        format.UpdateSamplesPerPixel();
        CopySteps();
    }

    /// A view of `memory` (not owned) read with this format; the buffer's sample
    /// size must be sizeof(T).
    Image(const PixelFormat& pixelFormat, const KWImageBuffer& memory) : format(pixelFormat), buffer(memory)
    {
        format.UpdateSamplesPerPixel();
        CopySteps();
    }

    /// A view of the part of `source` inside `area` (clipped to the source):
    /// same format and steps, data at the area's top-left pixel, the area as
    /// bounds. Must not outlive `source`'s pixels.
    Image(const Image& source, const Rect& area) : format(source.format), buffer(source.buffer)
    {
        MakeSubView(area);
        CopySteps();
    }

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    ~Image() = default;

    const Rect& Bounds() const { return buffer.bounds; }
    int32_t Width() const { return buffer.bounds.Width(); }
    int32_t Height() const { return buffer.bounds.Height(); }
    T* Data() const { return reinterpret_cast<T*>(buffer.data); }
    /// First sample of pixel (x, y); no bounds check.
    T* PixelAddress(int32_t x, int32_t y) const
    {
        return Data() + (static_cast<int64_t>(x) - buffer.bounds.left) * pixelStep +
               (static_cast<int64_t>(y) - buffer.bounds.top) * rowStep;
    }

    // Region operations (RegionOperations.cpp). Rectangles are in image
    // coordinates. "Unclipped" operations need a rectangle inside every image
    // involved; the others clip as stated. None reports progress.

    /// Every sample of every pixel of the rectangle becomes `value` (unclipped;
    /// nothing for an empty rectangle). Also for single-channel images.
    /// unsigned char, unsigned short, float, double.
    void FillRect(T value, const Rect& rect);
    /// FillRect over the whole image. unsigned char, unsigned short, float, double.
    void Fill(T value);
    /// Every pixel of the rectangle takes the pixel value's colour samples and,
    /// when both the image and the pixel have alpha, its alpha (unclipped).
    /// unsigned char, unsigned short.
    void FillRectWithPixel(const Pixel<T>& pixel, const Rect& rect);
    /// FillRectWithPixel over the whole image. unsigned char, unsigned short.
    void FillWithPixel(const Pixel<T>& pixel);
    /// As FillRectWithPixel, leaving the alpha samples as they are.
    void FillRectColor(const Pixel<T>& pixel, const Rect& rect);
    /// Copies the source's pixels inside the rectangle, clipped to both images,
    /// to the same coordinates. Equal formats (PixelFormat ==): whole rows, or
    /// pixel by pixel with the alpha sample moved when only the alpha position
    /// differs. Other formats: the colour samples only; this image's alpha
    /// keeps its values. unsigned char, unsigned short.
    void CopyRectFrom(const Image& source, const Rect& rect);
    /// CopyRectFrom over the overlap of the two images.
    void CopyOverlapFrom(const Image& source);
    /// 16-bit to 8-bit over the overlap of the two images: every sample v
    /// becomes (v * 255 + 16384) / 32768 (32768 -> 255, 16384 -> 128). Both
    /// images have the same format apart from the sample type. unsigned short.
    void ConvertTo8Bit(Image<unsigned char>& destination) const;
    /// ConvertTo8Bit over a rectangle (unclipped).
    void ConvertRectTo8Bit(Image<unsigned char>& destination, const Rect& rect) const;
    /// Over the overlap, the destination's alpha sample takes this image's
    /// alpha sample; nothing unless both images have alpha.
    void CopyAlphaTo(Image& destination) const;
    /// Every colour sample v of a pixel with alpha a becomes (v * a + max / 2) /
    /// max (max / 2 truncated: 16384, 127), then alphaStraight = 0. Nothing
    /// without alpha. unsigned char, unsigned short.
    void Premultiply();
    /// Every pixel with alpha a > 0: v = min(max, (v * max + a / 2) / a);
    /// pixels with alpha 0 keep their samples; then alphaStraight = 1. Nothing
    /// without alpha. unsigned char, unsigned short.
    void Unpremultiply();

    // Resampling (ImageResample.cpp; filter codes and kernels in
    // ResizeKernels.h). unsigned char, unsigned short. The source rectangle
    // maps onto the destination rectangle (centres coincide, outer edges
    // correspond); every pixel of this image's bounds is computed, nothing
    // outside them is touched. Both images have the same pixelStep (every
    // sample of a pixel is filtered alike). Single-threaded, re-entrant.
    // Throws std::bad_alloc before writing anything when memory runs out.

    /// Equal rectangle sizes copy the source (CopyRectFrom over its bounds);
    /// otherwise runs the resampler of `filter`. Unknown codes, rectangles that
    /// are not normal, a source rectangle outside the source or differing
    /// pixel steps draw nothing.
    void Resample(const Image& source, const Rect& srcRect, const Rect& dstRect, int32_t filter);
    /// Filter 0: nearest source pixel, clamped into the source rectangle.
    void ResampleNearest(const Image& source, const Rect& srcRect, const Rect& dstRect);
    /// Filter 5: point sampling clamped into the source bounds; identical
    /// bounds copy the source.
    void ResamplePoint(const Image& source, const Rect& srcRect, const Rect& dstRect);
    /// Filters 1 and 2: 4 taps per direction from a table over distances 0..2.
    void ResampleKernel(const Image& source, const Rect& srcRect, const Rect& dstRect, const float* table);
    /// Filters 3 and 4: 8 taps per direction from a table over distances 0..4.
    void ResampleSinc(const Image& source, const Rect& srcRect, const Rect& dstRect, const float* table);

    // Bilinear sampling at real coordinates (ImageSampling.cpp). Alpha is read
    // at sample colorChannels (alpha last). With alpha, neighbours outside the
    // rect are transparent and colour is interpolated weighted by alpha; when
    // the resulting alpha is 0 only the alpha is written. Without alpha, the
    // point is clamped into [left, right - 0.01] x [top, bottom - 0.01] and
    // the last row and column repeat. `result` has the image's layout.

    /// unsigned char, unsigned short: computed in double, stored truncated.
    void SampleBilinear(const DoublePoint& point, Pixel<T>& result) const;
    /// unsigned char: samples unscaled (0..255).
    void SampleBilinearDouble(const DoublePoint& point, Pixel<double>& result) const;
    /// unsigned short: samples unscaled (0..32768).
    void SampleBilinearToDouble(const DoublePoint& point, Pixel<double>& result) const;
    /// unsigned char, unsigned short: single precision, samples unscaled.
    void SampleBilinearToFloat(float x, float y, Pixel<float>& result) const;

    // Walkers. Used on the caller's stack: construct, BeginRect (or Begin),
    // then while IsValid use `pixel` and call Next. The rectangle must lie
    // inside the image (walkers never clip). Progress goes to the sink once
    // per finished line: from + (to - from) * count / total; the last report
    // of a complete walk is `to`; an empty rectangle reports nothing.

    /// Walks an Image<T>; `pixel` is a view of the current pixel while
    /// walking (its own storage, in the image's format, before).
    class IteratorInterface : public detail::WalkerInterface<Image> {
    public:
        explicit IteratorInterface(Image& walked) : detail::WalkerInterface<Image>(walked), pixel(walked.format) {}
        T*& Cursor() { return pixel.data; }

        Pixel<T> pixel;
    };

    /// Walks an Image<T> for reading.
    class ConstIteratorInterface : public detail::WalkerInterface<const Image> {
    public:
        explicit ConstIteratorInterface(const Image& walked)
            : detail::WalkerInterface<const Image>(walked), pixel(walked.format)
        {
        }
        T*& Cursor() { return pixel.data; }

        Pixel<T> pixel; ///< read only
        bool valid = false;
    };

    /// Rows top to bottom, x fastest.
    class LeftToRightTopToBottomIterator final
        : public detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Rows> {
        using Base = detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Rows>;

    public:
        explicit LeftToRightTopToBottomIterator(Image& walked) : Base(walked) {}
    };

    /// Columns left to right, y fastest.
    class TopToBottomLeftToRightIterator final
        : public detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Columns> {
        using Base = detail::OrderedWalker<IteratorInterface, detail::WalkOrder::Columns>;

    public:
        explicit TopToBottomLeftToRightIterator(Image& walked) : Base(walked) {}
    };

    /// Rows, x fastest, for reading sources.
    class LeftToRightTopToBottomConstIterator final : public detail::ConstRowWalker<ConstIteratorInterface> {
        using Base = detail::ConstRowWalker<ConstIteratorInterface>;

    public:
        explicit LeftToRightTopToBottomConstIterator(const Image& walked) : Base(walked) {}
    };

    PixelFormat format;
    KWImageBuffer buffer;
    int32_t pixelStep = 0;    ///< samples from one pixel to the next
    int32_t rowStep = 0;      ///< samples from one row to the next
    int32_t diagonalStep = 0; ///< pixelStep + rowStep

protected:
    void CopySteps()
    {
        pixelStep = buffer.pixelStep;
        rowStep = buffer.rowStep;
        diagonalStep = buffer.diagonalStep;
    }

    void MakeSubView(const Rect& area)
    {
        const Rect r = Rect::Intersection(area, buffer.bounds);
        if (!r.IsEmpty())
            buffer.data = buffer.SampleAddress(r.left, r.top);
        buffer.bounds = r;
    }
};

/// Wraps a freshly made image (or buffer) in a shared pointer. When the shared
/// count cannot be allocated the object is deleted and std::bad_alloc goes on.
template <typename ImageT>
boost::shared_ptr<ImageT> MakeSharedImage(ImageT* image)
{
    return boost::shared_ptr<ImageT>(image);
}

inline boost::shared_ptr<KWImageBuffer> MakeSharedImageBuffer(KWImageBuffer* buffer)
{
    return boost::shared_ptr<KWImageBuffer>(buffer);
}

/// Deletes an image made with new; nothing for null.
template <typename ImageT>
void DeleteImageIfNotNull(ImageT* image)
{
    if (image)
        delete image;
}

} // namespace didora
