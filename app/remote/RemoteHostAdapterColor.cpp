// RemoteHostAdapter: the current image's pixel format and the colour work
// the host does for the server (single colours with a cache, images, the
// display correction of preview pixels).

#include "app/remote/RemoteHostAdapter.h"

#include <QMap>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace didora {

namespace {

// ConvertColor tests this limit before it inserts, and empties the whole cache rather than
// dropping single entries. At 1000 entries one more still goes in, so the cache peaks at 1001; the
// next new colour clears it and is then its only entry.
constexpr int kColorCacheLimit = 1000;

// The map is made at the first call and then lives as long as the process, so it outlasts any one
// adapter and the next one starts with the colours already converted.
QMap<QString, QString>& ColorCache()
{
    static QMap<QString, QString> cache;
    return cache;
}

// The row pitch inside the transfer buffers. It can differ from the pitch of an image's own rows,
// which is why CopyRows takes one pitch for each side.
int64_t PackedRowBytes(int32_t width, int32_t bytesPerSample, int32_t channels)
{
    return KWImageBuffer::RoundedRowBytes(width, bytesPerSample, channels);
}

/// Copies `height` rows of `length` bytes between two pitches.
void CopyRows(uint8_t* to, int64_t toPitch, const uint8_t* from, int64_t fromPitch, int64_t length, int32_t height)
{
    // The pitches are 64-bit, so the row offsets cannot overflow in a large image. Only `length`
    // bytes of a row are written; padding after them stays as it was.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to + y * toPitch, from + y * fromPitch, static_cast<size_t>(length));
}

// Callers compute sizes in 64 bits and test them here before they cast to int32_t, so the casts
// lose nothing. The largest size accepted is 2147483647 - 4 = 2147483643.
bool FitsBuffer(int64_t bytes)
{
    return bytes >= 0 && bytes <= std::numeric_limits<int32_t>::max() - 4;
}

} // namespace

// The buffer argument is ignored: the format comes from the current image's record alone, so
// callers may pass an empty pointer. Without a current image the answer has no colour channels.
PixelFormat RemoteHostAdapter::PixelFormatOf(const boost::shared_ptr<KWImageBuffer>&)
{
    const ImageRecord* r = CurrentRecord();
    if (!r)
        return PixelFormat(ColorModelUnspecified, 0, false, 1, 1);
    return PixelFormat(r->colorModel, r->colorChannels, r->hasTransparency != 0, 1, 1);
}

QString RemoteHostAdapter::FormatComponentList(const int16_t* c)
{
    // Signed decimals keep the round trip through ParseComponentList exact: 0, -5, 300, 1 becomes
    // "0,-5,300,1" and is read back as the same four values.
    return QStringLiteral("%1,%2,%3,%4").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]);
}

void RemoteHostAdapter::ParseComponentList(const QString& text, int16_t* components)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return;
    // Parts after the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        components[i] = static_cast<int16_t>(parts.at(i).toInt());
}

void RemoteHostAdapter::ClearColorCache()
{
    ColorCache().clear();
}

int RemoteHostAdapter::ColorCacheSize()
{
    return ColorCache().size();
}

void RemoteHostAdapter::ConvertColor(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    // Equal models need neither the lock, the cache nor the plug-in.
    if (sourceModel == targetModel) {
        std::copy(source, source + 4, target);
        return;
    }
    const QString key =
        QStringLiteral("%1%2%3").arg(QString::number(sourceModel), FormatComponentList(source), QString::number(targetModel));
    // The lock is held across the exchange with the plug-in, so a second thread asking this
    // adapter for the same colour waits and then finds it in the cache. If the exchange throws,
    // the lock is released, nothing is cached and `target` is unchanged.
    QMutexLocker lock(&colorMutex);
    QMap<QString, QString>& cache = ColorCache();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        ParseComponentList(found.value(), target);
        return;
    }
    msgConvertColor request;
    request.sourceModel = static_cast<int8_t>(sourceModel);
    // The cast keeps the bit pattern, so negative components survive the trip: -1 travels as 65535
    // and is turned back into -1 when the answer is read.
    for (int i = 0; i < 4; ++i)
        request.components[i] = static_cast<uint16_t>(source[i]);
    request.targetModel = static_cast<int8_t>(targetModel);
    const auto answer = sendAndWait<msgConvertColor, msgConvertColor>(request);
    for (int i = 0; i < 4; ++i)
        target[i] = static_cast<int16_t>(answer->components[i]);
    if (cache.size() > kColorCacheLimit)
        cache.clear();
    cache.insert(key, FormatComponentList(target));
}

