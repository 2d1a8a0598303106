/*
 * Lays out, allocates, shares and copies blocks of interleaved samples. Byte sizes are settled
 * first, and ComputeSteps then derives the per-sample steps from them, so it has to run after any
 * change to the sizes. Copying a buffer yields a view of the same memory, while moving passes on
 * the duty to free it; both go through CopyLayout, which leaves that duty to its caller. Release
 * is the one place where memory is freed, and it leaves the buffer without data.
 */
#include "image/core/KWImageBuffer.h"

#include "image/core/LargeBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace didora {

namespace {
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
}

int64_t KWImageBuffer::RoundedRowBytes(int64_t width, int32_t bytesPerSample, int32_t channels)
{
    const int64_t n = std::max<int64_t>(width, 0) * std::max<int32_t>(bytesPerSample, 0) *
                      std::max<int32_t>(channels, 0);
    // Pads to 4 bytes: five pixels of three 1-byte samples need 15 bytes and get 16.
    return n % 4 == 0 ? n : n + 4 - n % 4;
}

KWImageBuffer::KWImageBuffer(const Rect& bounds_, int32_t bytesPerSample_, int32_t channels_)
    : bytesPerSample(bytesPerSample_), channels(channels_), bounds(bounds_)
{
    // Sizes are checked in 64 bits: the row and step fields are 32-bit, and a
    // block that cannot be described by them counts as one that cannot be had.
    const int64_t pixel = static_cast<int64_t>(std::max<int32_t>(bytesPerSample, 0)) * std::max<int32_t>(channels, 0);
    // Has to come before the row size is computed: with a pixel below 2^31 bytes and a width below
    // 2^32, the product in RoundedRowBytes stays within 64 bits.
    if (pixel > kInt32Max)
        throw std::bad_alloc();
    // Widened before subtracting, as the distance between two 32-bit edges can exceed 32 bits.
    const int64_t width = std::max<int64_t>(static_cast<int64_t>(bounds.right) - bounds.left, 0);
    const int64_t height = std::max<int64_t>(static_cast<int64_t>(bounds.bottom) - bounds.top, 0);
    const int64_t row = RoundedRowBytes(width, bytesPerSample, channels);
    if (row > kInt32Max)
        throw std::bad_alloc();
    const int64_t total = height * row; // < 2^63: height < 2^32, row < 2^31
    if (static_cast<uint64_t>(total) > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::bad_alloc();

    pixelBytes = static_cast<int32_t>(pixel);
    rowBytes = static_cast<int32_t>(row);
    // Large pictures lie on huge pages where the system allows (LargeBlock.h).
    if (total > 0)
        data = static_cast<uint8_t*>(AllocateLargeBlock(static_cast<size_t>(total)));
    // Set even when nothing was allocated; FreeLargeBlock accepts the null pointer.
    owns = true;
    ComputeSteps();
}

KWImageBuffer::KWImageBuffer(const KWImageBuffer& other)
{
    CopyLayout(other); // a view: owns stays false
}

KWImageBuffer::KWImageBuffer(void* data_, int32_t rowBytes_, int32_t bytesPerSample_, int32_t channels_,
                             const Rect& bounds_)
    : data(static_cast<uint8_t*>(data_)), rowBytes(rowBytes_), bytesPerSample(bytesPerSample_),
      channels(channels_), bounds(bounds_), owns(false)
{
    pixelBytes = static_cast<int32_t>(static_cast<int64_t>(bytesPerSample) * channels);
    ComputeSteps();
}

// The member initialisers leave this buffer empty and not owning, so the Release inside the
// assignment frees nothing.
KWImageBuffer::KWImageBuffer(KWImageBuffer&& other) noexcept
{
    *this = std::move(other);
}

KWImageBuffer& KWImageBuffer::operator=(const KWImageBuffer& other)
{
    // Without this test, Release would drop the block before its layout is copied from the same
    // object.
    if (this == &other)
        return *this;
    Release();
    CopyLayout(other);
    owns = false;
    return *this;
}

KWImageBuffer& KWImageBuffer::operator=(KWImageBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    CopyLayout(other);
    owns = other.owns;
    // Clearing the source leaves a single owner, so the block is freed once. Its bounds and sizes
    // stay as they were.
    other.data = nullptr;
    other.owns = false;
    return *this;
}

void KWImageBuffer::CopyLayout(const KWImageBuffer& other) noexcept
{
    data = other.data;
    rowBytes = other.rowBytes;
    pixelBytes = other.pixelBytes;
    bytesPerSample = other.bytesPerSample;
    channels = other.channels;
    bounds = other.bounds;
    ComputeSteps();
}

KWImageBuffer::~KWImageBuffer()
{
    Release();
}

void KWImageBuffer::Release() noexcept
{
    if (owns)
        FreeLargeBlock(data);
    data = nullptr;
    owns = false;
}

void KWImageBuffer::CopyRectFrom(const Rect& r, const KWImageBuffer& source)
{
    // Clipping to both bounds keeps the row addresses below inside both blocks.
    Rect area = Rect::Intersection(r, source.bounds);
    area.Intersect(bounds);
    if (area.IsEmpty() || !data || !source.data || pixelBytes <= 0 || source.pixelBytes <= 0)
        return;
    const int64_t width = static_cast<int64_t>(area.right) - area.left;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Each side subtracts its own left edge: with area.left 10, bounds.left 4 and 3-byte
        // pixels, the copy starts 18 bytes into the row.
        uint8_t* to = RowAddress(y) + (static_cast<int64_t>(area.left) - bounds.left) * pixelBytes;
        const uint8_t* from =
            source.RowAddress(y) + (static_cast<int64_t>(area.left) - source.bounds.left) * source.pixelBytes;
        if (pixelBytes == source.pixelBytes) {
            // Raw bytes are moved without converting samples, even if the two sample sizes differ.
            // memmove is used because both buffers may view the same memory, so a row can overlap
            // itself.
            std::memmove(to, from, static_cast<size_t>(width * pixelBytes));
            continue;
        }
        // Copying from 3-byte to 4-byte pixels fills the first three bytes and leaves the fourth
        // as it was.
        const size_t shared = static_cast<size_t>(std::min(pixelBytes, source.pixelBytes));
        for (int64_t x = 0; x < width; ++x)
            std::memmove(to + x * pixelBytes, from + x * source.pixelBytes, shared);
    }
}

void KWImageBuffer::ComputeSteps() noexcept
{
    // Avoids dividing by zero for an empty buffer. With three 2-byte channels, pixelBytes 6 gives
    // a pixelStep of 3 samples.
    if (bytesPerSample > 0) {
        pixelStep = pixelBytes / bytesPerSample;
        rowStep = rowBytes / bytesPerSample;
    } else {
        pixelStep = 0;
        rowStep = 0;
    }
    diagonalStep = static_cast<int32_t>(static_cast<int64_t>(pixelStep) + rowStep);
}

} // namespace didora
