#pragma once
// What the main window remembers between runs and the rules it restores
// them by: the screens the window was laid out on, the check that they still
// hold it, the size of a strip thumbnail, and the word that says where the
// user folder lives. Free functions so that tests can feed them their own
// screens and folders. UI thread only.

#include "image/core/Image.h"
#include "image/core/Rect.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <functional>

namespace didora {

/// The geometries of the screens now attached, in the system's order
/// (QGuiApplication::screens()), or what a test installed in their place.
QList<QRect> CurrentScreenGeometries();
/// Replaces the screen list (tests); an empty function restores the real one.
void SetScreenGeometriesSource(std::function<QList<QRect>()> source);

/// The "screens" record: a data stream with the count (qint32), then one
/// QRect per screen.
QByteArray ScreensRecord(const QList<QRect>& screens);
/// True when the stored record can be read whole, its count is between 1 and
/// the number of current screens, and every stored rectangle has an area and
/// lies within the current screen of the same index (edges may touch).
bool StoredScreensFit(const QByteArray& record, const QList<QRect>& screens);
/// True when `frame` has an area no larger than the largest screen and
/// overlaps one of them.
bool FrameFitsScreens(const QRect& frame, const QList<QRect>& screens);

/// Where the user folder lives, as the usage report says it: "Default" when
/// it is the default folder (compared case-sensitively), else "Dropbox" or
/// "Google Drive" when its path names one (any letter case; Dropbox first),
/// else "Changed".
QString ClassifyUserFolder(const QString& userFolder, const QString& defaultFolder);

/// Where a strip thumbnail comes from and where it goes: the output
/// rectangle (the image fitted into 90 % of the item), the source rectangle
/// to resample the image to, and the scale between image and output.
struct StripThumbnailGeometry {
    Rect output;
    Rect source;
    double scale = 0.0;
};
/// The geometry for an image whose render is `outputSize` (the image's size
/// for every effect; a side below 1 stands for the image's) in a strip item
/// of `itemSize` pixels square: the source is resampled straight to the
/// output size.
StripThumbnailGeometry ComputeStripThumbnailGeometry(const IntPoint& imageSize, const IntPoint& outputSize,
                                                     int itemSize);

/// A strip thumbnail's source: the whole of `whole` resampled onto `target`
/// (Lanczos-2 with widened support) in cells on the helper threads. Null
/// when the resize fails; out of memory leaves as std::bad_alloc.
boost::shared_ptr<Image<unsigned char>> ShrinkForStripThumbnail(const Image<unsigned char>& whole, const Rect& target);

} // namespace didora
