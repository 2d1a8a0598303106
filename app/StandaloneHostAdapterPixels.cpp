// StandaloneHostAdapter: pixel access, the display image and its pyramid.

#include "app/StandaloneHostAdapter.h"

#include "image/qt/ImageResize.h"

#include <QThread>

#include <cstring>
#include <new>

namespace didora {

namespace {

constexpr int32_t kTentFilter = 1;

// The result starts at the origin, so a size of 640 x 480 gives right 640 and bottom 480, the full
// extent of the scaled picture and not the part a destination covers.
Rect SizeRect(const IntPoint& size)
{
    return Rect(0, 0, size.x, size.y);
}

/// `pixels` (all of the image, of `format`) resized to `size` with the tent
/// filter into `destination`, 16-bit samples made 8-bit first where the
/// destination holds 8.
KWResult ResizeInputPixels(const KWImageBuffer& pixels, const PixelFormat& format, KWImageBuffer& destination,
                           const IntPoint& size)
{
    const int32_t threads = QThread::idealThreadCount();
    if (destination.bytesPerSample == pixels.bytesPerSample)
        return ResizeImage(destination, pixels, pixels.bytesPerSample, format, pixels.bounds, SizeRect(size),
                           kTentFilter, threads);
    // The conversion to 8 bits runs over the full source before the resize, so this path needs a
    // temporary buffer as large as the image at one byte per sample: 4000 x 3000 with four
    // channels takes at least 48 million bytes. The same format describes both buffers, since only
    // the sample size differs.
    if (destination.bytesPerSample == 1 && pixels.bytesPerSample == 2) {
        KWImageBuffer eightBit(pixels.bounds, 1, pixels.channels);
        const Image<unsigned short> source(format, pixels);
        Image<unsigned char> target(format, eightBit);
        source.ConvertTo8Bit(target);
        return ResizeImage(destination, eightBit, 1, format, pixels.bounds, SizeRect(size), kTentFilter, threads);
    }
    // An 8-bit source is never widened for a 16-bit destination; that pairing fails.
    return KWResult::Failed;
}

} // namespace

// The depth is in bytes per sample, not bits: 1 for an 8-bit image, 2 for a 16-bit one, and 0
// while no image is current.
int StandaloneHostAdapter::ImageDepth()
{
    return currentImage ? currentImage->bytesPerSample : 0;
}

Rect StandaloneHostAdapter::ImageBounds()
{
    return currentImage ? currentImage->bounds : Rect(0, 0, 0, 0);
}

Rect StandaloneHostAdapter::FilterBounds()
{
    return ImageBounds();
}

// There is no selection here, so the whole image counts as selected, in step with HasSelectionMask
// returning false.
Rect StandaloneHostAdapter::SelectionBounds()
{
    return ImageBounds();
}

bool StandaloneHostAdapter::HasSelectionMask()
{
    return false;
}

// A null buffer asks for the format of the current image, which is how the read methods call it.
// Only the channel count matters: four channels mean alpha. With neither a buffer nor a current
// image the answer is RGB without alpha.
PixelFormat StandaloneHostAdapter::PixelFormatOf(const boost::shared_ptr<KWImageBuffer>& buffer)
{
    const KWImageBuffer* b = buffer ? buffer.get() : currentImage.get();
    const bool alpha = b && b->channels == 4;
    return PixelFormat(ColorModelRGB, 3, alpha, 1, 1);
}

// Every pixel of the mask gets the same full value, whatever area is asked for. The first row is
// filled sample by sample and then copied to the others. An empty mask or one without data counts
// as done, but an unknown sample size fails before that is looked at.
KWResult StandaloneHostAdapter::ReadMaskPixels(const Rect& area, KWImageBuffer& mask)
{
    Q_UNUSED(area);
    if (mask.bytesPerSample != 1 && mask.bytesPerSample != 2)
        return KWResult::Failed;
    const int32_t width = mask.Width();
    const int32_t height = mask.Height();
    if (width <= 0 || height <= 0 || !mask.data)
        return KWResult::Done;
    uint8_t* first = mask.RowAddress(mask.bounds.top);
    if (mask.bytesPerSample == 1) {
        for (int32_t x = 0; x < width; ++x)
            first[static_cast<int64_t>(x) * mask.pixelBytes] = 255;
    } else {
        for (int32_t x = 0; x < width; ++x)
            *reinterpret_cast<uint16_t*>(first + static_cast<int64_t>(x) * mask.pixelBytes) = 32768;
    }
    // The row length ends with the last sample, not with the last pixel's full step: ten pixels 4
    // bytes apart with 1-byte samples give 9 * 4 + 1 = 37 bytes, not 40.
    const size_t rowLength = static_cast<size_t>(width - 1) * mask.pixelBytes + mask.bytesPerSample;
    for (int32_t y = mask.bounds.top + 1; y < mask.bounds.bottom; ++y)
        std::memcpy(mask.RowAddress(y), first, rowLength);
    return KWResult::Done;
}

KWResult StandaloneHostAdapter::ReadInputPixels(KWImageBuffer& destination)
{
    if (!currentImage)
        return KWResult::Failed;
    // Only the overlap of image and destination is copied; destination pixels outside the image
    // keep what they held.
    if (destination.bytesPerSample == currentImage->bytesPerSample) {
        destination.CopyRectFrom(Rect::Intersection(currentImage->bounds, destination.bounds), *currentImage);
        return KWResult::Done;
    }
    if (destination.bytesPerSample == 1 && currentImage->bytesPerSample == 2 &&
        destination.channels == currentImage->channels) {
        const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
        const Image<unsigned short> source(format, *currentImage);
        Image<unsigned char> target(format, destination);
        source.ConvertTo8Bit(target);
        return KWResult::Done;
    }
    return KWResult::Failed;
}

// The resize is skipped when the wanted size is the image's own, and ReadInputPixels copies or
// converts instead. The size is that of the whole scaled picture, so it is compared with the image
// bounds and not with the destination's.
KWResult StandaloneHostAdapter::ReadInputPixelsAtSize(KWImageBuffer& destination, const IntPoint& size)
{
    if (!currentImage)
        return KWResult::Failed;
    const Rect bounds = FilterBounds();
    if (size.x == bounds.Width() && size.y == bounds.Height())
        return ReadInputPixels(destination);
    return ResizeInputPixels(*currentImage, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()), destination, size);
}

