/*
 * Builds a reduced picture of the host's image on a canvas and renders preset thumbnails at that
 * same scale. NewImage leads to Build, which reads the pixels on the spot or through StartRead and
 * ReadFinished on a worker; both ways end in FinishBuild, which sets the canvas, mask and
 * navigator picture. RunRendering then works through the path queue that the hover slots fill,
 * running one job per preset on that reduced source and caching the result. The queue and the
 * rendering flag are shared by the instances, while generation and readSerial let late results of
 * an earlier image be recognised and dropped.
 */
#include "ui/preview/ThumbnailWidget.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/LowPriorityAbort.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/CopyMaskBuffer.h"
#include "ui/preview/HostReadGuard.h"
#include "ui/preview/PreviewServices.h"

#include <QApplication>
#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <new>

namespace didora {

namespace {

/// Presets waiting for a thumbnail (every instance's), next first.
QStringList g_pendingPaths;
/// The queue's loop runs (also inside the nested loop of a job).
bool g_rendering = false;
/// The delegate of the job in flight, so that a cancel ends it early.
LowPriorityAbort* g_runningAbort = nullptr;

/// How long a thumbnail waits when another render holds the driver.
constexpr int kBusyRetryMs = 50;

/// Moves an image's coordinates so that its top-left pixel lies at `topLeft`
/// (the pixels stay where they are).
void MoveImageTo(Image<unsigned char>& image, const IntPoint& topLeft)
{
    const Rect bounds = image.Bounds();
    image.buffer.bounds = Rect(topLeft.x, topLeft.y, topLeft.x + bounds.Width(), topLeft.y + bounds.Height());
}

bool Differs(double a, double b)
{
    return !(a == b); // a NaN differs from everything
}

bool NearlyEqual(double a, double b)
{
    // Relative comparison: the difference may be about 1e-12 of the smaller magnitude. For 1000
    // and 1000.0000000005 the left side is about 500, at most 1000, so they count as equal. When
    // one value is 0 the bound is 0 and only an exact match passes; a NaN never does.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

ThumbnailWidget::ThumbnailWidget(IHostAdapter* hostAdapter, int size) : QFrame(nullptr), host(hostAdapter)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // Equal minimum and maximum fix the size, so a layout cannot stretch the frame and the canvas
    // measured in Build keeps fitting.
    setMinimumSize(size, size);
    setMaximumSize(size, size);
}

// May run while a worker still reads. The watcher is disconnected first, so no ReadFinished
// reaches the dead widget; a job in flight is only told to stop, not waited for.
ThumbnailWidget::~ThumbnailWidget()
{
    DropPendingRead();
    if (runningAbort)
        runningAbort->aborted = true;
}

bool ThumbnailWidget::CancelPendingRenders()
{
    g_pendingPaths.clear();
    if (g_runningAbort)
        g_runningAbort->aborted = true;
    // Still true right after the abort is requested: the flag falls only when RunRendering itself
    // leaves its loop, which needs the stack to unwind first.
    return g_rendering;
}

QStringList ThumbnailWidget::PendingPaths()
{
    return g_pendingPaths;
}

bool ThumbnailWidget::IsRendering()
{
    return g_rendering;
}

// Fills each colour sample with 41 and then sets alpha to opaque. The alpha step comes last
// because the loop may cover the alpha sample too: four samples with alpha end as 41, 41, 41 and
// 255.
Pixel<unsigned char> ThumbnailWidget::BackgroundPixel() const
{
    Pixel<unsigned char> pixel(host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>()));
    for (int32_t i = 0; i < pixel.format.samplesPerPixel && i < Pixel<unsigned char>::kMaxSamples; ++i)
        pixel.data[i] = 41;
    if (pixel.format.hasAlpha)
        *pixel.AlphaSample() = 255;
    return pixel;
}

// Chooses between two forms of the host's colour correction. Plain three-sample images without
// alpha are corrected in their own layout; alpha, gray, CMYK and other sample counts are converted
// by the host into 32-bit pixels.
QImage ThumbnailWidget::MakeDisplayImage(Image<unsigned char>& image)
{
    const int w = image.Width();
    const int h = image.Height();
    const PixelFormat& format = image.format;
    if (format.hasAlpha || format.colorModel == ColorModelGray || format.colorModel == ColorModelCMYK ||
        format.samplesPerPixel != 3) {
        // QImage reports a failed allocation by being null instead of throwing. Turning that into
        // bad_alloc gives RunBuildStep the chance to tell the user.
        QImage corrected(w, h, QImage::Format_ARGB32);
        if (corrected.isNull())
            throw std::bad_alloc();
        host->ColorCorrectForDisplay(image, IntPoint(0, 0), reinterpret_cast<uint32_t*>(corrected.bits()));
        return corrected;
    }
    // Corrected in place on a copy: the caller's pixels stay as they are.
    Image<unsigned char> copy(format, image.Bounds());
    copy.CopyRectFrom(image, image.Bounds());
    host->ColorCorrectForDisplay(copy, IntPoint(0, 0), nullptr);
    // This QImage only borrows the pixels of the local copy, with that buffer's own row stride.
    // The deep copy returned below is needed because the buffer is gone once the function returns.
    const QImage wrapped(copy.buffer.data, w, h, copy.buffer.rowBytes, QImage::Format_RGB888);
    return wrapped.copy(0, 0, w, h);
}

// Everything tied to the old image is invalidated before anything new is built. It can be called
// from the nested event loop of a running job, so it raises the generation, by which RunRendering
// knows to throw that job's result away.
void ThumbnailWidget::NewImage()
{
    g_pendingPaths.clear();
    cache.clear();
    recentlyUsed.clear();
    ++generation;
    if (runningAbort)
        runningAbort->aborted = true;
    // A read still under way shows the image it was started for.
    DropPendingRead();
    // Nothing to show before the current image's pixels are there (the
    // window calls again when they arrive).
    if (!PreviewHasImage(host))
        return;
    RunBuildStep([this] { Build(); });
}

// Shared by the build on the spot and the one after a worker's read, so both treat failures alike:
// memory shortage gets a message, other exceptions are swallowed. The repaint is asked for in
// either case.
void ThumbnailWidget::RunBuildStep(const std::function<void()>& step)
{
    try {
        step();
        outOfMemory = false;
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        MessageBoxRequest request;
        request.parent = QApplication::focusWidget();
        request.title = QStringLiteral("Didora");
        request.text = tr("The filter ran out of available memory while rendering the preview image.");
        request.icon = QMessageBox::Critical;
        request.buttons = QMessageBox::Ok;
        request.defaultButton = QMessageBox::NoButton;
        MessageBoxSeam::Show(request);
    } catch (...) {
        // A host that fails its answers leaves the previous pictures.
    }
    update();
}

void ThumbnailWidget::DropPendingRead()
{
    // A finished notification that still carries the old number no longer matches and is ignored
    // by ReadFinished.
    ++readSerial;
    readPending = false;
    pendingFootprint.reset();
    if (readWatcher) {
        // ReadFinished calls this from inside the watcher's own signal, so deleting the watcher
        // here at once would destroy the sender in mid-emission. Ownership is released and the
        // deletion left to the event loop. The worker itself is not stopped; its outcome just goes
        // unused.
        readWatcher->disconnect(this);
        readWatcher.release()->deleteLater();
    }
}

void ThumbnailWidget::Build()
{
    // Set before anything that can throw or return early. Otherwise each paint after a failed or
    // still waiting build would start another one through paintEvent.
    built = true;
    BuildPlan plan;
    const QRect cr = contentsRect();
    plan.canvasRect = Rect(0, 0, cr.width() - 1, cr.height() - 1);
    plan.filterBounds = host->FilterBounds();
    plan.format = host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());

