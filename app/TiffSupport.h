#pragma once
// Small pieces that the TIFF reader and writer share: libtiff's message
// callback, the open options and a handle that closes its file.

#include <tiffio.h>

#include <cstdarg>

namespace didora {

/// libtiff's error and warning callback. Failures are detected from the calls'
/// results; the texts are not shown, and the library never ends the process.
extern "C" inline int TiffQuietMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

/// Open options of one open call, with the quiet handlers installed.
struct TiffOpenOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TiffOpenOptions()
    {
        if (options) {
            TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuietMessage, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuietMessage, nullptr);
        }
    }
    ~TiffOpenOptions()
    {
        if (options)
            TIFFOpenOptionsFree(options);
    }
    TiffOpenOptions(const TiffOpenOptions&) = delete;
    TiffOpenOptions& operator=(const TiffOpenOptions&) = delete;
};

/// Closes the file (and with it its descriptor) unless it was handed on.
struct TiffHandle {
    TIFF* tif = nullptr;
    TiffHandle() = default;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
};

} // namespace didora
