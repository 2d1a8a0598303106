/*
 * Paints the filtered picture, the original or a split of both into a graphics view, and starts
 * the renderer's two steps. A render step waits until a paint has handed the view's geometry to
 * the renderer; the renderer's signals then ask for repaints, which fetch whatever pixmap is
 * current. drawBackground draws the picture with its shadow and name, drawForeground the progress
 * bar on top. m_geometryChanged marks a zoom or image change that the next paint must pass on, and
 * m_errorSinceParameters keeps one failure from being reported at every paint. Error boxes raised
 * while painting or starting a step are deferred to the event loop.
 */
#include "ui/preview/Preview.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/core/AbortTester.h"
#include "engines/GaussianBlurIIR.h"
#include "image/core/Image.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/preview/PreviewServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace didora {

namespace {

// The lower limit gives way to kMinimumSide for small images, see SetZoom.
constexpr double kMinimumZoom = 0.01;
constexpr double kMaximumZoom = 32.0;
/// The image is never drawn smaller than this many pixels a side.
constexpr double kMinimumSide = 3.0;
const QColor kSurround(140, 140, 140);

/// Saves the painter and restores it on every way out.
class PainterState {
public:
    explicit PainterState(QPainter* painter) : m_painter(painter) { m_painter->save(); }
    ~PainterState() { m_painter->restore(); }
    // A copy would restore the painter a second time and unbalance its state stack.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter* m_painter;
};

} // namespace

Preview::Preview(QObject* parent, IHostAdapter* host) : QGraphicsScene(parent), m_renderer(host), m_host(host)
{
    // Qt can pass an error object through a queued connection only when its type is registered, so
    // this comes before the connections.
    RegisterPreviewErrorMetaType();
    setBackgroundBrush(QBrush(Qt::gray, Qt::SolidPattern));
    ResetForNewImage();
    // No pixmap is kept here: the repaint asks the renderer for its current one.
    connect(&m_renderer, &TileRenderer::newPixmapAvailable, this, [this] { update(); });
    connect(&m_renderer, &TileRenderer::renderingError, this, &Preview::showError);
    connect(&m_renderer, &TileRenderer::sourceReadFailed, this, &Preview::SourceReadFailed);
    connect(&m_renderer, &TileRenderer::FullResCompleted, this, &Preview::allDone);
    connect(&m_renderer, &TileRenderer::forcePipelineRerun, this, &Preview::forwardRerunRequest);
    connect(&m_progressTimer, &QTimer::timeout, this, &Preview::updateProgress);
    BuildShadowTiles();
}

Preview::~Preview()
{
    // A view scrolls when its scene leaves it and calls back into the scene
    // (PreviewView::scrollContentsBy): the views let go while this object is
    // still whole, not from the base class's destructor.
    for (QGraphicsView* view : views())
        view->setScene(nullptr);
}

void Preview::ResetForNewImage()
{
    const IntPoint size = PreviewOutputSize(m_host);
    setSceneRect(QRectF(0, 0, size.x, size.y));
    m_geometryChanged = true;
    // Holds back the render steps until drawBackground has run for the new image, see
    // ReadyForRenderStep.
    m_layoutDone = false;
    // A failure of the previous image must not keep the new one from being painted or from
    // reporting its own.
    m_errorSinceParameters = false;
    // Whatever the tiles hold belongs to the previous image.
    m_renderer.DropSources();
    m_overlayFont = QFont(font().family(), 10);
    m_imageName = m_host ? m_host->ImageName() : QString();
    m_imageNameSize =
        m_imageName.isEmpty() ? QSize(0, 0) : QFontMetrics(m_overlayFont).size(Qt::TextSingleLine, m_imageName);
    update();
}

// Clamps the zoom, then raises it until both sides reach kMinimumSide. An image of 100 x 50 asked
// for 0.01 goes to 0.03 for its width, then to 0.06 for its height; the second step only raises
// the zoom, so the width still fits. Returns false, without a signal, when nothing changed. No
// repaint is requested here: the new zoom reaches the renderer with the next paint.
bool Preview::SetZoom(double z)
{
    double zoom = std::max(kMinimumZoom, std::min(kMaximumZoom, z));
    const QRectF r = sceneRect();
    if (r.width() > 0 && zoom * r.width() < kMinimumSide)
        zoom = kMinimumSide / r.width();
    if (r.height() > 0 && zoom * r.height() < kMinimumSide)
        zoom = kMinimumSide / r.height();
    if (zoom == m_zoom)
        return false;
    m_zoom = zoom;
    m_geometryChanged = true;
    emit CurrentZoomChanged(m_zoom);
    return true;
}