    const int32_t W = plan.filterBounds.Width();
    const int32_t H = plan.filterBounds.Height();
    const int32_t cw = plan.canvasRect.Width();
    const int32_t ch = plan.canvasRect.Height();
    boost::shared_ptr<Image<unsigned char>> scaled;
    if (!host->ImageIds().isEmpty() && W > 0 && H > 0 && cw > 0 && ch > 0) {
        int32_t w = W;
        int32_t h = H;
        // The image is only ever reduced, by the larger of the two ratios so that both sides fit.
        // With 6000 x 4000 on a 200 x 200 canvas, m is max(30, 20) = 30, giving 200 x 133. The
        // lower limit of 1 matters for extreme shapes: 10000 x 10 gives m = 50 and a height of
        // 0.2, which is raised to 1.
        if (W > cw || H > ch) {
            const double m = std::max(double(W) / cw, double(H) / ch);
            w = std::max(1, std::min(cw, int32_t(W / m)));
            h = std::max(1, std::min(ch, int32_t(H / m)));
        }
        const Pixel<unsigned char> background = BackgroundPixel();
        if (w != W || h != H) {
            // Scaling the whole image down takes long on a large photo: a
            // host that can hand the read over reads on a worker, and the
            // navigator is finished when the pixels arrive.
            DetachedPyramidReads::Read read;
            if (auto* detached = dynamic_cast<DetachedPyramidReads*>(host)) {
                HostReadGuard guard;
                read = detached->DetachInputRead(IntPoint(w, h));
            }
            // An empty read means the host cannot hand this one over; the code then goes on to the
            // read on the spot below.
            if (read) {
                StartRead(plan, read, IntPoint(w, h));
                return;
            }
        }
        // Whatever the host fails to write stays the backdrop.
        scaled = MakeSharedImage(new Image<unsigned char>(plan.format, Rect(0, 0, w, h)));
        scaled->FillWithPixel(background);
        HostReadGuard guard;
        if (w != W || h != H)
            host->ReadInputPixelsAtSize(scaled->buffer, IntPoint(w, h));
        else
            host->ReadPyramidPixels(*scaled, IntPoint(w, h), true);
    }
    // With no image, or with an empty one, scaled is still null here and the result is a canvas of
    // plain backdrop without a placement.
    FinishBuild(plan, scaled);
}

