/*
 * Prepares the preview's pictures for display on a thread pool kept for that work. A picture is
 * premultiplied in bands, written into a recycled image where possible, and then wrapped as a
 * pixmap. The helper pool and the worker pool are the same QThreadPool, made on first use.
 */
#include "ui/preview/DisplayWork.h"

#include "effects/framework/RenderHelperPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <new>

namespace didora {

namespace {

/// A conversion of fewer pixels is never split over threads by the toolkit.
constexpr int kUnsplitConversionPixels = 32768;

QThreadPool* DisplayPool()
{
    // Ends with the application, like the global pool.
    static QPointer<QThreadPool> pool;
    // The QPointer turns null when the application deletes the pool, so a later application object
    // gets a new one.
    if (!pool && QCoreApplication::instance())
        pool = new QThreadPool(QCoreApplication::instance());
    return pool;
}

} // namespace

HelperPool& DisplayHelpers()
{
    static QtPoolHelpers pool(&DisplayPool);
    return pool;
}

QThreadPool* DisplayWorkers()
{
    return DisplayPool();
}

QImage ImageToWriteWhole(QImage spare, const QSize& size, QImage::Format format)
{
    QImage image = std::move(spare);
    // The format is changed last and in place, so the spare must already have 32 bits a pixel and
    // be unshared.
    if (image.size() != size || image.depth() != 32 || !image.isDetached() || !image.reinterpretAsFormat(format))
        image = QImage(size, format);
    if (image.isNull() || image.bytesPerLine() != static_cast<qsizetype>(size.width()) * 4)
        throw std::bad_alloc();
    return image;
}

QImage PremultipliedForPixmap(const QImage& picture, QImage spare)
{
    QImage shown = ImageToWriteWhole(std::move(spare), picture.size(), QImage::Format_ARGB32_Premultiplied);
    if (shown.bytesPerLine() != picture.bytesPerLine())
        throw std::bad_alloc();
    const int width = picture.width();
    const int height = picture.height();
    // A width of 1000 gives bands of 32 rows (32000 pixels); a height of 100 then makes 4 bands,
    // the last with 4 rows. Very wide pictures still get one row per band.
    const int rows = std::max(1, kUnsplitConversionPixels / std::max(1, width));
    const int bands = (height + rows - 1) / rows;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const qsizetype bytesPerLine = picture.bytesPerLine();
    // Taken once before the threads start, because bits() may detach the image; the bands then
    // write separate rows.
    uchar* target = shown.bits();
    const uchar* source = picture.constBits();
    const HelperPoolScope helpers(&DisplayHelpers());
    ParallelFor(bands, AvailableThreads(), [&](int band) {
        const int top = band * rows;
        const int count = std::min(rows, height - top);
        const QImage part(source + top * bytesPerLine, width, count, static_cast<int>(bytesPerLine),
                          QImage::Format_ARGB32);
        const QImage converted = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull())
            throw std::bad_alloc();
        for (int y = 0; y < count; ++y)
            std::memcpy(target + (top + y) * bytesPerLine, converted.constScanLine(y), rowBytes);
    });
    return shown;
}

QPixmap PixmapOfDisplayPicture(const QImage& shown, bool opaque)
{
    return QPixmap::fromImage(shown, opaque ? Qt::AutoColor : Qt::NoOpaqueDetection);
}

} // namespace didora
