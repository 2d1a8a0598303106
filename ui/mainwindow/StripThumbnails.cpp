/*
 * Draws the strip's thumbnails by running the attached filter over a shrunken copy of each
 * picture. RenderPending takes one waiting id from the strip and hands it to Render, which loads
 * the picture through LoadImage, shrinks it and stores it in a record for that id. Later renders
 * reuse the record while the needed source size stays the same. Attach must have supplied strip
 * and filter, or nothing is drawn. The busy flag admits one Render at a time, and due marks a
 * render turned away by a running job until TakeDue collects it.
 */
#include "ui/mainwindow/StripThumbnails.h"

#include "effects/framework/Filter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/UiIcons.h"
#include "ui/mainwindow/WindowState.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace didora {

namespace {

/// The value strip thumbnails hand to the effects as the render's purpose.
const int32_t kStripThumbnailPurpose = 4;

} // namespace

StripThumbnails::StripThumbnails(SourceReader read, MemoryReport outOfMemory)
    : read(std::move(read)), outOfMemory(std::move(outOfMemory)),
      placeholder(UiPixmap(QStringLiteral("question")).toImage())
{
}

void StripThumbnails::Attach(MultipleThumbnailsWidget* strip, boost::shared_ptr<Filter> filter)
{
    this->strip = strip;
    this->filter = std::move(filter);
}

Image<unsigned char> StripThumbnails::Placeholder(int side) const
{
    // The item keeps its own copy of the pixels.
    side = std::max(1, side);
    // The aspect ratio is kept, so the icon may be narrower or lower than `side`; the image takes
    // the icon's real size.
    const QImage icon = placeholder.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB888);
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, icon.width(), icon.height()));
    // Copied row by row because QImage pads its rows to four bytes: at a width of 5, 15 bytes are
    // picture and one is padding.
    for (int y = 0; y < icon.height(); ++y)
        std::memcpy(image.PixelAddress(0, y), icon.constScanLine(y), size_t(icon.width()) * 3);
    return image;
}

// Reading clears the mark, so one refused render leads to one retry.
bool StripThumbnails::TakeDue()
{
    const bool was = due;
    due = false;
    return was;
}

ThumbnailSourceResult StripThumbnails::LoadImage(int id, boost::shared_ptr<Image<unsigned char>>& image) const
{
    image.reset();
    // No exception leaves this method: running out of memory has its own result, because Render
    // drops an unreadable picture from the batch but keeps one that merely lacked memory.
    try {
        PixelFormat format;
        const boost::shared_ptr<KWImageBuffer> pixels = read ? read(id, format) : boost::shared_ptr<KWImageBuffer>();
        if (!pixels)
            return ThumbnailSourceResult::Unreadable;
        if (pixels->bytesPerSample == 1) {
            // Already 8-bit: the picture is the host's buffer, kept alive
            // with it, rather than a copy of 3 or 4 bytes a pixel.
            image.reset(new Image<unsigned char>(format, *pixels),
                        [pixels](Image<unsigned char>* view) { delete view; });
        } else if (pixels->bytesPerSample == 2) {
            // 16-bit samples are converted into an image with its own pixels, so the host's buffer
            // need not outlive this block.
            const Image<unsigned short> view(format, *pixels);
            image.reset(new Image<unsigned char>(format, view.Bounds()));
            view.ConvertTo8Bit(*image);
        } else {
            return ThumbnailSourceResult::Unreadable;
        }
    } catch (const std::bad_alloc&) {
        image.reset();
        return ThumbnailSourceResult::OutOfMemory;
    } catch (...) {
        image.reset();
        return ThumbnailSourceResult::Unreadable;
    }
    return ThumbnailSourceResult::Made;
}

void StripThumbnails::RenderPending(IHostAdapter* host)
{
    // Tested before an id is taken, so a call that cannot render leaves the strip's waiting list
    // as it is.
    if (busy || !strip || !host || !host->IsStandalone() || host->ImageCount() <= 1)
        return;
    const int id = strip->TakeNextPendingFile();
    if (id >= 0)
        Render(host, id);
}