void ThumbnailWidget::StartRead(const BuildPlan& plan, const DetachedPyramidReads::Read& read, const IntPoint& size)
{
    // The number is taken after the drop, since the drop raises it. Taken before, it would never
    // match in ReadFinished.
    DropPendingRead();
    const quint64 serial = readSerial;
    readPending = true;
    pendingPlan = plan;
    // As a build on the spot would: the navigator is shown (the previous
    // one until the pixels are there), no preset is hovered.
    currentPath.clear();
    shownImage = navigatorImage;
    // The worker makes the image, fills it with the backdrop and reads into
    // it as the read on the spot does; nothing of the widget is touched
    // there.
    auto outcome = std::make_shared<ReadOutcome>();
    // Shared by the widget and the worker: if the widget drops the read, the worker's copy of the
    // pointer keeps the outcome alive until it has written to it.
    pendingOutcome = outcome;
    const PixelFormat format = plan.format;
    const Pixel<unsigned char> background = BackgroundPixel();
    // The format, backdrop and size are captured by value, because the widget may be rebuilt or
    // destroyed while the worker runs.
    QFuture<void> future = QtConcurrent::run([outcome, read, format, background, size] {
        try {
            auto image = MakeSharedImage(new Image<unsigned char>(format, Rect(0, 0, size.x, size.y)));
            image->FillWithPixel(background);
            read(*image);
            outcome->image = image;
        } catch (...) {
            // Kept as it is for rethrowing on the UI thread. Left to QtConcurrent, an exception
            // not derived from QException would lose its type, and running out of memory could not
            // be told from other failures.
            outcome->error = std::current_exception();
        }
    });
    readWatcher = std::make_unique<QFutureWatcher<void>>();
    // Connected before setFuture, so that a read that finishes at once is not missed.
    connect(readWatcher.get(), &QFutureWatcherBase::finished, this, [this, serial] { ReadFinished(serial); });
    readWatcher->setFuture(future);
}

