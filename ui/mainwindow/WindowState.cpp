/*
 * Decides whether a remembered window place still suits the attached screens, and works out a
 * folder word and strip thumbnails. ScreensRecord writes the form that StoredScreensFit reads, so
 * the two have to change together. The screens for both come from CurrentScreenGeometries, which
 * asks Qt unless SetScreenGeometriesSource has installed a function. ComputeStripThumbnailGeometry
 * gives the rectangles and ShrinkForStripThumbnail resamples an image onto one.
 */
#include "ui/mainwindow/WindowState.h"

#include "image/core/ResizeKernels.h"
#include "image/qt/ImageResize.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QThread>

namespace didora {

namespace {

std::function<QList<QRect>()>& ScreenSource()
{
    // One replacement for the whole program, made on first use and returned by reference so that
    // the setter can assign to it.
    static std::function<QList<QRect>()> source;
    return source;
}

/// More screens than any desk holds: a record claiming more is garbage.
const qint32 kMostScreens = 64;

} // namespace

QList<QRect> CurrentScreenGeometries()
{
    if (ScreenSource())
        return ScreenSource()();
    QList<QRect> geometries;
    for (QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    return geometries;
}

void SetScreenGeometriesSource(std::function<QList<QRect>()> source)
{
    ScreenSource() = std::move(source);
}

QByteArray ScreensRecord(const QList<QRect>& screens)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    // The count and each of a rectangle's four numbers take 4 bytes, so two screens make 4 + 2 x
    // 16 = 36 bytes.
    out << qint32(screens.size());
    for (const QRect& screen : screens)
        out << screen;
    return record;
}

bool StoredScreensFit(const QByteArray& record, const QList<QRect>& screens)
{
    QDataStream in(record);
    qint32 count = 0;
    in >> count;
    // Checked before the loop so that screens.at(i) stays within the list: 2 stored screens
    // against 1 attached end here.
    if (in.status() != QDataStream::Ok || count < 1 || count > kMostScreens || count > screens.size())
        return false;
    for (qint32 i = 0; i < count; ++i) {
        QRect stored;
        in >> stored;
        // A stored 1920 x 1040 at 0, 0 lies within a 1920 x 1080 screen at 0, 0 and passes. A
        // record that ends early is caught by the stream status.
        if (in.status() != QDataStream::Ok || stored.width() <= 0 || stored.height() <= 0 ||
            !screens.at(i).contains(stored))
            return false;
    }
    return true;
}

bool FrameFitsScreens(const QRect& frame, const QList<QRect>& screens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return false;
    // The two maxima are taken separately and may come from different screens. With no screens
    // nothing overlaps, and the answer is false.
    int widest = 0;
    int tallest = 0;
    bool overlaps = false;
    for (const QRect& screen : screens) {
        widest = std::max(widest, screen.width());
        tallest = std::max(tallest, screen.height());
        overlaps = overlaps || screen.intersects(frame);
    }
    return overlaps && frame.width() <= widest && frame.height() <= tallest;
}

QString ClassifyUserFolder(const QString& userFolder, const QString& defaultFolder)
{
    // Compared first, so a default folder that itself lies in a Dropbox folder is still "Default".
    if (userFolder == defaultFolder)
        return QStringLiteral("Default");
    if (userFolder.contains(QLatin1String("Dropbox"), Qt::CaseInsensitive))
        return QStringLiteral("Dropbox");
    if (userFolder.contains(QLatin1String("Google Drive"), Qt::CaseInsensitive))
        return QStringLiteral("Google Drive");
    return QStringLiteral("Changed");
}

StripThumbnailGeometry ComputeStripThumbnailGeometry(const IntPoint& imageSize, const IntPoint& outputSize,
                                                     int itemSize)
{
    IntPoint size = outputSize;
    // One side below 1 replaces both, so the proportions come from a single size and are not
    // mixed.
    if (size.x < 1 || size.y < 1)
        size = imageSize;
    StripThumbnailGeometry geometry;
    ScaleRectToFit(Rect(0, 0, size.x, size.y), 0.9, 0.9, QSize(itemSize, itemSize), geometry.output, geometry.scale);
    geometry.source = geometry.output;
    return geometry;
}

boost::shared_ptr<Image<unsigned char>> ShrinkForStripThumbnail(const Image<unsigned char>& whole, const Rect& target)
{
    boost::shared_ptr<Image<unsigned char>> shrunk(new Image<unsigned char>(whole.format, target));
    if (ResizeImage(shrunk->buffer, whole.buffer, 1, whole.format, whole.Bounds(), target, ResizeFilterSinc,
                    QThread::idealThreadCount())
            .Code() != KWResult::Done)
        shrunk.reset();
    return shrunk;
}

} // namespace didora
