#pragma once
// Corrects 8-bit preview pixels for the display with Little CMS: from the
// image's embedded ICC profile (or sRGB when it has none) to the display's
// profile. This platform gives the program no per-monitor profile, so the
// display is taken to be sRGB (lcms2's built-in profile); images with an
// embedded profile of another RGB space are converted into it, images
// without one pass through unchanged.
//
// Threads: any. The transform of each pair of profiles is made on first use
// and kept for the process (a few pairs at most: the least recently used one
// goes when more are needed); the rows are converted on the helper threads
// (ParallelFor) as well as the calling one.

#include "image/core/Image.h"

#include <QByteArray>

#include <cstdint>

namespace didora {

class DisplayColorTransform {
public:
    /// Converts the colour samples of every pixel of `image` (3 colour
    /// channels; alpha is left out and never changed) from `sourceProfile`
    /// to `displayProfile` (ICC bytes; empty means sRGB). With `destination`
    /// the result goes there as width * height 32-bit pixels, rows without
    /// padding, each pixel as the bytes blue, green, red, alpha (the image's
    /// own alpha, 255 for an image without one); without it the
    /// colour samples of the image are replaced. When no transform can be
    /// made (an unreadable or non-RGB profile, an image without 3 colour
    /// channels) the colours are passed on unchanged. Returns true when they
    /// are the display's (converted, or sRGB both ways, which needs no
    /// conversion).
    static bool Apply(Image<unsigned char>& image, uint32_t* destination, const QByteArray& sourceProfile,
                      const QByteArray& displayProfile = QByteArray());
};

} // namespace didora