// Completes on the UI thread the build that StartRead began. What must outlive the next steps is
// copied out first: DropPendingRead clears the kept view rectangle, and FinishBuild clears the
// hovered path.
void ThumbnailWidget::ReadFinished(quint64 serial)
{
    if (serial != readSerial || !readPending)
        return; // a newer image or build took over
    const std::shared_ptr<ReadOutcome> outcome = std::move(pendingOutcome);
    const std::optional<QRectF> footprint = pendingFootprint;
    const BuildPlan plan = pendingPlan;
    const QString hovered = currentPath;
    // readPending has to be false before the steps below: setCurrentRectangle would otherwise just
    // store the rectangle again, and RunRendering would return without doing anything.
    DropPendingRead();
    RunBuildStep([&] {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        FinishBuild(plan, outcome->image);
    });
    // The view moved, or a preset was hovered, while the pixels were read:
    // its thumbnail shows once rendered.
    if (footprint)
        setCurrentRectangle(*footprint);
    // Restoring the path lets RunRendering show the thumbnail as soon as it is ready, since it
    // compares each finished path with this one.
    currentPath = hovered;
    // Timers that fired during the read found readPending set and did nothing, so the queue needs
    // a new start here.
    if (!g_pendingPaths.isEmpty() && !g_rendering)
        ScheduleRendering();
}

// Composes the new canvas and pictures in local variables and hands them to the members together
// at the end. An exception on the way therefore leaves the previous canvas, placement and pictures
// on show.
void ThumbnailWidget::FinishBuild(const BuildPlan& plan, const boost::shared_ptr<Image<unsigned char>>& scaled)
{
    const Rect& canvasRect = plan.canvasRect;
    const int32_t W = plan.filterBounds.Width();
    const int32_t H = plan.filterBounds.Height();
    const int32_t cw = canvasRect.Width();
    const int32_t ch = canvasRect.Height();
    filterBounds = plan.filterBounds;
    const Pixel<unsigned char> background = BackgroundPixel();

    auto newCanvas = MakeSharedImage(new Image<unsigned char>(plan.format, canvasRect));
    auto newSource = MakeSharedImage(new Image<unsigned char>(plan.format, canvasRect));
    newCanvas->FillWithPixel(background);

    QRect newPlacement;
    if (scaled) {
        const int32_t w = scaled->Width();
        const int32_t h = scaled->Height();
        // The selection is worked out in the coordinates of the reduced image at 0, 0, so its
        // bounds are kept from before the centring.
        const Rect unmoved = scaled->Bounds();
        // Centres the image on the canvas. A 200 x 133 image on 200 x 200 goes to left 0 and top
        // 33, and so covers rows 33 to 165.
        MoveImageTo(*scaled, IntPoint((cw - w) / 2, (ch - h) / 2));
        const Rect placed = scaled->Bounds();
        newPlacement = QRect(QPoint(placed.left, placed.top), QPoint(placed.right, placed.bottom));
        newCanvas->CopyRectFrom(*scaled, placed);

        scaledMask.reset();
        fullMask.reset();
        if (host->HasSelectionMask()) {
            HostReadGuard guard;
            boost::shared_ptr<KWImageBuffer> mask = host->MaskBuffer();
            if (mask && mask->bytesPerSample == 1) {
                // A mask with one byte per sample is shared with the host as it is; a deeper one
                // is first converted into an 8-bit copy.
                fullMask = mask;
            } else if (mask) {
                auto copy = MakeSharedImageBuffer(new KWImageBuffer(mask->bounds, 1, 1));
                PixelFormat maskFormat(ColorModelGray, 1, false);
                CopyMaskBuffer(maskFormat, mask, *copy);
                fullMask = copy;
            }
            Rect selection = host->SelectionBounds();
            // Brings the selection to the reduced scale. With 6000 columns reduced to 200 the
            // divisor is 30, so a selection edge at column 600 lands at 20. The intersection then
            // cuts off what lies outside the image.
            selection.DivideOutwardXY(double(W) / w, double(H) / h);
            selection.Intersect(unmoved);
            auto maskImage = MakeSharedImage(new SingleChannelImage<unsigned char>(selection));
            // Zeroed first, so that samples the host does not write have a defined value.
            maskImage->Fill(0);
            host->ReadThumbnailPixels(*maskImage, IntPoint(w, h));
            scaledMask = maskImage;
        }
    }
    // RunRendering cuts its input from this second copy, not from the canvas that is displayed.
    newSource->CopyRectFrom(*newCanvas, canvasRect);
    QImage display = MakeDisplayImage(*newCanvas);

    canvas = newCanvas;
    sourceCanvas = newSource;
    scaledImage = scaled;
    placement = newPlacement;
    // Until setCurrentRectangle reports the visible part, the rectangle frames the whole image.
    viewRect = placement.isNull() ? QRectF()
                                  : QRectF(placement.left(), placement.top(), placement.right() - placement.left() + 1,
                                           placement.bottom() - placement.top() + 1);
    navigatorImage = display;
    shownImage = navigatorImage;
    currentPath.clear();
}