bool Preview::StopRenderingAndWait()
{
    m_renderer.CancelAndWait();
    return true;
}

void Preview::abortRendering()
{
    m_renderer.CancelAll();
}

void Preview::setSplitMode(SPLITMODE newMode)
{
    m_splitMode = newMode;
    update();
}

void Preview::setShowOriginal(bool show)
{
    m_showOriginal = show;
    update();
}

void Preview::allDone()
{
    // drawForeground stops reading the renderer's progress once it has none to show, so the full
    // bar of the last frame comes from this value.
    m_progress = 1.0;
    if (m_progressShown)
        update();
    emit PreviewProcessingDone();
}

void Preview::updateProgress()
{
    // The second condition grants one more paint after the work has ended, in which drawForeground
    // retires the bar.
    if (m_renderer.ShowProgress() || m_progressShown)
        update();
}

// Shows the box at once. The renderer's renderingError comes straight here, without the
// once-per-parameters check that HandleFailure and SourceReadFailed make; only an empty message or
// a box already open stops it.
void Preview::showError(PreviewErrorException e)
{
    if (m_errorBoxShown || e.message.isEmpty())
        return;
    // Set around the call because events handled while the box is open can bring further errors,
    // which would stack boxes.
    m_errorBoxShown = true;
    MessageBoxRequest request;
    // QApplication::focusWidget needs a QApplication; under a plain QCoreApplication the box gets
    // no parent.
    request.parent = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::focusWidget() : nullptr;
    request.title = QStringLiteral("Didora");
    request.text = e.message;
    request.icon = QMessageBox::Critical;
    request.buttons = QMessageBox::Ok;
    request.defaultButton = QMessageBox::NoButton;
    MessageBoxSeam::Show(request);
    UiUsageCounts()[QStringLiteral("PreviewErrorDisplayed")] += 1;
    m_errorBoxShown = false;
}

// Leaves the box to the event loop, so that it does not open inside the paint or render step that
// failed. Errors arriving before it opens are dropped.
void Preview::PostError(const PreviewErrorException& e)
{
    if (m_errorPosted || m_errorBoxShown || e.message.isEmpty())
        return;
    m_errorPosted = true;
    // With this object as context, the call is discarded if the scene is destroyed first.
    QTimer::singleShot(0, this, [this, e] {
        m_errorPosted = false;
        showError(e);
    });
}

// Called from inside catch (...) blocks, where the exception being handled is still current.
// Records the failure and tells the user only if none was recorded since the flag was last
// cleared.
void Preview::HandleFailure()
{
    const KWResult failure = CurrentPreviewFailure();
    if (failure.Code() == KWResult::Done)
        return; // a cancelled read: tried again at the next paint
    // Paints and render requests of the same parameters and view fail alike:
    // the user hears of it once.
    const bool told = m_errorSinceParameters;
    m_errorSinceParameters = true;
    if (!told)
        PostError(PreviewErrorException(failure));
}

void Preview::SourceReadFailed(const PreviewErrorException& e)
{
    const bool told = m_errorSinceParameters;
    m_errorSinceParameters = true;
    if (!told)
        PostError(e);
}

// True when a render step may start now. Without an image or a view the request is dropped;
// without a layout a paint is requested and the work is tried again after 1 ms. That retry enters
// at step 1, even when step 2 was asked for.
bool Preview::ReadyForRenderStep()
{
    if (!PreviewHasImage(m_host) || views().isEmpty())
        return false;
    if (!m_layoutDone) {
        update();
        QTimer::singleShot(1, this, &Preview::RunFilterStep1);
        return false;
    }
    return true;
}

void Preview::RunFilterStep1()
{
    if (!ReadyForRenderStep())
        return;
    try {
        m_progress = 0.0;
        // By then ShowProgress may have become true; this paint lets the bar appear even if no
        // pixmap has arrived.
        QTimer::singleShot(100, this, [this] { update(); });
        m_renderer.Step1();
    } catch (...) {
        HandleFailure();
        // Left set, the flag would take the next paint past the error check in drawBackground and
        // the same failure would be raised again.
        m_geometryChanged = false;
    }
}

