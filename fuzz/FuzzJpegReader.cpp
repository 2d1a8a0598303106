// The JPEG reader of image files: any input ends in an image or one of the
// reader's own errors.

#include "app/ImageIOException.h"
#include "app/JpegDecoder.h"
#include "fuzz/FuzzInput.h"

#include <cstdio>
#include <new>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = didora::fuzz::MemoryFileWith(data, size);
    if (fd < 0)
        return 0;
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return 0;
    }
    try {
        didora::JpegDecoder::Decode(stream);
    } catch (const didora::ImageIOException&) {
    } catch (const std::bad_alloc&) {
    }
    std::fclose(stream);
    return 0;
}