// Clearing the path also means that a job still running for the preset caches its thumbnail
// without putting it on screen.
void ThumbnailWidget::RevertToNeutral()
{
    shownImage = navigatorImage;
    currentPath.clear();
    update();
}

void ThumbnailWidget::paintEvent(QPaintEvent* event)
{
    // A paint that arrives in the middle of a host read must not start another one; it is put off
    // by asking for a new paint.
    if (HostReadDepth() != 0) {
        update();
        return;
    }
    if (!built) {
        // The first paint builds; without an image the window's next
        // NewImage builds instead of a paint loop.
        if (!outOfMemory) {
            HostReadGuard guard;
            NewImage();
        }
        return;
    }
    HostReadGuard guard;
    const QRect cr = contentsRect();
    const QRectF inner(cr.x() + 1, cr.y() + 1, cr.width() - 2, cr.height() - 2);
    // Both edges are clamped into the area one pixel inside the contents, so the outline stays
    // within the frame. A view rectangle lying wholly outside gets two equal edges and thus an
    // empty r, for which nothing is painted.
    const auto clampInto = [](double v, double low, double high) { return v < low ? low : std::min(v, high); };
    const double left = clampInto(viewRect.x(), inner.left(), inner.right());
    const double right = clampInto(viewRect.x() + viewRect.width(), inner.left(), inner.right());
    const double top = clampInto(viewRect.y(), inner.top(), inner.bottom());
    const double bottom = clampInto(viewRect.y() + viewRect.height(), inner.top(), inner.bottom());
    const QRectF r(left, top, right - left, bottom - top);
    const QRect aligned = r.toAlignedRect();
    if (r.isEmpty() || aligned.isEmpty() || !cr.contains(aligned))
        return;
    QPainter painter(this);
    QBrush backdrop;
    MakePreviewBackgroundBrush(backdrop);
    painter.fillRect(cr, backdrop);
    if (!shownImage.isNull())
        painter.drawImage(QRectF(cr), shownImage, QRectF(shownImage.rect()));
    // Two outlines, a half-transparent black one set in by a pixel and a white one around it, keep
    // the rectangle visible on light and dark pictures alike.
    painter.setPen(QPen(QColor(0, 0, 0, 128), 1));
    painter.drawRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2));
    painter.setPen(QPen(QColor(255, 255, 255, 255), 1));
    painter.drawRect(r);
    // Ended by hand because the base class opens its own painter on this widget, and Qt allows
    // only one active painter per device.
    painter.end();
    QFrame::paintEvent(event);
}

