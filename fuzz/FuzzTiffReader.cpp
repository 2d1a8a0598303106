// The TIFF reader of image files: any input ends in an image or one of the
// reader's own errors.

#include "app/ImageIOException.h"
#include "app/TiffDecoder.h"
#include "fuzz/FuzzInput.h"

#include <new>

namespace {

/// The decoder's bounds for this target. Under the fuzzing engine, whose
/// sanitizers pay for an allocation in proportion to its size (its shadow is
/// marked on allocation and again on release), a file declaring a picture of
/// hundreds of megapixels in a few hundred bytes costs seconds where the
/// program refuses it at once. The engine's inputs (a few kilobytes) fill a
/// megapixel at the very most, and every path of the decoder is reached at
/// that size too, so the target refuses larger pictures, tiles and library
/// allocations: its rate stays with the other image reader's. The stored
/// inputs are replayed with the program's own bounds.
didora::TiffDecoder::Limits TargetLimits()
{
    didora::TiffDecoder::Limits limits;
#ifdef DIDORA_FUZZING_ENGINE
    limits.imagePixels = int64_t(1) << 20;
    limits.tilePixels = int64_t(1) << 20;
    limits.libraryAllocation = int64_t(64) << 20;
#endif
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const didora::TiffDecoder::Limits limits = TargetLimits();
    const int fd = didora::fuzz::MemoryFileWith(data, size);
    if (fd < 0)
        return 0;
    try {
        didora::TiffDecoder::Decode(fd, QByteArray("fuzz.tif"), limits); // closes fd
    } catch (const didora::ImageIOException&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
