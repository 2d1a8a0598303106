#pragma once
// The thumbnails of the effect dialog's strip of opened images. Each item
// shows its image rendered with that image's own setting, from a small
// picture of the whole image made once per thumbnail size. One thumbnail
// renders at a time, and never while the preview's render driver is busy:
// then it is due again after the next finished preview. The window says
// when a thumbnail is due and renders them on its redraw ticks.
// UI thread only.

#include "effects/framework/LowPriorityAbort.h"
#include "image/core/Image.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <QImage>
#include <QMap>

#include <boost/shared_ptr.hpp>

#include <functional>

namespace didora {

class Filter;
class IHostAdapter;
class MultipleThumbnailsWidget;

/// What a strip thumbnail is rendered from: the whole image resampled to
/// the thumbnail's size, kept per image so that a new setting renders from
/// this small picture alone.
struct StripThumbnailRecord {
    double scale = 0.0; ///< thumbnail size / image size
    boost::shared_ptr<Image<unsigned char>> source;
    PixelFormat format = PixelFormat(ColorModelUnspecified, 0, false);
    Rect imageRect;
    Rect filterRect;
    Rect selectionRect;
};

/// How making a strip thumbnail's source ended.
enum class ThumbnailSourceResult { Made, Unreadable, OutOfMemory };

class StripThumbnails {
public:
    /// The host's pixels of image `id` (null when it cannot be read).
    using SourceReader = std::function<boost::shared_ptr<KWImageBuffer>(int id, PixelFormat& format)>;
    /// Image `id`'s thumbnail failed for want of memory: the image stays in
    /// the batch and the user is told.
    using MemoryReport = std::function<void(int id)>;

    StripThumbnails(SourceReader read, MemoryReport outOfMemory);

    /// The strip whose items show the thumbnails, and the effect they are
    /// rendered with (none: no thumbnails).
    void Attach(MultipleThumbnailsWidget* strip, boost::shared_ptr<Filter> filter);

    /// The placeholder an item shows until its thumbnail is rendered, fitted
    /// into a square of `side` pixels (RGB).
    Image<unsigned char> Placeholder(int side) const;

    /// The stored record of an image (an empty one when none).
    StripThumbnailRecord Record(int id) const { return records.value(id); }
    void Store(int id, const StripThumbnailRecord& record) { records.insert(id, record); }

    /// The whole image `id` as an owned 8-bit picture in `image`.
    ThumbnailSourceResult LoadImage(int id, boost::shared_ptr<Image<unsigned char>>& image) const;

    /// Renders image `id`'s thumbnail with its own setting (only in the
    /// standalone program with two or more images). An image that cannot be
    /// read leaves the batch.
    void Render(IHostAdapter* host, int id);
    /// Renders the thumbnail of the next image the strip waits for (nearest
    /// the current one first), if any.
    void RenderPending(IHostAdapter* host);

    /// A thumbnail of the current image is due (a new picture or setting).
    void MarkDue() { due = true; }
    /// Whether one was due; it no longer is.
    bool TakeDue();

    /// A thumbnail is rendering (it holds the render driver).
    bool Busy() const { return busy; }
    void SetBusy(bool rendering) { busy = rendering; }
    /// Stops the render under way and every later one (the window closes).
    void AbortAll() { abort.aborted = true; }
    bool Aborted() { return abort.IsAborted(); }

private:
    SourceReader read;
    MemoryReport outOfMemory;
    MultipleThumbnailsWidget* strip = nullptr;
    boost::shared_ptr<Filter> filter;
    QImage placeholder;
    QMap<int, StripThumbnailRecord> records;
    bool busy = false;
    bool due = false;
    LowPriorityAbort abort;
};

} // namespace didora