// Converts image pixels to widget coordinates: scale by placement size over filter bounds, then
// add the image's place on the canvas and the offset of the contents inside the frame.
void ThumbnailWidget::setCurrentRectangle(QRectF footprint)
{
    if (readPending) {
        // Placed on the picture being read once it is there.
        pendingFootprint = footprint;
        return;
    }
    const int32_t fbw = filterBounds.Width();
    const int32_t fbh = filterBounds.Height();
    if (placement.isNull() || fbw <= 0 || fbh <= 0)
        return;
    const double sx = double(placement.right() - placement.left() + 1) / fbw;
    const double sy = double(placement.bottom() - placement.top() + 1) / fbh;
    double w = footprint.width() * sx;
    double h = footprint.height() * sy;
    // Written as a negated test so that a NaN size is caught as well as a zero or negative one;
    // both sides then become 0.
    if (!(w > 0 && h > 0))
        w = h = 0;
    const QRect cr = contentsRect();
    const double x = footprint.x() * sx + (placement.left() + cr.left());
    const double y = footprint.y() * sy + (placement.top() + cr.top());
    if (NearlyEqual(x, viewRect.x()) && NearlyEqual(y, viewRect.y()) && NearlyEqual(w, viewRect.width()) &&
        NearlyEqual(h, viewRect.height()))
        return;
    viewRect = QRectF(x, y, w, h);
    QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
}

void ThumbnailWidget::mousePressEvent(QMouseEvent* event)
{
    Recentre(event);
}

void ThumbnailWidget::mouseMoveEvent(QMouseEvent* event)
{
    Recentre(event);
}

// Turns a left-button position into fractions of the image, measured from the middle of the
// placement so that the middle gives 0.5. The preview answers through setCurrentRectangle; the
// rectangle is not moved here.
void ThumbnailWidget::Recentre(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        // Other buttons, and moves without the left button held, are passed on to the parent
        // widget.
        event->ignore();
        return;
    }
    event->accept();
    // Before an image is placed there is nothing to point at.
    if (placement.isNull())
        return;
    // floor(x + 0.5) rounds the same way on both sides of zero, which matters when a drag leaves
    // the widget: -3.7 becomes -4, where a plain cast would give -3.
    const int px = int(std::floor(event->localPos().x() + 0.5));
    const int py = int(std::floor(event->localPos().y() + 0.5));
    const int mx = (placement.left() + placement.right()) / 2;
    const int my = (placement.top() + placement.bottom()) / 2;
    // With a placement from 0 to 200 the middle is 100, so a press at 150 gives 50 / 201 + 0.5,
    // about 0.749. Positions beside the image are clamped to its edge.
    const double relX = std::clamp(double(px - mx) / (placement.right() - placement.left() + 1) + 0.5, 0.0, 1.0);
    const double relY = std::clamp(double(py - my) / (placement.bottom() - placement.top() + 1) + 0.5, 0.0, 1.0);
    // Drag events that stay on the same point emit and count nothing. The stored fractions start
    // at -1, outside the clamped range, so the first press always gets through.
    if (Differs(relX, lastRelX) || Differs(relY, lastRelY)) {
        emit viewRecentered(relX, relY);
        UiUsageCounts()[QStringLiteral("NavigatorUsed")] += 1;
    }
    lastRelX = relX;
    lastRelY = relY;
}

// Rendering is started from the event loop, never inside the calling slot, so hovering stays
// responsive. Several timers may be pending at once: one that fires during a run returns at once,
// and one that finds the queue empty renders nothing.
void ThumbnailWidget::ScheduleRendering(int delayMs)
{
    QTimer::singleShot(delayMs, this, &ThumbnailWidget::RunRendering);
}

void ThumbnailWidget::Touch(const QString& path)
{
    recentlyUsed.removeAll(path);
    recentlyUsed.append(path);
}

// Keeps the cache and the usage list in step: each stored path is in both, and each one dropped
// leaves both. Storing a 65th path removes the one at the front, which was used longest ago.
void ThumbnailWidget::StoreThumbnail(const QString& path, const QImage& thumbnail)
{
    cache.insert(path, thumbnail);
    Touch(path);
    while (recentlyUsed.size() > kMaxCachedThumbnails)
        cache.remove(recentlyUsed.takeFirst());
}

// On a cache miss the frame keeps its present picture until RunRendering delivers the new one.
// Going to the front of the queue lets the hovered preset overtake presets queued in advance, even
// during a run, since the loop takes the first path each time.
void ThumbnailWidget::ShowThisSetting(QString path)
{
    if (path == currentPath)
        return;
    currentPath = path;
    if (path.isEmpty()) {
        shownImage = navigatorImage;
        update();
        return;
    }
    if (cache.contains(path)) {
        Touch(path);
        shownImage = cache.value(path);
        update();
        return;
    }
    g_pendingPaths.prepend(path);
    if (!g_rendering)
        ScheduleRendering();
}