void StripThumbnails::Render(IHostAdapter* host, int id)
{
    if (busy)
        return;
    busy = true;
    // Clears the flag on every way out, including the early returns and exceptions. Without it,
    // one refused render would block all later ones.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy};

    if (!strip || !host || !host->IsStandalone() || host->ImageCount() <= 1 || !filter)
        return;
    // The id may have left the batch since it was queued.
    if (id < 0 || !host->ImageIds().contains(id))
        return;
    // The driver renders one job at a time: the next finished preview tries again.
    if (IsRenderJobRunning()) {
        due = true;
        return;
    }
    StripThumbnailRecord record = Record(id);
    const ParameterMap parameters = host->ImageParameters(id);
    const int itemSize = strip->ItemSize();
    StripThumbnailGeometry geometry;
    const auto geometryFor = [&](const Rect& bounds) {
        const IntPoint size(bounds.Width(), bounds.Height());
        return ComputeStripThumbnailGeometry(size, filter->CopySize(kStripThumbnailPurpose, parameters, size),
                                             itemSize);
    };
    bool reuse = false;
    if (record.source) {
        geometry = geometryFor(record.imageRect);
        // A change of item size or parameters can call for another source size; the picture is
        // then loaded again, since the record keeps just the shrunken copy.
        reuse = record.source->Bounds() == geometry.source;
    }
    if (!reuse) {
        boost::shared_ptr<Image<unsigned char>> whole;
        switch (LoadImage(id, whole)) {
        case ThumbnailSourceResult::Made:
            break;
        case ThumbnailSourceResult::Unreadable:
            // The file is gone or broken: it leaves the batch.
            host->RemoveImages(QList<int>() << id);
            // Host and strip are both told, so that they go on listing the same pictures.
            strip->filesRemoved(QList<int>() << id);
            return;
        case ThumbnailSourceResult::OutOfMemory:
            if (outOfMemory)
                outOfMemory(id);
            return;
        }
        try {
            // The rectangles keep the full picture's size although the stored source is smaller;
            // `scale` relates the two.
            record.format = whole->format;
            record.imageRect = whole->Bounds();
            record.filterRect = whole->Bounds();
            record.selectionRect = whole->Bounds();
            geometry = geometryFor(whole->Bounds());
            record.scale = geometry.scale;
            record.source = ShrinkForStripThumbnail(*whole, geometry.source);
            if (!record.source)
                return;
        } catch (const std::bad_alloc&) {
            if (outOfMemory)
                outOfMemory(id);
            return;
        }
    }
    // Stored before rendering, so a render that fails or is aborted still spares the next attempt
    // the load.
    Store(id, record);

    try {
        Image<unsigned char> output(record.format, geometry.output);
        RenderJob job;
        job.delegate = &abort;
        job.filter = filter;
        job.scale = record.scale;
        job.multithreaded = true;
        job.parameters = parameters;
        job.pixelFormat = record.format;
        job.imageRect = record.imageRect;
        job.filterRect = record.filterRect;
        job.selectionRect = record.selectionRect;
        job.imageState = host->ImageState(id);
        job.purpose = kStripThumbnailPurpose;
        job.isStandalone = host->IsStandalone();
        job.layerTransparencyIsMask = host->UsesLayerTransparency();
        // Both wrappers are built from the buffers of images that stay alive here until the job
        // returns. The result is read from `output`, so the destination must refer to its pixels.
        job.source = MakeSharedImageBuffer(new KWImageBuffer(record.source->buffer));
        job.destination = MakeSharedImageBuffer(new KWImageBuffer(output.buffer));
        // Any code other than Done leaves the strip's present thumbnail in place.
        if (RunRenderJob(job).Code() == KWResult::Done && strip)
            strip->UpdateThumbnail(id, output, true);
    } catch (const std::bad_alloc&) {
        if (outOfMemory)
            outOfMemory(id);
    }
}

} // namespace didora
