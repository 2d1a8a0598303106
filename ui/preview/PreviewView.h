#pragma once
// The widget that shows the preview scene. It owns everything about looking
// at the preview: zooming (a ladder of 25 factors, fit to the window, actual
// size, a typed zoom, a rubber band drawn with the zoom tool, the wheel about
// the cursor), scrolling, the three mouse tools (hand, zoom, in-preview) with
// their temporary switches (space bar: hand, Control: zoom in, Alt: zoom
// out) and the press-and-hold comparison with the unprocessed image.
//
// The zoom lives in the scene: the view asks Preview::SetZoom for a factor
// and then scales itself by the zoom the scene took. Every change of zoom or
// of the visible area is announced with geometryChanged(RedrawGeometry), on
// which the window renders again. Zoom actions of the user are counted in
// UiUsageCounts().
//
// Dropped files: only local files that exist as regular files are passed on
// (droppedData); web addresses, folders and anything else are ignored. The
// receiver opens them as data, never runs them.
//
// The view never takes the keyboard focus: the window forwards the space
// bar (spacePressed, spaceReleased) and Control and Alt (keyPressEvent,
// keyReleaseEvent). UI thread only.

#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QMenu;

namespace didora {

class IHostAdapter;
class Preview;

/// Why the window renders again; the view only ever reports a change of
/// zoom or visible area.
enum RedrawReason { RedrawGeometry = 2 };

enum PreviewToolMode { NoTool = 0, HandTool = 1, ZoomInTool = 2, ZoomOutTool = 3, InPreviewTool = 4 };

/// The zoom factors of ZoomIn and ZoomOut, largest first.
constexpr int kZoomLevelCount = 25;
extern const double ZoomLevels[kZoomLevelCount];

/// The ladder's next factor above `zoom` (32 when none is).
double NextZoomLevelUp(double zoom);
/// The ladder's next factor below `zoom` (0.01 when none is).
double NextZoomLevelDown(double zoom);

/// Whether the space bar is held (the window's key filter reports it through
/// PreviewView::spacePressed and spaceReleased). UI thread only.
bool SpaceBarHeld();

class PreviewView : public QGraphicsView {
    Q_OBJECT
public:
    /// `host` is kept for the owner, never called; `scene` is not owned and
    /// must outlive the view.
    PreviewView(IHostAdapter* host, Preview* scene, QWidget* parent = nullptr);
    ~PreviewView() override;

    /// After the images were reloaded or another image was chosen: the scene
    /// starts over for the current image and, when the effect asks for it,
    /// the view fits the image once the event loop turns.
    void ResetView();

    void SetContextMenu(QMenu* menu) { contextMenu = menu; }
    IHostAdapter* Host() const { return host; }
    PreviewToolMode ToolMode() const { return toolMode; }
    PreviewToolMode ChosenTool() const { return chosenTool; }
    bool FitMode() const { return fitMode; }
    bool BandActive() const { return bandActive; }

    /// The band between its press point and `end`, in view pixels, clipped
    /// to the image on screen (bounds included).
    QRect ClippedBandRect(const QPoint& end) const;

signals:
    void geometryChanged(int reason);
    /// Local regular files dropped on the preview.
    void droppedData(QList<QUrl> files);
    void previewEntered(QEvent* event);
    void previewLeft(QEvent* event);

public slots:
    void ZoomIn();
    void ZoomOut();
    /// The whole image in the view, never enlarged beyond 100 %; the zoom
    /// then follows the view's size until the next zoom or scroll.
    void ZoomFit();
    void ZoomOneToOne();
    /// Zooms so that the rectangle between the view points fills the view
    /// and centres it.
    void ZoomInArea(QPoint topLeft, QPoint bottomRight);
    /// Centres the view on the point at the given fractions of the image.
    void recenterView(double relativeX, double relativeY);
    void useHandDrag();
    void useZoomTool();
    void useInPreviewTool();
    void setZoomLevel(double zoom);
    void spacePressed();
    void spaceReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    /// Scales the view by the scene's zoom, keeping the matrix's translation
    /// (`keepTranslation`) or from the identity.
    void ApplyZoom(bool keepTranslation);
    /// The fit's zoom for the view's current size, applied and announced.
    void Fit();
    void SetScrollBars(Qt::ScrollBarPolicy policy);
    /// A ladder step in the given direction: counts, sets the zoom and, when
    /// it changed, applies and announces it.
    void StepZoom(bool up);
    void UpdateToolCursor();
    void RepaintScene();
    void StartFitWhenAsked();

    IHostAdapter* host;
    /// Cleared when the scene goes (the view may outlive it while its
    /// window is taken down).
    QPointer<Preview> preview;
    qint64 lastWheelTime = -1;
    QPointF wheelAnchor;
    QPoint bandStart;
    QPoint bandEnd;
    bool bandActive = false;
    PreviewToolMode chosenTool = NoTool;
    PreviewToolMode toolMode = NoTool;
    QMenu* contextMenu = nullptr;
    QTimer antsTimer;
    int antsPhase = 0;
    qint64 nextAntsStep = 0;
    bool fitMode = false;
    bool itemUnderCursor = false;
};

} // namespace didora