// Converts RGB to gray and gray to RGB here and leaves other pairs of models to the plug-in. The
// result has the same bounds and no alpha. A missing image or a target with a channel count
// outside 1 to 4 fails at once.
KWResult RemoteHostAdapter::ConvertImageColorSpace(boost::shared_ptr<Image<unsigned char>>& image,
                                                   const PixelFormat& target)
{
    if (!image || target.colorChannels < 1 || target.colorChannels > 4)
        return KWResult::Failed;
    const Image<unsigned char>& in = *image;
    PixelFormat outFormat(target.colorModel, target.colorChannels, false, target.alphaStraight, target.alphaLast);
    boost::shared_ptr<Image<unsigned char>> out(new Image<unsigned char>(outFormat, in.Bounds()));
    const int32_t width = in.Width();
    const int32_t height = in.Height();
    const int32_t inChannels = in.buffer.channels;
    const int32_t first = in.format.FirstColorIndex();
    KWResult result = KWResult::Done;

    // The channel test keeps p[2] inside the pixel: with `first` at 1, a pixel needs four
    // channels. An RGB image with fewer goes to the plug-in instead.
    if (target.colorModel == ColorModelGray && in.format.colorModel == ColorModelRGB && inChannels >= first + 3) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = in.buffer.RowAddress(in.Bounds().top + y);
            uint8_t* to = out->buffer.RowAddress(out->Bounds().top + y);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = from + static_cast<size_t>(x) * in.buffer.pixelBytes + first;
                // Gray is the largest of the three components, not a weighted mean: 200, 40, 90
                // gives 200.
                const uint8_t v = std::max(p[0], std::max(p[1], p[2]));
                for (int32_t c = 0; c < target.colorChannels; ++c)
                    to[static_cast<size_t>(x) * out->buffer.pixelBytes + c] = v;
            }
        }
    } else if (target.colorModel == ColorModelRGB && in.format.colorModel == ColorModelGray && inChannels >= 1) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = in.buffer.RowAddress(in.Bounds().top + y);
            uint8_t* to = out->buffer.RowAddress(out->Bounds().top + y);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t v = from[static_cast<size_t>(x) * in.buffer.pixelBytes];
                for (int32_t c = 0; c < target.colorChannels; ++c)
                    to[static_cast<size_t>(x) * out->buffer.pixelBytes + c] = v;
            }
        }
    } else {
        // One image at a time goes through the plug-in; the lock covers the copy in, the wait and
        // the copy out.
        QMutexLocker lock(&imageColorMutex);
        const int64_t inRow = PackedRowBytes(width, 1, inChannels);
        const int64_t outRow = PackedRowBytes(width, 1, target.colorChannels);
        const int64_t inBytes = inRow * height;
        const int64_t outBytes = outRow * height;
        // The last test makes sure that CopyRows does not read past the end of a source row.
        if (!FitsBuffer(inBytes) || !FitsBuffer(outBytes) || in.buffer.rowBytes < static_cast<int64_t>(width) * inChannels)
            return KWResult::Failed;
        // One buffer carries the pixels both ways, the result replacing the source, so it is sized
        // for the larger. For 100 x 10 pixels from three channels to four, before any rounding,
        // that is 4000 bytes rather than 3000.
        IPCMemoryBuffer buffer("imagecnvcolor", channelName.toUtf8().toStdString(),
                               static_cast<int32_t>(std::max(inBytes, outBytes)), false);
        msgConvertByteImageColorSpace request;
        request.area = in.Bounds();
        request.rowBytes = static_cast<int32_t>(inRow);
        request.bytesPerSample = 1;
        request.channels = inChannels;
        request.sourceColorModel = static_cast<uint8_t>(in.format.colorModel);
        request.sourceColorChannels = static_cast<uint8_t>(in.format.colorChannels);
        request.sourceHasAlpha = in.format.hasAlpha ? 1 : 0;
        request.targetColorModel = static_cast<uint8_t>(outFormat.colorModel);
        request.targetColorChannels = static_cast<uint8_t>(outFormat.colorChannels);
        request.targetHasAlpha = 0;
        request.bufferName = buffer.name();
        if (height > 0)
            CopyRows(buffer.data(), inRow, in.buffer.RowAddress(in.Bounds().top), in.buffer.rowBytes,
                     static_cast<int64_t>(width) * inChannels, height);
        const auto answer =
            sendAndWait<msgConvertByteImageColorSpace, msgConverByteImageColorSpaceResponse>(request);
        // Pixels are taken from the buffer only when the plug-in reports success, and at the
        // target's pitch, not the one they were sent with.
        result = KWResult::FromCode(answer->value);
        if (result.Code() == KWResult::Done && height > 0)
            CopyRows(out->buffer.RowAddress(out->Bounds().top), out->buffer.rowBytes, buffer.data(), outRow,
                     static_cast<int64_t>(width) * target.colorChannels, height);
    }
    // An image whose conversion failed keeps its pixels: the caller's
    // image is replaced only by a converted one.
    if (result.Code() == KWResult::Done)
        image = out;
    return result;
}