void Preview::RunFilterStep2()
{
    if (!ReadyForRenderStep())
        return;
    // Drives updateProgress every 100 ms while the work runs.
    m_progressTimer.start(100);
    m_renderer.Step2();
}

void Preview::drawBackground(QPainter* painter, const QRectF& rect)
{
    // m_painting turns away a paint that starts while another is in progress, for instance through
    // events handled during rendering.
    if (m_zoom == 0.0 || m_painting)
        return;
    if (!PreviewHasImage(m_host)) {
        // With no picture there is nothing to lay out, so the pending change counts as settled.
        m_geometryChanged = false;
        m_layoutDone = true;
        painter->fillRect(rect, Qt::white);
        if (PreviewImageLoading(m_host))
            DrawLoadingNotice(painter);
        return;
    }
    GeneralFilter* bridge = GeneralFilter::Instance();
    const ParameterMap current = bridge ? bridge->currentParameters : ParameterMap();
    if (m_errorSinceParameters) {
        // The same paint would fail again and raise the same box again.
        if (!m_geometryChanged && current == m_parametersAtLastPaint)
            return;
        m_errorSinceParameters = false;
    }
    m_painting = true;
    // Stored before painting, so that a failure in PaintImage is later compared with the
    // parameters that caused it.
    m_parametersAtLastPaint = current;
    try {
        PaintImage(painter, rect);
    } catch (...) {
        HandleFailure();
        m_geometryChanged = false;
    }
    m_painting = false;
}

