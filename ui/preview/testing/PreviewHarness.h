#pragma once
// A preview scene in a plain graphics view, driven the way the effect
// dialog drives it: zoom and scroll change the view and ask for a render, a
// rerun request asks again, and the caller waits for what it wants to see.
// For tests, the preview benchmark and tools/preview-shot; the program's own
// view and window come with the dialog.
//
// The view has no frame and no visible scroll bars, so its viewport is the
// size asked for. It is shown (the offscreen platform paints without a
// screen), since the scene lays the image out in its first paint.
//
// UI thread only.

#include "ui/preview/Preview.h"

#include <QGraphicsView>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>

#include <functional>
#include <memory>

namespace didora {

class IHostAdapter;

/// The view: a scroll or resize marks the scene's geometry changed and is
/// announced, as the dialog's preview view does.
class PreviewHarnessView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PreviewHarnessView(Preview* scene);

signals:
    void geometryChanged();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Preview* m_scene;
};

class PreviewHarness : public QObject {
    Q_OBJECT
public:
    /// A scene over `host` (not owned) in a view whose viewport is `viewport`.
    PreviewHarness(IHostAdapter* host, const QSize& viewport, QObject* parent = nullptr);
    ~PreviewHarness() override;

    Preview& Scene() { return *m_scene; }
    PreviewHarnessView& View() { return *m_view; }

    /// The zoom that fits the image into the viewport with a margin, at
    /// most 1, as the dialog's fit does.
    double FitZoom() const;
    /// Sets the scene's zoom and scales the view by the zoom it took; asks
    /// for a render when `autoRender` is set.
    void SetZoom(double zoom);
    /// Scrolls so that the scene point lies in the middle of the viewport
    /// (a scroll asks for a render when `autoRender` is set).
    void CenterOn(const QPointF& scenePoint);

    /// The render request of a change: both render steps (after a paint that
    /// makes the first layout, when there was none).
    void Render();
    /// Turns the event loop until `done` holds; false after `timeoutMs`.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
    /// Turns the event loop until a full-resolution pass has completed since
    /// the call (and a paint has shown it); false after `timeoutMs`.
    bool WaitForFullResolution(int timeoutMs = 20000);
    /// Paints the view now and returns the viewport as drawn.
    QImage Grab();

    /// Whether geometry changes and rerun requests render again by
    /// themselves (true); tests that step by hand switch it off.
    bool autoRender = true;
    int fullResolutionPasses = 0;
    int rerunRequests = 0;

private:
    std::unique_ptr<Preview> m_scene;
    std::unique_ptr<PreviewHarnessView> m_view;
};

} // namespace didora
