/*
 * Ties a scene to its view so that a change of geometry ends in a render. The view marks the scene
 * and emits a signal; the harness answers that signal, and the scene's rerun requests, with a
 * deferred Render() while autoRender is set. Counters record rerun requests and full-resolution
 * passes whether or not autoRender is set. The deferred renders need a running event loop, which
 * WaitUntil() supplies.
 */
#include "ui/preview/testing/PreviewHarness.h"

#include "effects/framework/IHostAdapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace didora {

PreviewHarnessView::PreviewHarnessView(Preview* scene) : QGraphicsView(scene), m_scene(scene)
{
    setFrameStyle(QFrame::NoFrame);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
}

void PreviewHarnessView::scrollContentsBy(int dx, int dy)
{
    // Marked before the base class scrolls, so a paint that the scroll brings about already finds
    // the geometry marked as changed.
    m_scene->GeometryHasChanged();
    QGraphicsView::scrollContentsBy(dx, dy);
    emit geometryChanged();
}

void PreviewHarnessView::resizeEvent(QResizeEvent* event)
{
    m_scene->GeometryHasChanged();
    QGraphicsView::resizeEvent(event);
    emit geometryChanged();
}

PreviewHarness::PreviewHarness(IHostAdapter* host, const QSize& viewport, QObject* parent)
    : QObject(parent), m_scene(new Preview(nullptr, host)), m_view(new PreviewHarnessView(m_scene.get()))
{
    m_view->resize(viewport);
    m_view->show();
    connect(m_view.get(), &PreviewHarnessView::geometryChanged, this, [this] {
        // The flag is read when the signal arrives, so clearing it later does not take back a
        // render already queued.
        if (autoRender)
            QTimer::singleShot(0, this, &PreviewHarness::Render);
    });
    connect(m_scene.get(), &Preview::forcePipelineRerun, this, [this] {
        ++rerunRequests;
        if (autoRender)
            QTimer::singleShot(0, this, &PreviewHarness::Render);
    });
    connect(&m_scene->Renderer(), &TileRenderer::FullResCompleted, this, [this] { ++fullResolutionPasses; });
}

PreviewHarness::~PreviewHarness()
{
    // The view holds a plain pointer to the scene, so it has to go first.
    m_view.reset();
    m_scene.reset();
}

double PreviewHarness::FitZoom() const
{
    const QRectF r = m_scene->sceneRect();
    if (r.width() <= 0 || r.height() <= 0)
        return 1.0;
    // The margins come off in view pixels. With a name 15 high, a 520 x 290 view and a 1000 x 500
    // scene give 500 / 1000 and 250 / 500, so 0.5.
    const double zx = (m_view->width() - 20) / r.width();
    const double zy = (m_view->height() - m_scene->ImageNameSize().height() - 25) / r.height();
    return std::min({zx, zy, 1.0});
}

void PreviewHarness::SetZoom(double zoom)
{
    m_scene->SetZoom(zoom);
    // scale() multiplies into the current transform; without the reset, setting 0.5 twice would
    // show 0.25.
    m_view->resetTransform();
    m_view->scale(m_scene->Zoom(), m_scene->Zoom());
    m_scene->GeometryHasChanged();
    m_scene->update();
    if (autoRender)
        QTimer::singleShot(0, this, &PreviewHarness::Render); // as the dialog does after a zoom
}

void PreviewHarness::CenterOn(const QPointF& scenePoint)
{
    m_view->centerOn(scenePoint);
    m_scene->GeometryHasChanged();
    m_scene->update();
}

void PreviewHarness::Render()
{
    // The dialog asks for the second step once the first has run; before
    // the first layout the second would ask for the first again.
    // The window's own paint lays out, as the dialog's does; a view not
    // shown yet is drawn into a picture instead.
    if (!m_scene->LayoutDone())
        m_view->viewport()->repaint();
    if (!m_scene->LayoutDone())
        Grab();
    m_scene->RunFilterStep1();
    m_scene->RunFilterStep2();
}

bool PreviewHarness::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Read only after done() was false, so a condition that already holds gives true even with
        // a timeout of 0.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

bool PreviewHarness::WaitForFullResolution(int timeoutMs)
{
    const int before = fullResolutionPasses;
    return WaitUntil([&] { return fullResolutionPasses > before; }, timeoutMs);
}

QImage PreviewHarness::Grab()
{
    // Posted events, such as pending layout requests, are delivered first so that the picture
    // reflects them.
    QCoreApplication::sendPostedEvents();
    return m_view->viewport()->grab().toImage();
}

} // namespace didora
