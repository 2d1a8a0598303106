/*
 * Copies a mask between buffers of 1 or 2 bytes per sample, limited to the rectangle they share.
 * Equal depths are copied directly, and 16 to 8 bits goes through a temporary buffer.
 */
#include "ui/preview/CopyMaskBuffer.h"

#include "image/core/Image.h"

namespace didora {

KWResult CopyMaskBuffer(const PixelFormat& format, boost::shared_ptr<KWImageBuffer> source, KWImageBuffer& destination)
{
    if (!source || !source->data || !destination.data || source->channels != destination.channels ||
        (source->bytesPerSample != 1 && source->bytesPerSample != 2) ||
        (destination.bytesPerSample != 1 && destination.bytesPerSample != 2) ||
        source->bytesPerSample < destination.bytesPerSample)
        return KWResult::Failed;
    const Rect overlap = Rect::Intersection(source->bounds, destination.bounds);
    // Widening was refused above, so both sides have the same depth here.
    if (destination.bytesPerSample == 2 || source->bytesPerSample == 1) {
        destination.CopyRectFrom(overlap, *source);
        return KWResult::Done;
    }
    // 16 to 8 bits: an 8-bit copy of the source first, then its rows.
    KWImageBuffer eightBit(source->bounds, 1, source->channels);
    Image<unsigned char> converted(format, eightBit);
    const Image<unsigned short> wide(format, *source);
    wide.ConvertTo8Bit(converted);
    // The temporary has the source's bounds, so the overlap names the same pixels in it.
    destination.CopyRectFrom(overlap, eightBit);
    source.reset();
    return KWResult::Done;
}

} // namespace didora
