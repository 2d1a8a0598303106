// The TIFF reader of image files: any input ends in an image or one of the
// reader's own errors.

#include "app/ImageIOException.h"
#include "app/TiffDecoder.h"
#include "fuzz/FuzzInput.h"

#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = didora::fuzz::MemoryFileWith(data, size);
    if (fd < 0)
        return 0;
    try {
        didora::TiffDecoder::Decode(fd, QByteArray("fuzz.tif")); // closes fd
    } catch (const didora::ImageIOException&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