KWResult StandaloneHostAdapter::ReadPyramidPixels(Image<unsigned char>& destination, const IntPoint& size,
                                                  bool allowPyramid)
{
    if (destination.Bounds().IsEmpty())
        return KWResult::Done;
    KWResult result;
    // The result is only used when ReadScaled returns true, and it may then be a failure too.
    // Otherwise the pixels are resized from the full image, which costs more but does not depend
    // on the pyramid.
    if (allowPyramid && pyramid.ReadScaled(destination, size, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()), result))
        return result;
    return ReadInputPixelsAtSize(destination.buffer, size);
}

bool StandaloneHostAdapter::PyramidReadIsFinal(const IntPoint& size)
{
    return pyramid.ReadIsFinal(SizeRect(size));
}

DetachedPyramidReads::Read StandaloneHostAdapter::DetachPyramidRead(const IntPoint& size)
{
    if (size.x <= 0 || size.y <= 0)
        return {};
    return pyramid.DetachScaledRead(size, PixelFormatOf(boost::shared_ptr<KWImageBuffer>()));
}

// An empty function tells the caller that there is nothing to run apart from the adapter: no
// image, an invalid size, or a size that needs no resize.
DetachedPyramidReads::Read StandaloneHostAdapter::DetachInputRead(const IntPoint& size)
{
    if (!currentImage || size.x <= 0 || size.y <= 0)
        return {};
    const Rect bounds = FilterBounds();
    if (size.x == bounds.Width() && size.y == bounds.Height())
        return {}; // a copy: read on the spot
    // The image's pixels are never written once read; holding them keeps
    // them for the read whatever image is current by then.
    const boost::shared_ptr<const KWImageBuffer> pixels = currentImage;
    // The format is worked out now, while these pixels are current. Inside the function
    // PixelFormatOf would look at whatever image is current by then, and could report alpha for
    // the wrong one.
    const PixelFormat format = PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    return [pixels, format, size](Image<unsigned char>& destination) {
        return ResizeInputPixels(*pixels, format, destination.buffer, size);
    };
}

