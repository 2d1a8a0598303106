#pragma once
// A block of interleaved samples and who owns it.
//
// Sample c of the pixel (x, y) lies at sample index
//   (x - bounds.left) * pixelStep + (y - bounds.top) * rowStep + c
// from `data`, counted in units of bytesPerSample. Rows run top to bottom.
//
// Ownership: an owning buffer allocated its block and frees it on
// destruction; a view (owns == false) points into memory kept alive by
// somebody else and never frees it. Buffers that travel between parts of the
// program are held by boost::shared_ptr<KWImageBuffer>.
//
// Thread-safety: no lock. Several threads may write disjoint rectangles at
// once; readers run after the writers have finished.

#include "image/core/Rect.h"

#include <cstdint>

namespace didora {

class KWImageBuffer {
public:
    /// An empty view: no data, no pixels.
    KWImageBuffer() = default;

    /// Owning buffer over `bounds` (right >= left, bottom >= top expected; a
    /// side that crosses counts as 0). rowBytes = width * bytesPerSample *
    /// channels rounded up to a multiple of 4; the block (height * rowBytes
    /// bytes) is not initialised. Throws std::bad_alloc when the block cannot be
    /// had or its size does not fit the 32-bit row and step fields. An empty
    /// rect gives a buffer with no pixel memory (data may be null).
    KWImageBuffer(const Rect& bounds, int32_t bytesPerSample, int32_t channels);

    /// A view of another buffer's memory: copies data, rowBytes, pixelBytes,
    /// bytesPerSample, channels and bounds, clears owns and recomputes the
    /// steps. Must not outlive the owner of the memory.
    KWImageBuffer(const KWImageBuffer& other);

    /// A view laid over memory owned elsewhere (host planes, shared memory).
    /// pixelBytes = bytesPerSample * channels.
    KWImageBuffer(void* data, int32_t rowBytes, int32_t bytesPerSample, int32_t channels, const Rect& bounds);

    /// Moving hands ownership over; the source becomes an empty view.
    KWImageBuffer(KWImageBuffer&& other) noexcept;

    /// Releases what this buffer owns, then becomes a view of `other`.
    KWImageBuffer& operator=(const KWImageBuffer& other);
    /// Releases what this buffer owns, then takes over `other` (ownership included).
    KWImageBuffer& operator=(KWImageBuffer&& other) noexcept;

    /// Frees `data` (a large block, LargeBlock.h) when owns is set; nothing else.
    virtual ~KWImageBuffer();

    int32_t Width() const { return bounds.Width(); }
    int32_t Height() const { return bounds.Height(); }

    /// Address of sample c of pixel (x, y); no bounds check.
    uint8_t* SampleAddress(int32_t x, int32_t y, int32_t c = 0) const
    {
        return data + ((static_cast<int64_t>(x) - bounds.left) * pixelStep +
                       (static_cast<int64_t>(y) - bounds.top) * rowStep + c) *
                          bytesPerSample;
    }
    /// Typed address of sample c of pixel (x, y); T must be bytesPerSample wide.
    template <typename T>
    T* At(int32_t x, int32_t y, int32_t c = 0) const
    {
        return reinterpret_cast<T*>(SampleAddress(x, y, c));
    }
    /// Start of the row y.
    uint8_t* RowAddress(int32_t y) const
    {
        return data + (static_cast<int64_t>(y) - bounds.top) * rowBytes;
    }

    /// Copies the pixels of `source` inside r, clipped to both buffers, row by
    /// row, each buffer addressed by its own bounds, row bytes and pixel bytes.
    /// With equal pixel bytes every row of the overlap is copied whole;
    /// otherwise each pixel gets the leading bytes the two layouts share, so
    /// neither row is read or written past its end. An empty overlap copies nothing.
    void CopyRectFrom(const Rect& r, const KWImageBuffer& source);

    /// pixelStep = pixelBytes / bytesPerSample, rowStep = rowBytes /
    /// bytesPerSample, diagonalStep = pixelStep + rowStep (0 without a sample size).
    void ComputeSteps() noexcept;

    /// Bytes per row for `width` pixels: width * bytesPerSample * channels
    /// rounded up to a multiple of 4, in 64 bits (a negative width counts as 0).
    static int64_t RoundedRowBytes(int64_t width, int32_t bytesPerSample, int32_t channels);

    uint8_t* data = nullptr;     ///< first sample of the pixel at bounds' top-left
    int32_t rowBytes = 0;        ///< bytes from one row start to the next
    int32_t pixelBytes = 0;      ///< bytesPerSample * channels
    int32_t bytesPerSample = 0;  ///< 1, 2, 4, 8 or a record's size
    int32_t channels = 0;        ///< samples stored per pixel
    Rect bounds;                 ///< image coordinates, right/bottom exclusive
    bool owns = false;           ///< free `data` on destruction
    int32_t pixelStep = 0;       ///< samples from one pixel to the next
    int32_t rowStep = 0;         ///< samples from one row to the next
    int32_t diagonalStep = 0;    ///< pixelStep + rowStep

private:
    void Release() noexcept;
    /// Takes data, rowBytes, pixelBytes, bytesPerSample, channels and bounds
    /// from `other` and recomputes the steps; leaves `owns` alone.
    void CopyLayout(const KWImageBuffer& other) noexcept;
};

} // namespace didora
