#pragma once
// The graphics scene of the effect dialog's preview. Scene coordinates are
// image pixels (the scene rectangle is the image); the view shows it scaled
// by the scene's zoom.
//
// The background paint draws, in the viewport's own pixels: the grey
// surround, the backdrop under images with alpha (checkerboard or matte from
// the preferences), the effect's result (or the unfiltered image), a soft
// shadow around it, the split comparison and the image's name; the
// foreground paint draws the progress bar of a full-resolution pass that
// runs longer than a second. The scene owns the tile renderer and answers
// the dialog's render requests (RunFilterStep1, RunFilterStep2).
//
// Layout: a paint after the zoom, the view or the image changed lays the
// image out in the first view's viewport (TileRenderer::SetView, which
// cancels both passes; a busy tile asks for a new render through
// forcePipelineRerun). Render requests before the first layout retry every
// 1 ms after asking for a paint.
//
// Errors: failures while painting or starting a render, and errors a pass
// reports, reach the user in one message box at a time ("Didora"), posted
// to the event loop rather than opened inside a paint; after a failure
// while painting or starting, the background is not painted again until the
// parameters or the geometry change. A cancelled host read is retried at the
// next paint without a message.
//
// UI thread only.

#include "effects/framework/parameters/ParameterMap.h"
#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/TileRenderer.h"

#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>

namespace didora {

class IHostAdapter;

/// The split comparison, in the order of the dialog's combo box.
enum SPLITMODE { NO_SPLIT = 0, HORIZONTAL = 1, VERTICAL = 2, HORIZONTAL_BA = 3, VERTICAL_BA = 4 };

class Preview : public QGraphicsScene {
    Q_OBJECT
public:
    /// `host` is not owned and must outlive the scene.
    Preview(QObject* parent, IHostAdapter* host);
    /// Releases the pixmaps and images, then the renderer, whose tiles wait
    /// for their running tasks.
    ~Preview() override;

    /// Back to the state before the first layout for the (new) current
    /// image: scene rectangle from the output size, the image's name, no
    /// pixmap of the previous image is shown again.
    void ResetForNewImage();
    /// Clamps `z` to 0.01..32 and raises it so that every side longer than
    /// 0 is drawn at least 3 pixels long; false (nothing emitted) when that
    /// equals the current zoom, else marks the geometry changed, emits
    /// CurrentZoomChanged and returns true.
    bool SetZoom(double z);
    /// Display pixels per image pixel; 0 until the view sets it.
    double Zoom() const { return m_zoom; }
    /// Cancels both passes and turns the event loop until they are idle.
    bool StopRenderingAndWait();
    /// Size of the image's name in the overlay font; (0, 0) without a name.
    QSize ImageNameSize() const { return m_imageNameSize; }
    bool isShowOriginal() const { return m_showOriginal; }
    SPLITMODE SplitMode() const { return m_splitMode; }
    bool LayoutDone() const { return m_layoutDone; }
    /// The background paint is running.
    bool IsPainting() const { return m_painting; }
    TileRenderer& Renderer() { return m_renderer; }

public slots:
    /// The view scrolled or resized.
    void GeometryHasChanged() { m_geometryChanged = true; }
    /// Renders the current parameters (after the first layout).
    void RunFilterStep1();
    /// Starts the progress display.
    void RunFilterStep2();
    void abortRendering();
    void setSplitMode(SPLITMODE newMode);
    /// Shows the error in a message box unless one is open.
    void showError(PreviewErrorException e);
    void setShowOriginal(bool show);
    void allDone();
    void forwardRerunRequest() { emit forcePipelineRerun(); }
    void updateProgress();

signals:
    /// The visible part of the image in filter-bounds pixels.
    void CurrentRectangleChanged(QRectF footprint);
    void CurrentZoomChanged(double newZoom);
    /// The passes were overtaken; the dialog requests the render steps again.
    void forcePipelineRerun();
    void PreviewProcessingDone();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    /// True when a render step may run: there is an image and a view and the
    /// first layout is done. Before that layout it asks for a paint and for
    /// RunFilterStep1 once more a moment later.
    bool ReadyForRenderStep();
    void PaintImage(QPainter* painter, const QRectF& rect);
    /// Reports the failure being handled: sets the error flag (a cancelled
    /// read aside) and posts its message.
    void HandleFailure();
    /// Shows `e` from the event loop, at most one box waiting at a time.
    void PostError(const PreviewErrorException& e);
    /// A source read on a worker failed: told as a failing paint is.
    void SourceReadFailed(const PreviewErrorException& e);
    void BuildShadowTiles();
    /// While the host reads the current image: the surround with the
    /// image's name, centred in the view.
    void DrawLoadingNotice(QPainter* painter) const;
    void DrawShadow(QPainter* painter, int x, int y, int w, int h) const;

    TileRenderer m_renderer;
    IHostAdapter* m_host;
    double m_zoom = 0.0;
    bool m_geometryChanged = true;
    bool m_showOriginal = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_layoutDone = false;
    SPLITMODE m_splitMode = NO_SPLIT;
    bool m_errorBoxShown = false;
    bool m_errorPosted = false;
    bool m_errorSinceParameters = false;
    ParameterMap m_parametersAtLastPaint;
    double m_progress = 0.0;
    QFont m_overlayFont;
    QSize m_imageNameSize;
    QString m_imageName;
    bool m_painting = false;
    QTimer m_progressTimer;
    bool m_progressShown = false;
    QImage m_shadowImage;
    QImage m_shadowTopLeft;
    QImage m_shadowTopRight;
    QImage m_shadowBottomLeft;
    QImage m_shadowBottomRight;
    QImage m_shadowTop;
    QImage m_shadowLeft;
    QImage m_shadowBottom;
    QImage m_shadowRight;
};

} // namespace didora