// Draws one frame in viewport pixels. After a geometry change it first gives the renderer the new
// view, and at the end announces the visible part; m_geometryChanged is cleared last because both
// ends test it. Exceptions pass through to drawBackground.
void Preview::PaintImage(QPainter* painter, const QRectF& rect)
{
    QGraphicsView* view = views().isEmpty() ? nullptr : views().first();
    // Returns with m_geometryChanged still set, so the change waits for a paint that has a view.
    if (!view)
        return;
    const QRect viewport(0, 0, view->viewport()->width(), view->viewport()->height());
    const IntPoint size = PreviewOutputSize(m_host);
    if (m_geometryChanged) {
        const QRectF scene(0, 0, size.x, size.y);
        if (sceneRect() != scene)
            setSceneRect(scene);
        // Work under way was started for the old geometry, so a rerun is requested before the view
        // changes.
        if (m_renderer.LowRes().IsBusy() || m_renderer.FullRes().IsBusy())
            m_renderer.forwardRerunRequest();
        // The returned offset is the picture's top left corner in the viewport; it is kept, since
        // paints without a geometry change reuse it.
        const QPoint offset = m_renderer.SetView(rect, sceneRect(), QRectF(viewport), m_zoom);
        m_offsetX = offset.x();
        m_offsetY = offset.y();
        m_layoutDone = true;
    }
    // Taken after setSceneRect, so that it is cut to the current image size.
    const QRectF visible = rect.intersected(sceneRect());

    {
        PainterState state(painter);
        // The pixmaps are drawn one to one at the offset; the view's zoom would scale them a
        // second time.
        painter->resetTransform();
        painter->fillRect(viewport, kSurround);
        const bool alpha = m_host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>()).hasAlpha;
        QBrush backdrop;
        if (alpha)
            MakePreviewBackgroundBrush(backdrop);
        const QPoint screenPoint = view->viewport()->mapToGlobal(QPoint(m_offsetX, m_offsetY));

        const QPixmap* pixmap =
            m_showOriginal ? m_renderer.FullOriginalPixmap(screenPoint) : m_renderer.CurrentPixmap(screenPoint);
        int imageBottom = m_offsetY;
        if (pixmap && !pixmap->isNull()) {
            const int w = pixmap->width();
            const int h = pixmap->height();
            // Transparent pixels would otherwise show the gray surround instead of the backdrop.
            if (alpha)
                painter->fillRect(QRect(m_offsetX, m_offsetY, w, h), backdrop);
            painter->drawPixmap(m_offsetX, m_offsetY, *pixmap);
            DrawShadow(painter, m_offsetX, m_offsetY, w, h);
            imageBottom = m_offsetY + h;
        }

        // Lays part of the original over the picture already drawn. The plain modes put it in the
        // top or left half, the _BA modes in the bottom or right; an unknown mode acts as
        // VERTICAL_BA.
        if (m_splitMode != NO_SPLIT) {
            const QPixmap* split = m_renderer.SplitOriginalPixmap(screenPoint);
            if (split && !split->isNull()) {
                const int w = split->width();
                const int h = split->height();
                QRect part;
                QLine border;
                switch (m_splitMode) {
                case HORIZONTAL:
                    part = QRect(0, 0, w, h / 2);
                    border = QLine(m_offsetX, m_offsetY + h / 2, m_offsetX + w, m_offsetY + h / 2);
                    break;
                case VERTICAL:
                    part = QRect(0, 0, w / 2, h);
                    border = QLine(m_offsetX + w / 2, m_offsetY, m_offsetX + w / 2, m_offsetY + h);
                    break;
                case HORIZONTAL_BA:
                    // The remainder, not h / 2, so that an odd size loses no row: with h = 101 the
                    // plain mode covers rows 0 to 49 and this one 50 to 100, both with the border
                    // at 50.
                    part = QRect(0, h / 2, w, h - h / 2);
                    border = QLine(m_offsetX, m_offsetY + h / 2, m_offsetX + w, m_offsetY + h / 2);
                    break;
                case VERTICAL_BA:
                default:
                    part = QRect(w / 2, 0, w - w / 2, h);
                    border = QLine(m_offsetX + w / 2, m_offsetY, m_offsetX + w / 2, m_offsetY + h);
                    break;
                }
                const QRect placed = part.translated(m_offsetX, m_offsetY);
                // Covers the filtered picture first, which would otherwise show through the
                // transparent parts of the original.
                if (alpha)
                    painter->fillRect(placed, backdrop);
                painter->drawPixmap(placed.topLeft(), *split, part);
                painter->setPen(QPen(Qt::gray, 1));
                painter->drawLine(border);
            }
        }

        const int nameHeight = m_imageNameSize.height();
        // The name appears only where the picture leaves room below. In a viewport 600 high with a
        // name 14 high, the picture must end at 585 or above, which is where the text starts.
        if (!m_imageName.isEmpty() && imageBottom <= (viewport.height() - 1) - nameHeight) {
            painter->setFont(m_overlayFont);
            painter->setPen(Qt::black);
            painter->drawText(QRect(QPoint(0, viewport.height() - 1 - nameHeight),
                                    QPoint(viewport.width() - 1, viewport.height() - 1)),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_imageName);
        }
    }

    if (m_geometryChanged) {
        const Rect bounds = m_host->FilterBounds();
        // Converts from preview output pixels to the units of the filter bounds: with bounds 4000
        // wide and an output 2000 wide, sx is 2 and a visible part from 100 with width 500 is sent
        // as 200 and 1000. An empty output size falls back to 1.
        const double sx = size.x > 0 ? double(bounds.Width()) / size.x : 1.0;
        const double sy = size.y > 0 ? double(bounds.Height()) / size.y : 1.0;
        emit CurrentRectangleChanged(
            QRectF(visible.x() * sx, visible.y() * sy, visible.width() * sx, visible.height() * sy));
    }
    m_geometryChanged = false;
}

// Draws the progress bar while the renderer wants one and once more after it has finished, so that
// the full bar is seen before it goes.
void Preview::drawForeground(QPainter* painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    const bool show = m_renderer.ShowProgress();
    QGraphicsView* view = views().isEmpty() ? nullptr : views().first();
    if ((show || m_progressShown) && view) {
        m_progressShown = true;
        PainterState state(painter);
        painter->resetTransform();
        if (show)
            m_progress = m_renderer.Progress();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const int W = view->width();
        const int H = view->height();
        // In a view of 1000 x 800 the bar is 16 high and 200 wide at (400, 720), with r = 5. The
        // gray part starts at (405, 725), is 6 high and at half progress 95 wide, half of 200 - 2
        // * 5. The lower limit of 2 keeps a bar in very low views.
        const int t = std::max(2, static_cast<int>(0.02 * H));
        const int top = static_cast<int>(0.9 * H);
        const int left = static_cast<int>(0.4 * W);
        const int width = static_cast<int>(0.2 * W);
        const int r = static_cast<int>(0.33 * t);
        painter->setBrush(Qt::black);
        painter->setPen(Qt::black);
        painter->drawRoundedRect(QRectF(left, top, width, t), r, r, Qt::AbsoluteSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::gray);
        painter->drawRect(QRectF(left + r, top + r, static_cast<int>((width - 2 * r) * m_progress), t - 2 * r));
    }
    if (!show && m_progressShown) {
        // Cleared after the last frame was drawn; the delayed repaint then removes the bar, as
        // nothing else may ask for one.
        m_progressShown = false;
        QTimer::singleShot(100, this, [this] { update(); });
    }
}

