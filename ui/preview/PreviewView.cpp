/*
 * Shows the preview scene in a view that zooms and pans, and turns mouse, wheel, key and drop
 * input into zoom changes, tool switches and signals. The scene holds the zoom factor: a zoom path
 * calls SetZoom on it first, then ApplyZoom copies the factor into the view's transform, and
 * geometryChanged tells listeners. chosenTool keeps the tool that was picked, while toolMode is
 * the one in force, so a held key can swap tools for a while. fitMode records that the image
 * follows the window size; scrollContentsBy clears it, so code that wants the view to stay fitted
 * sets it last.
 */
#include "ui/preview/PreviewView.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/Analytics.h"
#include "ui/controls/UiIcons.h"
#include "ui/preview/Preview.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace didora {

// Must stay in strictly descending order: both searches below return the first match and rely on
// it.
const double ZoomLevels[kZoomLevelCount] = {32,     16,   12,     8,    7,      6,     5,     4,     3,
                                            2,      1,    0.6667, 0.5,  0.3333, 0.25,  0.167, 0.125, 0.0833,
                                            0.0625, 0.05, 0.04,   0.03, 0.02,   0.015, 0.01};

// Scans from the smallest level, so the first one above the zoom is the nearest: 0.3 gives 0.3333.
// A zoom between levels, as fitting or the wheel leaves it, thus snaps back onto the table. From
// 16 upwards the loop finds nothing and the result is 32.
double NextZoomLevelUp(double zoom)
{
    for (int i = kZoomLevelCount - 1; i >= 1; --i) {
        if (ZoomLevels[i] > zoom)
            return ZoomLevels[i];
    }
    return ZoomLevels[0];
}

double NextZoomLevelDown(double zoom)
{
    for (int i = 0; i < kZoomLevelCount - 1; ++i) {
        if (ZoomLevels[i] < zoom)
            return ZoomLevels[i];
    }
    return ZoomLevels[kZoomLevelCount - 1];
}

namespace {

// One flag for the whole process, so all views share it. While it is set, a mouse release does not
// switch the original image off.
bool g_spaceBarHeld = false;

/// Milliseconds on a monotonic clock of the process.
qint64 NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void Count(const char* counter)
{
    UiUsageCounts()[QLatin1String(counter)] += 1;
}

QCursor ZoomCursor(bool in)
{
    return UiCursor(in ? QStringLiteral("zoom-in-cursor") : QStringLiteral("zoom-out-cursor"), 6, 5);
}

/// The dropped addresses that name existing regular files on this machine.
QList<QUrl> LocalFiles(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isFile())
            files.append(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    return files;
}

} // namespace

bool SpaceBarHeld()
{
    return g_spaceBarHeld;
}

PreviewView::PreviewView(IHostAdapter* hostAdapter, Preview* scene, QWidget* parent)
    : QGraphicsView(scene, parent), host(hostAdapter), preview(scene)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The rubber band is painted over the viewport without the scene knowing, so partial updates
    // could leave old band pixels behind.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Drops and cursor moves without a button land on the viewport: it must
    // take both (a move tells whether a handle lies under the cursor).
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    StartFitWhenAsked();
    // Clicking the image leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Naming the scene as context ends the connection when the scene goes. The timer itself runs
    // only between the press and release of a rubber band.
    connect(&antsTimer, &QTimer::timeout, preview, [this] { preview->update(); });
    antsPhase = 0;
    // Already due, so the first band painted advances its dashes at once.
    nextAntsStep = NowMs() - 100;
    SetScrollBars(Qt::ScrollBarAlwaysOff);
}

PreviewView::~PreviewView() = default;

void PreviewView::ResetView()
{
    StartFitWhenAsked();
}