// Sends the pixels through "ccOut" and takes the corrected ones either as four bytes per pixel
// into `destination` or, when that is null, back into the image itself. An early return leaves
// both untouched and is not reported to the caller.
void RemoteHostAdapter::ColorCorrectForDisplay(Image<unsigned char>& image, const IntPoint& position, uint32_t* destination)
{
    // Negative positions are moved to 0 without shrinking the area: 200 x 100 pixels at (-5, 10)
    // are announced as (0, 10, 200, 110).
    const int32_t x = std::max(0, position.x);
    const int32_t y = std::max(0, position.y);
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const KWImageBuffer& pixels = image.buffer;
    const int64_t row = PackedRowBytes(width, pixels.bytesPerSample, pixels.channels);
    const int64_t used = static_cast<int64_t>(width) * pixels.pixelBytes;
    const int64_t sourceBytes = row * height;
    const int64_t displayBytes = static_cast<int64_t>(width) * 4 * height;
    if (width <= 0 || height <= 0 || !FitsBuffer(sourceBytes) || !FitsBuffer(displayBytes) || pixels.rowBytes < used)
        return;
    msgColorCorrect request;
    // The buffer is kept between calls and grows on demand. The result of grow() is passed on as
    // the name-changed flag, so whether there is enough room is tested separately below.
    request.outNameChanged = ccOutBuffer.grow(static_cast<int32_t>(sourceBytes)) ? 1 : 0;
    if (ccOutBuffer.size() < sourceBytes)
        return;
    request.area = Rect(x, y, x + width, y + height);
    request.rowBytes = static_cast<int32_t>(row);
    request.bytesPerSample = pixels.bytesPerSample;
    request.channels = pixels.channels;
    request.pixelBytes = pixels.pixelBytes;
    request.colorModel = static_cast<uint8_t>(image.format.colorModel);
    request.colorChannels = static_cast<uint8_t>(image.format.colorChannels);
    request.hasAlpha = image.format.hasAlpha ? 1 : 0;
    request.outBufferName = ccOutBuffer.name();
    CopyRows(ccOutBuffer.data(), row, pixels.RowAddress(image.Bounds().top), pixels.rowBytes, used, height);
    // This flag must agree with the copy after the answer: 1 reads the result from ccOutBuffer, 0
    // from ccInBuffer.
    request.inPlace = destination ? 0 : 1;
    if (destination) {
        request.inNameChanged = ccInBuffer.grow(static_cast<int32_t>(displayBytes)) ? 1 : 0;
        if (ccInBuffer.size() < displayBytes)
            return;
        request.inBufferName = ccInBuffer.name();
    }
    sendAndWait<msgColorCorrect, msgColorCorrectResponse>(request);
    // `destination` is filled without gaps between rows and must hold width * height values: 20000
    // for 200 x 100 pixels. The in-place copy restores the image's own pitch.
    if (destination)
        std::memcpy(destination, ccInBuffer.data(), static_cast<size_t>(displayBytes));
    else
        CopyRows(pixels.RowAddress(image.Bounds().top), pixels.rowBytes, ccOutBuffer.data(), row, used, height);
}

} // namespace didora
