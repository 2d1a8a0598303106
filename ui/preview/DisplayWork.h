#pragma once
// Where the preview's display pictures are made, and how they reach a
// pixmap without the window converting them.
//
// The display work has threads of its own: the render pool may be taken up
// by the tasks of a pass (still ending after a scroll cancelled it), and
// neither a display picture made on a worker nor the window's share of one
// must queue behind them.

#include "image/core/ParallelFor.h"

#include <QImage>
#include <QPixmap>

class QThreadPool;

namespace didora {

/// The helper threads of display work (for HelperPoolScope).
HelperPool& DisplayHelpers();

/// The threads display pictures are made on (null without an application).
QThreadPool* DisplayWorkers();

/// An image of `size` in `format` (32 bits a pixel, rows without padding)
/// whose every pixel the caller writes: `spare`'s pixels when it is of that
/// size and depth and nothing else shares them (a picture of two paints
/// ago, no longer shown: fresh memory costs its first touch), else new
/// ones. Throws std::bad_alloc when memory runs out.
QImage ImageToWriteWhole(QImage spare, const QSize& size, QImage::Format format);

/// `picture` (ARGB32) premultiplied exactly as a raster pixmap made of it
/// premultiplies it, in bands too small for the toolkit to split the
/// conversion over the global pool, on the display helpers with the calling
/// thread taking part, into ImageToWriteWhole(spare, ...). Throws
/// std::bad_alloc when memory runs out.
QImage PremultipliedForPixmap(const QImage& picture, QImage spare = QImage());

/// The pixmap of a display picture: an opaque one is RGB32 and a
/// translucent one ARGB32 premultiplied already (PremultipliedForPixmap),
/// so the raster pixmap shares its pixels instead of converting them.
QPixmap PixmapOfDisplayPicture(const QImage& shown, bool opaque);

} // namespace didora