// Without a bridge or a filter the mode falls back to 3, which fits the image. The flag is set at
// once, so a resize that arrives before the timer already fits; the fit itself waits for the event
// loop, after the constructor or caller has returned.
void PreviewView::StartFitWhenAsked()
{
    preview->ResetForNewImage();
    GeneralFilter* bridge = GeneralFilter::Instance();
    const int mode = bridge && bridge->filter ? bridge->filter->InitialZoomMode() : 3;
    if (mode == 3) {
        fitMode = true;
        QTimer::singleShot(1, this, &PreviewView::ZoomFit);
    }
}

// Takes the zoom from the scene, so SetZoom must come first. Translating before scaling leaves the
// kept offset in view pixels, not multiplied by the new zoom. Callers that position the view
// afresh afterwards pass false.
void PreviewView::ApplyZoom(bool keepTranslation)
{
    const double zoom = preview->Zoom();
    QTransform matrix;
    if (keepTranslation) {
        const QTransform current = transform();
        matrix.translate(current.dx(), current.dy());
    }
    matrix.scale(zoom, zoom);
    setTransform(matrix);
}

void PreviewView::SetScrollBars(Qt::ScrollBarPolicy policy)
{
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void PreviewView::RepaintScene()
{
    preview->update();
}

// When the scene turns the new zoom down, nothing else happens: a fitted view stays fitted and no
// signal goes out.
void PreviewView::StepZoom(bool up)
{
    const double target = up ? NextZoomLevelUp(preview->Zoom()) : NextZoomLevelDown(preview->Zoom());
    if (!preview->SetZoom(target))
        return;
    ApplyZoom(true);
    fitMode = false;
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::ZoomIn()
{
    Count("ZoomedIn");
    StepZoom(true);
}

void PreviewView::ZoomOut()
{
    Count("ZoomedOut");
    StepZoom(false);
}

// Starts from 1.0, so a small image is never enlarged. The margins are 20 pixels across, and 25
// plus the caption's height down. With a 2000 x 1000 scene, a 520 x 425 view and a caption 20
// high, the factors are 0.25 and 0.38, and 0.25 wins. An empty side is skipped to avoid dividing
// by zero.
void PreviewView::Fit()
{
    const QRectF scene = sceneRect();
    const double caption = preview->ImageNameSize().height();
    double zoom = 1.0;
    if (scene.width() > 0)
        zoom = std::min(zoom, (width() - 20) / scene.width());
    if (scene.height() > 0)
        zoom = std::min(zoom, (height() - caption - 25) / scene.height());
    preview->SetZoom(zoom);
    ApplyZoom(false);
    RepaintScene();
    SetScrollBars(Qt::ScrollBarAlwaysOff);
    // The scroll a new transformation causes is the view's own, not the
    // user's: the view stays fitted.
    fitMode = true;
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::ZoomFit()
{
    Fit();
}

void PreviewView::ZoomOneToOne()
{
    preview->SetZoom(1.0);
    ApplyZoom(true);
    RepaintScene();
    fitMode = false;
    SetScrollBars(Qt::ScrollBarAsNeeded);
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::setZoomLevel(double zoom)
{
    preview->SetZoom(zoom);
    ApplyZoom(false);
    RepaintScene();
    fitMode = false;
    SetScrollBars(Qt::ScrollBarAsNeeded);
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::ZoomInArea(QPoint topLeft, QPoint bottomRight)
{
    Count("ZoomedInArea");
    // Both corners must be mapped before the zoom changes, because mapToScene uses the current
    // transform.
    const QPointF s0 = mapToScene(topLeft);
    const QPointF s1 = mapToScene(bottomRight);
    // A side of zero length asks for an infinite factor on its axis, so the
    // other axis decides; the scene clamps what is left.
    const double zoom = std::min(height() / (s1.y() - s0.y()), width() / (s1.x() - s0.x()));
    // A band covering 200 x 100 scene units in an 800 x 600 view gives min(600 / 100, 800 / 200) =
    // 4, so the whole band stays visible.
    preview->SetZoom(zoom);
    ApplyZoom(false);
    centerOn(s0 + (s1 - s0) * 0.5);
    fitMode = false;
    SetScrollBars(Qt::ScrollBarAsNeeded);
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::recenterView(double relativeX, double relativeY)
{
    const QRectF scene = sceneRect();
    centerOn(QPointF(relativeX * scene.width(), relativeY * scene.height()));
}

// Runs for scrolls made by code too, such as those from setTransform or centerOn, not just for the
// user's. That is why Fit and resizeEvent set fitMode again after their own changes.
void PreviewView::scrollContentsBy(int dx, int dy)
{
    if (preview)
        preview->GeometryHasChanged();
    QGraphicsView::scrollContentsBy(dx, dy);
    fitMode = false;
    emit geometryChanged(RedrawGeometry);
}

void PreviewView::resizeEvent(QResizeEvent* event)
{
    // Read before anything can scroll, since the base handler further down may clear the flag.
    const bool fitted = fitMode;
    if (fitted)
        Fit();
    emit geometryChanged(RedrawGeometry);
    if (preview)
        preview->GeometryHasChanged();
    QGraphicsView::resizeEvent(event);
    // Scrolls the resize itself causes leave a fitted view fitted.
    if (fitted)
        fitMode = true;
}

void PreviewView::wheelEvent(QWheelEvent* event)
{
    qint64 now = static_cast<qint64>(event->timestamp());
    if (now == 0)
        now = NowMs();
    const QPoint cursor = event->position().toPoint();
    // Events at most 200 ms apart form one gesture and share its anchor. Mapping the cursor anew
    // each time would add up the rounding of every step and let the image drift.
    if (lastWheelTime < 0 || now - lastWheelTime > 200)
        wheelAnchor = mapToScene(cursor);
    lastWheelTime = now;

    // One event is one step, whatever its size: vertical wheels, else
    // horizontal ones (touch pads).
    const QPoint delta = event->angleDelta();
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    const bool out = steps < 0;
    // The two factors are reciprocals, so one step out and one back in return to the same zoom:
    // 1.0, 0.9, 1.0.
    const double requested = preview->Zoom() * (out ? 0.9 : 1.0 / 0.9);
    const bool changed = preview->SetZoom(requested);
    // Left ignored whether or not the zoom changes, so Qt can offer the event to the parent
    // widgets.
    event->ignore();
    if (!changed)
        return;
    Count(out ? "ZoomOutWheel" : "ZoomInWheel");
    ApplyZoom(true);
    // Scroll so that the anchor comes back under the cursor: by the anchor's
    // distance from the cursor in view pixels, rounded, which holds it to
    // half a pixel (centring on a scene point loses up to two).
    const QPointF offset = viewportTransform().map(wheelAnchor) - QPointF(cursor);
    // If the anchor landed 12 pixels right of the cursor, the bar moves on by 12 and the content
    // shifts left by as much.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(offset.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(offset.y()));
    fitMode = false;
    SetScrollBars(Qt::ScrollBarAsNeeded);
    emit geometryChanged(RedrawGeometry);
}

// Returns the band in viewport pixels, cut to the image. Taking the minimum and maximum lets the
// drag run in any direction: with the image at x 10 to 410 and y 20 to 320, a drag from (300, 200)
// to (-40, 120) gives corners (10, 120) and (300, 200).
QRect PreviewView::ClippedBandRect(const QPoint& end) const
{
    const QRect image = mapFromScene(sceneRect()).boundingRect();
    // std::clamp is undefined when the upper bound lies below the lower, so the maximum keeps the
    // bounds in order.
    const auto clampX = [&](int x) { return std::clamp(x, image.left(), std::max(image.left(), image.right())); };
    const auto clampY = [&](int y) { return std::clamp(y, image.top(), std::max(image.top(), image.bottom())); };
    const int left = clampX(std::min(bandStart.x(), end.x()));
    const int right = clampX(std::max(bandStart.x(), end.x()));
    const int top = clampY(std::min(bandStart.y(), end.y()));
    const int bottom = clampY(std::max(bandStart.y(), end.y()));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void PreviewView::mousePressEvent(QMouseEvent* event)
{
    if (toolMode == ZoomInTool) {
        event->accept();
        if (event->button() == Qt::LeftButton) {
            bandActive = true;
            bandStart = event->pos();
            bandEnd = bandStart;
            antsTimer.start(100);
        }
        return;
    }
    if (toolMode == ZoomOutTool) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    // Tests chosenTool, so the branch also holds while the space bar has switched toolMode to the
    // hand.
    if (chosenTool == InPreviewTool) {
        // A handle of an in-preview control takes the press; elsewhere the
        // press compares with the unprocessed image.
        event->ignore();
        QGraphicsView::mousePressEvent(event);
        if (!event->isAccepted()) {
            preview->setShowOriginal(true);
            RepaintScene();
        }
        return;
    }
    preview->setShowOriginal(true);
    RepaintScene();
    QGraphicsView::mousePressEvent(event);
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    // Looks at the buttons still down, not the one released, so letting go of another button
    // during a left drag does not end the band.
    const bool leftUp = !(event->buttons() & Qt::LeftButton);
    if (leftUp) {
        if (!SpaceBarHeld())
            preview->setShowOriginal(false);
        RepaintScene();
    }
    if (leftUp && bandActive) {
        event->accept();
        // Cleared before zooming, so the repaints that follow no longer draw the band.
        bandActive = false;
        antsTimer.stop();
        bandEnd = event->pos();
        const QRect band = ClippedBandRect(bandEnd);
        // More than 5 pixels on either axis counts as a drag; anything smaller is a click that
        // zooms in one level.
        if (band.right() - band.left() > 5 || band.bottom() - band.top() > 5) {
            ZoomInArea(band.topLeft(), band.bottomRight());
        } else {
            // Taken before ZoomIn, which changes the mapping. The band is already cut to the
            // image, so a click beside it centres on the nearest edge.
            const QPointF clicked = mapToScene(band.topLeft());
            ZoomIn();
            centerOn(clicked);
            emit geometryChanged(RedrawGeometry);
        }
        RepaintScene();
        UpdateToolCursor();
        return;
    }
    if (toolMode == ZoomOutTool && leftUp) {
        event->accept();
        const QPointF clicked = mapToScene(event->pos());
        ZoomOut();
        centerOn(clicked);
        emit geometryChanged(RedrawGeometry);
        UpdateToolCursor();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void PreviewView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (toolMode == ZoomInTool || toolMode == ZoomOutTool)
        return;
    QGraphicsView::mouseDoubleClickEvent(event);
}

void PreviewView::mouseMoveEvent(QMouseEvent* event)
{
    // Remembered for keyPressEvent, which leaves the tool alone on Control while an item lies
    // under the cursor.
    itemUnderCursor = itemAt(event->pos()) != nullptr;
    if (itemUnderCursor && toolMode != HandTool) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    if (toolMode == ZoomInTool) {
        event->accept();
        if (bandActive &&
            (std::abs(event->pos().x() - bandStart.x()) > 5 || std::abs(event->pos().y() - bandStart.y()) > 5))
            RepaintScene();
        return;
    }
    if (toolMode == ZoomOutTool)
        return;
    QGraphicsView::mouseMoveEvent(event);
}

void PreviewView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    if (!bandActive)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black, 0, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    pen.setDashPattern({4, 4});
    const qint64 now = NowMs();
    // The phase advances by time, not by paint, so the extra repaints from mouse moves do not
    // speed up the dashes.
    if (now >= nextAntsStep) {
        antsPhase = (antsPhase + 1) % 8;
        nextAntsStep = now + 100;
    }
    // Read from the cursor itself, so repaints started by the timer also follow the mouse.
    bandEnd = viewport()->mapFromGlobal(QCursor::pos());
    const QRect band = ClippedBandRect(bandEnd);
    const auto drawSides = [&] {
        painter.setPen(pen);
        painter.drawLine(band.topLeft(), band.topRight());
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        painter.drawLine(band.topLeft(), band.bottomLeft());
        painter.drawLine(band.topRight(), band.bottomRight());
    };
    // Dashes and gaps of 4 repeat every 8 units, matching the 8 phases. The falling offset moves
    // the dashes right and down. White uses an offset 4 higher, half a period, and so fills the
    // gaps in the black: the band shows on light and dark images alike.
    pen.setDashOffset(7 - antsPhase);
    drawSides();
    pen.setColor(Qt::white);
    pen.setDashOffset(11 - antsPhase);
    drawSides();
}

void PreviewView::useHandDrag()
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    toolMode = chosenTool = HandTool;
    viewport()->setCursor(Qt::OpenHandCursor);
}

void PreviewView::useZoomTool()
{
    // The drag mode goes first: leaving ScrollHandDrag makes QGraphicsView reset the viewport's
    // cursor, which would undo one set earlier.
    setDragMode(QGraphicsView::NoDrag);
    toolMode = chosenTool = ZoomInTool;
    viewport()->setCursor(ZoomCursor(true));
}

void PreviewView::useInPreviewTool()
{
    setDragMode(QGraphicsView::NoDrag);
    toolMode = chosenTool = InPreviewTool;
    viewport()->setCursor(Qt::ArrowCursor);
}

void PreviewView::UpdateToolCursor()
{
    switch (toolMode) {
    case ZoomInTool:
        setDragMode(QGraphicsView::NoDrag);
        viewport()->setCursor(ZoomCursor(true));
        break;
    case ZoomOutTool:
        setDragMode(QGraphicsView::NoDrag);
        viewport()->setCursor(ZoomCursor(false));
        break;
    case HandTool:
        viewport()->setCursor(Qt::OpenHandCursor);
        setDragMode(QGraphicsView::ScrollHandDrag);
        break;
    case InPreviewTool:
        setDragMode(QGraphicsView::NoDrag);
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    case NoTool:
        break;
    }
}

// Leaves chosenTool untouched, which is what lets spaceReleased go back to it.
void PreviewView::spacePressed()
{
    g_spaceBarHeld = true;
    toolMode = HandTool;
    viewport()->setCursor(Qt::OpenHandCursor);
    setDragMode(QGraphicsView::ScrollHandDrag);
}

void PreviewView::spaceReleased()
{
    g_spaceBarHeld = false;
    toolMode = chosenTool;
    UpdateToolCursor();
}

void PreviewView::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is skipped, so a key held down switches the tool once.
    if (!event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Control && !itemUnderCursor)
            toolMode = ZoomInTool;
        else if (event->key() == Qt::Key_Alt)
            toolMode = ZoomOutTool;
    }
    UpdateToolCursor();
}

void PreviewView::keyReleaseEvent(QKeyEvent* event)
{
    // Only the two keys that swap tools may restore the choice; other releases leave the tool in
    // force as it is.
    if (event->isAutoRepeat() || (event->key() != Qt::Key_Control && event->key() != Qt::Key_Alt))
        return;
    switch (chosenTool) {
    case HandTool:
        toolMode = HandTool;
        setDragMode(QGraphicsView::ScrollHandDrag);
        break;
    case InPreviewTool:
        toolMode = InPreviewTool;
        setDragMode(QGraphicsView::NoDrag);
        break;
    case ZoomInTool:
        toolMode = ZoomInTool;
        break;
    default:
        break;
    }
    UpdateToolCursor();
}

void PreviewView::enterEvent(QEvent* event)
{
    emit previewEntered(event);
}

void PreviewView::leaveEvent(QEvent* event)
{
    emit previewLeft(event);
}

void PreviewView::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu)
        contextMenu->exec(event->globalPos());
}

void PreviewView::dragEnterEvent(QDragEnterEvent* event)
{
    // Any address is welcome while dragging; whether it names a local file is checked at the drop.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PreviewView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PreviewView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // Folders, missing files and remote addresses are filtered out. If nothing remains, the drop
    // has been accepted but no signal goes out.
    const QList<QUrl> files = LocalFiles(event->mimeData());
    if (!files.isEmpty())
        emit droppedData(files);
}

} // namespace didora