// No check for duplicates is needed: RunRendering skips a path that is cached by the time its turn
// comes.
void ThumbnailWidget::PreRenderTheseSettings(QStringList paths)
{
    if (!paths.isEmpty())
        g_pendingPaths.append(paths);
    if (!g_rendering)
        ScheduleRendering();
}

void ThumbnailWidget::ReRenderTheseSettings(QStringList paths)
{
    g_pendingPaths.clear();
    for (const QString& path : paths) {
        // The old thumbnail has to go, because RunRendering passes over paths that are still
        // cached.
        cache.remove(path);
        recentlyUsed.removeAll(path);
    }
    if (paths.isEmpty())
        return;
    g_pendingPaths.append(paths);
    if (!g_rendering)
        ScheduleRendering();
}

void ThumbnailWidget::ReRenderCachedSettings()
{
    QStringList collected;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        // Paths already waiting are left out, so that they are not queued twice.
        if (!g_pendingPaths.contains(it.key(), Qt::CaseSensitive))
            collected.append(it.key());
    }
    if (collected.isEmpty())
        return;
    // Cleared only after the paths were collected from it; without this the loop would find each
    // one cached and skip it.
    cache.clear();
    recentlyUsed.clear();
    g_pendingPaths.append(collected);
    if (!g_rendering)
        ScheduleRendering();
}