KWResult StandaloneHostAdapter::ReadThumbnailPixels(SingleChannelImage<unsigned char>& destination,
                                                    const IntPoint& size)
{
    Q_UNUSED(destination);
    Q_UNUSED(size);
    return KWResult::Done;
}

boost::shared_ptr<KWImageBuffer> StandaloneHostAdapter::MaskBuffer()
{
    maskBuffer.reset();
    return maskBuffer;
}

KWResult StandaloneHostAdapter::WriteOutputPixels(const KWImageBuffer& pixels)
{
    if (!currentImageIO || !currentImageIO->image)
        return KWResult::Failed;
    try {
        // The output is held by reference, so the pixels go into the buffer that OutputBuffer
        // hands out, not into a copy of its pointer. Only the part of the given pixels inside the
        // output's bounds is written.
        boost::shared_ptr<KWImageBuffer>& output = currentImageIO->OutputBuffer(Rect());
        output->CopyRectFrom(Rect::Intersection(pixels.bounds, output->bounds), pixels);
    } catch (...) {
        // Any exception from getting the buffer or copying is reported as lack of memory.
        return KWResult::OutOfMemory;
    }
    return KWResult::Done;
}

void StandaloneHostAdapter::LoadCurrentImage(const IntPoint& size)
{
    if (!currentImageIO || !currentImageIO->image)
        return;
    currentImageIO->OutputBuffer(SizeRect(size));
}

void StandaloneHostAdapter::MakeDisplayImage()
{
    if (!currentImage)
        return;
    // A depth that DisplayPictureOf cannot show gives null, and the earlier display image then
    // stays in place.
    if (boost::shared_ptr<Image<unsigned char>> display = DisplayPictureOf(currentImage))
        displayImage = display;
}

// The two depths differ in ownership: an 8-bit picture is a view, so writing to it would change
// the image itself, while a 16-bit one becomes an independent 8-bit copy. Other depths give null.
boost::shared_ptr<Image<unsigned char>>
StandaloneHostAdapter::DisplayPictureOf(const boost::shared_ptr<KWImageBuffer>& pixels)
{
    if (!pixels)
        return {};
    const PixelFormat format(ColorModelRGB, 3, pixels->channels == 4, 1, 1);
    if (pixels->bytesPerSample == 1) {
        // The view shares the image's pixels; its deleter keeps them alive
        // for as long as the view (or a pyramid level) exists.
        return boost::shared_ptr<Image<unsigned char>>(new Image<unsigned char>(format, *pixels),
                                                       [pixels](Image<unsigned char>* view) { delete view; });
    }
    if (pixels->bytesPerSample == 2) {
        boost::shared_ptr<Image<unsigned char>> copy(new Image<unsigned char>(format, pixels->bounds));
        const Image<unsigned short> source(format, *pixels);
        source.ConvertRectTo8Bit(*copy, pixels->bounds);
        return copy;
    }
    return {};
}

// The pyramid is built from displayImage, so MakeDisplayImage has to run first for a newly current
// image.
void StandaloneHostAdapter::BuildImagePyramid()
{
    pyramid.Start(displayImage, nullptr);
}

void StandaloneHostAdapter::DestroyImagePyramid()
{
    pyramid.Clear();
}

void StandaloneHostAdapter::PyramidCompleted()
{
    emit ImagePyramidDone();
}

} // namespace didora
