#pragma once
// Schedules the two preview passes of the visible region: a quick
// low-resolution pass (a third of the display size) that answers a change at
// once, then the full-resolution pass. It owns both tiles, decides which pass
// runs when, retries while a tile is still busy (the two never run side by
// side), times the full-resolution pass for the progress display and chooses
// the pixmap the scene draws.
//
// The low-resolution pass runs only below zoom 2 and while the setting
// "FilterDialog"/<composite's internal name>/"Use Progressive Preview" (read
// at every view change, default true) is on.
//
// Retries: a low-resolution start waits in 20 ms single shots, a
// full-resolution start in a repeating 5 ms timer; a finished low-resolution
// pass asks for the full-resolution one after 0 ms. A start is also retried
// while the tile's source could not be fetched because another host read
// was under way, and at once when a tile's source read on a worker thread
// arrives (the scene repaints then too).
//
// Failures: Step1 lets the exceptions of fetching and starting reach its
// caller (the scene reports them). In the timer slots they end the attempt:
// a PreviewErrorException and out of memory leave as renderingError, a
// cancelled read quietly, any other failure as renderingError of -1.
//
// UI thread only; CancelAndWait turns the event loop (user input excluded)
// until both tiles are idle.

#include "image/core/Stopwatch.h"
#include "ui/preview/PreviewErrorException.h"
#include "ui/preview/PreviewTile.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QTimer>

namespace didora {

class IHostAdapter;

class TileRenderer : public QObject {
    Q_OBJECT
public:
    explicit TileRenderer(IHostAdapter* host, QObject* parent = nullptr);
    ~TileRenderer() override;

    /// A new view: `exposed` and `sceneRect` in image pixels, `viewport` in
    /// view pixels, `zoom` display pixels per image pixel. Cancels both
    /// passes and returns where the image's top-left corner is drawn in the
    /// viewport (centred on an axis where the image is smaller).
    QPoint SetView(const QRectF& exposed, const QRectF& sceneRect, const QRectF& viewport, double zoom);

    /// Both tiles stop their running stage; the watches are zeroed. Does not wait.
    void CancelAll();
    /// CancelAll, then turns the event loop until neither tile is busy.
    void CancelAndWait();
    /// The image changed: both tiles read their source again.
    void DropSources();

    /// The full-resolution pass has run for more than 1000 ms (a repeat
    /// shows none).
    bool ShowProgress() const;
    /// The full-resolution pass's progress while it runs, else 0.
    double Progress() const;

    /// The pixmap to draw as the effect's result: the full-resolution result,
    /// else (progressive) the low-resolution one, else the unfiltered image
    /// of the low-resolution tile while the full-resolution one still needs
    /// its source, else of the full-resolution tile. Fetching may throw.
    const QPixmap* CurrentPixmap(const QPoint& screenPoint);
    /// The unfiltered image for the split view (same choice of tile; while
    /// the full-resolution tile's picture is being made, the low-resolution
    /// tile's picture of the view, when it has one).
    const QPixmap* SplitOriginalPixmap(const QPoint& screenPoint);
    /// The unfiltered image of the full-resolution tile.
    const QPixmap* FullOriginalPixmap(const QPoint& screenPoint);

    /// Runs the full-resolution pass of the picture shown again, for the
    /// same setting (the bridge's current one still), when the effect keeps
    /// work from a second render of it (RenderPipeline::KeepsMoreOnRepeat)
    /// and both tiles are idle with a picture: the picture stays the same,
    /// and no progress is shown. Any Step1, view or cancel gives it up at
    /// once. False when none started.
    bool StartRepeat();
    /// The last full-resolution pass started is a repeat.
    bool IsRepeat() const { return m_repeat; }
    /// A repeat is under way.
    bool RepeatRunning() const { return m_repeat && m_fullRes.IsBusy(); }

    /// The bridge's setting changed; `byHand` when a mouse button or a
    /// repeating key was held as it changed (a drag's value, a press). The next full-resolution
    /// pass is settled (RenderContext::settled) when the setting changed
    /// since the last one started and no change of it was made by hand.
    void NoteSettingChange(bool byHand)
    {
        if (byHand)
            m_changes = SettingChanges::ByHand;
        else if (m_changes == SettingChanges::None)
            m_changes = SettingChanges::Settled;
    }

    PreviewTile& LowRes() { return m_lowRes; }
    PreviewTile& FullRes() { return m_fullRes; }
    bool IsProgressive() const { return m_progressive; }

signals:
    /// The scene should repaint.
    void newPixmapAvailable();
    void renderingError(PreviewErrorException e);
    /// A tile's source could not be read (PreviewTile::sourceReadFailed).
    void sourceReadFailed(PreviewErrorException e);
    void FullResCompleted();
    void forcePipelineRerun();

public slots:
    /// Renders the bridge's current parameters.
    void Step1();
    /// Does nothing.
    void Step2() {}
    void processError(PreviewErrorException e) { emit renderingError(e); }
    void forwardRerunRequest() { emit forcePipelineRerun(); }
    void ProcessLowRes();
    void ProcessFullRes();
    void LowResProcessingDone();
    void FullResProcessingDone();

private:
    /// Tells both tiles where the view's pictures are drawn.
    void SetScreenPoint(const QPoint& screenPoint);

    /// Fetches and starts the low-resolution pass; false when it could not
    /// start (retry).
    bool StartLowRes();
    /// Fetches and starts the full-resolution pass (`unseen`: a repeat);
    /// false when it could not start (retry).
    bool StartFullRes(bool unseen = false);
    void RetryLowRes();
    /// Runs a start from a timer: no exception leaves it.
    template <typename F>
    void Guarded(F&& start);
    static bool ProgressiveSetting();

    IHostAdapter* m_host;
    bool m_progressive = false;
    bool m_lowResPending = false;
    bool m_repeat = false;
    /// The setting's changes since the last full-resolution pass started.
    enum class SettingChanges { None, Settled, ByHand };
    SettingChanges m_changes = SettingChanges::None;
    PreviewTile m_lowRes;
    PreviewTile m_fullRes;
    Stopwatch m_lowResWatch;
    Stopwatch m_fullResWatch;
    QTimer m_fullResTimer;
};

} // namespace didora