// Runs the shared queue with this widget's source, host and cache. Each job turns a nested event
// loop, so the queue, the hovered path and the generation can change during RunRenderJob and are
// looked at again after it.
void ThumbnailWidget::RunRendering()
{
    // While the navigator's pixels are read the thumbnails wait for them
    // (the pictures there are the previous image's).
    if (readPending || !scaledImage || !sourceCanvas || g_rendering)
        return;
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return;
    // Set before the first job, so that a timer firing in a job's nested loop cannot start a
    // second run on top of this one.
    g_rendering = true;
    const quint64 runGeneration = generation;
    bool retryLater = false;
    try {
        const boost::shared_ptr<Filter> filter = MakeDidoraFilter(bridge->filter->kind);
        const PixelFormat format = host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
        const Pixel<unsigned char> background = BackgroundPixel();
        // The run keeps what its jobs read, whatever a NewImage in a job's
        // nested loop replaces.
        const boost::shared_ptr<Image<unsigned char>> scaled = scaledImage;
        const boost::shared_ptr<Image<unsigned char>> canvasSource = sourceCanvas;
        const boost::shared_ptr<SingleChannelImage<unsigned char>> runMask = scaledMask;
        const boost::shared_ptr<KWImageBuffer> runFullMask = fullMask;
        const Rect centred = scaled->Bounds();
        auto source = MakeSharedImage(new Image<unsigned char>(format, centred));
        source->CopyRectFrom(*canvasSource, centred);
        auto result = MakeSharedImage(new Image<unsigned char>(format, centred));
        // The job works on an image that starts at 0, 0, while the canvas holds it centred: 0, 33
        // to 200, 166 becomes 0, 0 to 200, 133. The views below are made after the move so that
        // they describe the moved bounds.
        MoveImageTo(*source, IntPoint(0, 0));
        MoveImageTo(*result, IntPoint(0, 0));
        const auto sourceView = MakeSharedImageBuffer(new KWImageBuffer(source->buffer));
        const auto resultView = MakeSharedImageBuffer(new KWImageBuffer(result->buffer));
        boost::shared_ptr<KWImageBuffer> maskView;
        if (runMask && runFullMask)
            maskView = MakeSharedImageBuffer(new KWImageBuffer(runMask->buffer));
        const Rect fullBounds = host->FilterBounds();
        // Reduction of the whole image, such as 200 / 6000 = 0.033, which the job receives along
        // with the full-size bounds. The test avoids dividing by a zero width.
        const double scale = fullBounds.Width() > 0 ? double(scaled->Width()) / fullBounds.Width() : 1.0;

        while (!g_pendingPaths.isEmpty() && generation == runGeneration) {
            const QString path = g_pendingPaths.takeFirst();
            if (cache.contains(path))
                continue;
            // A preset that cannot be read has no thumbnail: rendering the
            // current setting instead would show the wrong picture under its
            // name.
            ParameterMap parameters = bridge->currentParameters;
            if (!ReadPresetFile(path, parameters))
                continue;
            // The driver renders one job at a time: wait for the other one.
            if (IsRenderJobRunning()) {
                // Back to the front, so the order of the queue is kept for the retry.
                g_pendingPaths.prepend(path);
                retryLater = true;
                break;
            }
            // The result buffer is reused for each preset. Starting from the unfiltered source
            // keeps the previous preset's pixels out of whatever this job does not write.
            result->CopyOverlapFrom(*source);

            RenderJob job;
            LowPriorityAbort abort;
            job.delegate = &abort;
            job.filter = filter;
            job.scale = scale;
            job.multithreaded = true;
            job.isStandalone = host->IsStandalone();
            job.layerTransparencyIsMask = host->UsesLayerTransparency();
            job.parameters = parameters;
            job.pixelFormat = format;
            job.filterRect = fullBounds;
            job.selectionRect = host->SelectionBounds();
            job.imageRect = host->ImageBounds();
            job.scaledFilterRect = source->Bounds();
            // Without a mask the whole reduced image counts as selected.
            job.scaledSelectionRect = maskView ? maskView->bounds : source->Bounds();
            job.imageState = VariantToInt(parameters.value(FourCC("RndS")));
            job.purpose = 3;
            job.applyFlag = false;
            job.source = sourceView;
            job.destination = resultView;
            job.scaledMask = maskView;
            job.fullMask = maskView ? runFullMask : boost::shared_ptr<KWImageBuffer>();

            runningAbort = &abort;
            g_runningAbort = &abort;
            const KWResult rendered = RunRenderJob(job);
            // Both pointers refer to a local of this loop turn, so they are cleared as soon as the
            // job returns and before anything else could use them.
            runningAbort = nullptr;
            g_runningAbort = nullptr;

            // A new image arrived during the job: the result shows the
            // previous one.
            if (generation != runGeneration)
                break;
            if (rendered.Code() != KWResult::Done) {
                // Another render took the driver between the check above and this job's start, so
                // the preset is tried again. Other failures, an abort among them, skip the preset
                // without caching anything.
                if (rendered.Code() == -1 && IsRenderJobRunning()) {
                    g_pendingPaths.prepend(path);
                    retryLater = true;
                    break;
                }
                continue;
            }
            Image<unsigned char> thumbnail(format, canvasSource->Bounds());
            thumbnail.FillWithPixel(background);
            // The result is moved to its centred place just for the copy onto the backdrop, then
            // back to 0, 0, where the next turn's copy from the source expects it.
            MoveImageTo(*result, centred.TopLeft());
            thumbnail.CopyOverlapFrom(*result);
            MoveImageTo(*result, IntPoint(0, 0));
            const QImage display = MakeDisplayImage(thumbnail);
            StoreThumbnail(path, display);
            // The pointer may have moved on during the job. The thumbnail is cached either way but
            // shown only if its preset is still the current one.
            if (path == currentPath) {
                shownImage = display;
                update();
            }
        }
    } catch (...) {
        // Out of memory or a failing host: no thumbnail, no message; the
        // preset is rendered again when it is hovered again.
    }
    // Slots that queued paths during the run started no timer because this flag was set. If the
    // run ended early for a new image, those paths are therefore scheduled here; after a busy
    // driver the wait is 50 ms.
    g_rendering = false;
    if (retryLater)
        ScheduleRendering(kBusyRetryMs);
    else if (generation != runGeneration && !g_pendingPaths.isEmpty())
        ScheduleRendering();
}

} // namespace didora
