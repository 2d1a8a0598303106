/*
 * Rejects image sizes that are empty or over the limits, and converts a stored resolution to
 * pixels per inch.
 */
#include "app/DecodedImage.h"

#include "app/ImageIOException.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace didora {

void CheckDecodedSize(int64_t width, int64_t height, int64_t maxPixels)
{
    if (width <= 0 || height <= 0)
        throw ImageIOException(ImageIOException::CorruptImage);
    // A caller can lower the pixel limit but not raise it.
    maxPixels = std::min(maxPixels, kMaxImagePixels);
    // The sides are tested first, so the product is at most 10^12 and cannot overflow 64 bits.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > maxPixels) {
        throw ImageIOException(QCoreApplication::translate("ImageIO",
                                                           "The image is too large to open: %1 x %2 pixels. At most %3 "
                                                           "megapixels and %4 pixels a side can be opened.")
                                   .arg(width)
                                   .arg(height)
                                   .arg(maxPixels / 1000000)
                                   .arg(kMaxImageSide));
    }
}

double ResolutionToDpi(double value, int unit)
{
    // Catches NaN and infinity as well as zero and negatives.
    if (!std::isfinite(value) || value <= 0.0)
        return 72.0;
    switch (unit) {
    case 2:
        return value;
    case 3:
        // 100 pixels per centimetre become 254 per inch.
        return value * 2.54;
    default:
        return 72.0;
    }
}

} // namespace didora