void Preview::DrawLoadingNotice(QPainter* painter) const
{
    QGraphicsView* view = views().isEmpty() ? nullptr : views().first();
    if (!view)
        return;
    // Restores the transform, font and pen changed below, since the painter belongs to the view.
    PainterState state(painter);
    painter->resetTransform();
    const QRect viewport(0, 0, view->viewport()->width(), view->viewport()->height());
    painter->fillRect(viewport, kSurround);
    painter->setFont(m_overlayFont);
    painter->setPen(Qt::black);
    painter->drawText(viewport, Qt::AlignCenter | Qt::TextWordWrap, tr("Opening %1\u2026").arg(m_host->ImageName()));
}

void Preview::BuildShadowTiles()
{
    // Transparent black with a square of alpha 64, blurred: premultiplied,
    // alpha last (the byte order of QImage's ARGB32_Premultiplied).
    Image<unsigned char> image(PixelFormat(ColorModelRGB, 3, true, 0, 1), Rect(0, 0, 24, 24));
    image.Fill(0);
    // The square covers 6 x 6 pixels in the middle of the 24 x 24 tile, leaving 9 pixels on each
    // side for the blur to spread into.
    for (int y = 9; y <= 14; ++y)
        for (int x = 9; x <= 14; ++x)
            image.PixelAddress(x, y)[3] = 64;
    KWResult result;
    DummyAbortTester never;
    GaussianBlurIIR(result, image, 1.8, &never, false, nullptr, 0.0, 0.0);
    // This QImage only wraps the buffer of the local image; the deep copy is what may outlive this
    // function.
    m_shadowImage =
        QImage(image.buffer.data, 24, 24, image.buffer.rowBytes, QImage::Format_ARGB32_Premultiplied).copy();
    // The tile is cut at its centre into four corners of 12 x 12. The edge strips come from row or
    // column 12, next to the cut, where they continue the corners.
    m_shadowTopLeft = m_shadowImage.copy(0, 0, 12, 12);
    m_shadowTopRight = m_shadowImage.copy(12, 0, 12, 12);
    m_shadowBottomLeft = m_shadowImage.copy(0, 12, 12, 12);
    m_shadowBottomRight = m_shadowImage.copy(12, 12, 12, 12);
    m_shadowTop = m_shadowImage.copy(12, 0, 1, 12);
    m_shadowLeft = m_shadowImage.copy(0, 12, 12, 1);
    m_shadowBottom = m_shadowImage.copy(12, 12, 1, 12);
    m_shadowRight = m_shadowImage.copy(12, 12, 12, 1);
}

// Frames the rectangle from outside without touching it, so nothing darkens a transparent picture.
// For one of 100 x 80 at (50, 40) the top left corner piece goes to (38, 28), the bottom right to
// (150, 120), and the left strip covers 12 x 80 from (38, 40).
void Preview::DrawShadow(QPainter* painter, int x, int y, int w, int h) const
{
    painter->drawImage(QPoint(x - m_shadowTopLeft.width(), y - m_shadowTopLeft.height()), m_shadowTopLeft);
    painter->drawImage(QPoint(x + w, y - m_shadowTopRight.height()), m_shadowTopRight);
    painter->drawImage(QPoint(x - m_shadowBottomLeft.width(), y + h), m_shadowBottomLeft);
    painter->drawImage(QPoint(x + w, y + h), m_shadowBottomRight);
    // The edge pieces are one pixel long across the edge: drawn stretched
    // along it (without smoothing) they give every row or column the same
    // pixels as one copy each would.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(x - m_shadowLeft.width(), y, m_shadowLeft.width(), h), m_shadowLeft);
    painter->drawImage(QRect(x + w, y, m_shadowRight.width(), h), m_shadowRight);
    painter->drawImage(QRect(x, y - m_shadowTop.height(), w, m_shadowTop.height()), m_shadowTop);
    painter->drawImage(QRect(x, y + h, w, m_shadowBottom.height()), m_shadowBottom);
    // The caller goes on drawing with this painter, so its hint is put back.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace didora
