// The reflection-map file reader, over every format it takes (JPEG, TIFF,
// PNG, BMP, GIF; others are refused by content): any file is decoded within
// the map caps or refused before a decoder allocates for a size it declares,
// and what decodes becomes a map image.

#include "surfaces/PreparedReflectionMap.h"
#include "surfaces/ReflectionMapImageFile.h"

#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    try {
        const DecodedPicture picture = ReflectionMapImageFile::Decode(data, size);
        if (picture.width <= 0 || picture.height <= 0 || picture.width > ReflectionMapJpeg::kMaxSide ||
            picture.height > ReflectionMapJpeg::kMaxSide ||
            int64_t(picture.width) * picture.height > ReflectionMapJpeg::kMaxPixels)
            __builtin_trap(); // a picture beyond the caps came through
        KWResult result;
        ImageFromDecodedPicture(picture, result);
    } catch (const ReflectionMapJpegError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
