#pragma once
// One preview rendering of the visible part of the current image at one
// working scale: a "tile" is one pass over the visible rectangle, not a piece
// of the screen. The tile keeps the source at that scale, runs the current
// effect's 8-bit pipeline over the visible region stage by stage on the
// global thread pool, keeps the finished result, and turns result and source
// into colour-corrected pixmaps of the visible region at display size.
//
// The tile renderer owns two: the low-resolution pass (divisor 3, enlarged
// for display with the linear filter 1) and the full-resolution pass
// (divisor 1, filter 5). Below zoom 2 a pass works at 1 / divisor of the
// display size; at zoom 2 and above, and for the full-resolution pass above
// zoom 1, it works in image pixels.
//
// Pixels: *image* pixels are the host's filter bounds at full resolution,
// *display* pixels the image drawn at the current zoom, *render* pixels the
// working scale. Rectangles are right/bottom exclusive.
//
// A pass renders one rectangle, the visible region grown by one pixel and
// clipped to the image (`SourceRect`), where it meets the selection grown by
// the effect's reach. The source always spans the whole image at render
// scale; it is read again only when the render scale changes or the image is
// dropped (DropSource), so a scroll reuses it.
//
// A pass ends in one of these ways:
//   - processDone: every stage ended with 0 and the view did not change since
//     the pass started; the result is shown from then on;
//   - renderingError: a stage ended with -1 or -108, or setting up a stage
//     failed; reported once per pass, the pass stops, the last result stays;
//   - quietly: a stage was cancelled (1), or the pass was cancelled;
//   - forcePipelineRerun: the view or the source changed under the pass,
//     which stops at its next stage boundary; the owner starts again.
//
// Display pictures: where the host can hand its display correction over
// (DetachedPyramidReads::DetachDisplayCorrection), the picture of a finished
// pass is made on a worker thread for the screen point of the last paint,
// and the pass ends (processDone) when it is there; the window then only
// hands the finished picture to its pixmap. Otherwise, and for the unfiltered
// source, pictures are made when first drawn.
//
// Threads: the tile lives on the UI thread; every member runs there. Only the
// stage tasks and the display work run on pools; they read the pass's context, parameters,
// source and masks and write their own part of the stage's output. While a
// stage runs the UI thread only sets the abort flag and cancels the future;
// images a running task may read are never rewritten or freed under it.
// The destructor waits for running tasks (they poll the abort flag).

#include "effects/framework/DetachedPyramidRead.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageSetUp.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"
#include "ui/preview/PreviewErrorException.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRectF>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace didora {

class IHostAdapter;

/// The abort flag of one tile: set on the UI thread, polled by its tasks.
class PreviewRenderAbortTester : public AbortTester {
public:
    bool IsAborted() override { return flag.load(std::memory_order_relaxed); }
    void Set(bool aborted) { flag.store(aborted, std::memory_order_relaxed); }

    std::atomic<bool> flag{false};
};

class PreviewTile : public QObject {
    Q_OBJECT
public:
    using ImagePtr = boost::shared_ptr<Image<unsigned char>>;

    /// An idle tile that needs its source and has no result. `host` is not
    /// owned and must outlive the tile; `divisor` is the working-scale
    /// divisor below zoom 2 (3 or 1), `resampleFilter` the filter that
    /// scales results for display (Image::Resample codes, 1 or 5).
    PreviewTile(IHostAdapter* host, int divisor, int resampleFilter, QObject* parent = nullptr);
    /// Cancels a running stage and waits for its tasks before the images they
    /// use are released.
    ~PreviewTile() override;

    /// A new view: `visibleRect` (image pixels) and `targetRect` (display
    /// pixels) are the visible part of the image, (sw, sh) the image's size
    /// at `zoom` in display pixels. Cancels a running stage; the result
    /// becomes stale and the source must be fetched (re-read only when the
    /// render scale changed).
    void SetView(const QRectF& visibleRect, const QRectF& targetRect, int sw, int sh, double zoom);

    /// Fetches the source when due. True when it fetched, or when a fetch
    /// was due but another host read was under way or the pyramid level it
    /// reads is not made yet (nothing was read then and the fetch stays due);
    /// false when nothing was due. A failed read
    /// throws (RenderAbortException for a cancelled read, std::bad_alloc,
    /// RenderException otherwise) and leaves the fetch due.
    ///
    /// Where the host can hand its read over (DetachedPyramidReads), new
    /// pixels are read on a worker thread: the fetch stays due, and
    /// sourceArrived follows when they are there (the next fetch then only
    /// picks the region). A read the view or the image has left behind by
    /// then is dropped. Should the worker's read fail, the tile reads on the
    /// spot when it learns of it; should that fail too, sourceReadFailed
    /// tells of it once and the fetch waits (ReadFailed) until the render
    /// scale or the image changes.
    bool FetchSource();
    /// New source pixels are being read on a worker thread.
    bool SourceReadUnderWay() const { return m_fetchPending; }
    /// A read handed over and the read on the spot after it both failed.
    bool ReadFailed() const { return m_readFailed; }

    /// Starts a pass of the bridge's current parameters. False, starting
    /// nothing, while the previous stage's tasks still run (they are told to
    /// stop) or the previous result's picture is being made, while the
    /// source is due or missing, or without a filter bridge.
    /// Setting up may throw (std::bad_alloc, RenderException for a failed
    /// mask read); the tile is then idle. An `unseen` pass renders what is
    /// shown already, for what the effect keeps (RenderContext::unseen); a
    /// `settled` one a setting no hand is moving (RenderContext::settled).
    bool StartPass(bool unseen = false, bool settled = false);

    /// When a stage's tasks run, tells them to stop and returns false;
    /// otherwise returns true.
    bool CancelIfRunning();

    /// A pass is between its start and its end (its picture made), or tasks
    /// of a stage still run.
    bool IsBusy() const;
    /// Tasks of a stage still run (also after the pass was cancelled).
    bool TasksRunning() const { return m_future.isRunning(); }

    /// The fraction of the running pass done, 0..1.
    double Progress() const;

    /// The image changed: the source is read again at the next fetch, and
    /// the pixmaps and the result of the old image are never shown again.
    void DropSource();

    /// The result no longer belongs to what is shown (a newer pass of the
    /// other tile is shown instead).
    void InvalidateResult() { m_resultInvalid = true; }

    // --- the display side ---

    /// Where the view's pictures are drawn on the screen (each paint tells
    /// it); pictures made on workers are made for it.
    void SetScreenPoint(const QPoint& screenPoint);

    /// The result as a pixmap of the visible region at display size (built
    /// on first use after a pass ended), or null while the result is stale.
    /// `screenPoint` is the screen position at which it will be drawn.
    const QPixmap* ResultPixmap(const QPoint& screenPoint);
    /// The unfiltered source as such a pixmap, fetching the source first when
    /// due (which may throw as FetchSource does). Never null; a null pixmap
    /// while there is nothing to show.
    const QPixmap* OriginalPixmap(const QPoint& screenPoint);
    /// That pixmap as it is now, for the current view, without fetching or
    /// making anything; null when there is none.
    const QPixmap* ShownOriginalPixmap() const { return m_originalPixmap.isNull() ? nullptr : &m_originalPixmap; }

    // --- state, for the renderer and tests ---

    bool NeedsSource() const { return m_needsSource; }
    bool ResultInvalid() const { return m_resultInvalid; }
    /// The whole image in render pixels.
    const Rect& RenderRect() const { return m_renderRect; }
    /// The region a pass renders (render pixels), as of the last fetch.
    const Rect& SourceRect() const { return m_sourceRect; }
    /// The last finished result over SourceRect (render pixels); null before.
    ImagePtr Result() const { return m_resultImage; }
    /// The setting the last pass started with.
    const ParameterMap& PassParameters() const { return m_parameters; }
    /// The last pass started rendered a settled setting (RenderContext::settled).
    bool PassSettled() const { return m_context.settled; }

signals:
    /// A pass took the bridge's current parameters and begins.
    void passStarted();
    /// A result is ready.
    void processDone();
    /// A pass failed.
    void renderingError(PreviewErrorException e);
    /// The pass was overtaken by a change of view or lost its source.
    void forcePipelineRerun();
    /// A read handed to a worker thread ended: the fetch can go on.
    void sourceArrived();
    /// The unfiltered picture made on a worker is there to be drawn.
    void originalPictureArrived();
    /// That read and the read on the spot after it failed (as a fetch that
    /// throws does).
    void sourceReadFailed(PreviewErrorException e);

private slots:
    void advanceStage();
    void OnFutureCanceled();

private:
    void StageFinished(const QFuture<KWResult>& future);
    void StartStage();
    void FinishPass();
    void AbandonPass();
    void ReportError(KWResult code);
    void Abort();
    /// Keeps `holder` when it is of `format` and the size of `rect` and no
    /// running task can still read it (it moves to `rect`), else replaces it;
    /// an empty rect releases it.
    static void ReuseOrCreateImage(ImagePtr& holder, const PixelFormat& format, const Rect& rect);
    /// A view of the source over `area` that keeps the source alive.
    ImagePtr SourceView(const Rect& area) const;
    /// The display pixels last made of one image: a scroll keeps the part
    /// still visible and computes only what comes into view (every display
    /// pixel depends only on its place, not on the visible rectangle).
    struct DisplayPicture {
        QImage picture; ///< corrected, as the pixmap shows it
        QImage spare;   ///< the one before, written again when unshared
        /// A translucent picture premultiplied, as the pixmap shows it, and
        /// the one before, written again when unshared (null for an opaque
        /// picture, which the pixmap shows as it is).
        QImage premultiplied;
        QImage premultipliedSpare;
        bool opaque = true;
        Rect area; ///< display pixels of `picture`
        Rect renderRect;
        Rect displaySizeRect;
        QPoint screenPoint;
        uint64_t pixels = 0; ///< the image's pixels it was made of
    };
    /// Where a display picture goes: the display pixels to make, the image
    /// in render and display pixels, the screen point and the filter.
    struct DisplayGeometry {
        Rect displayRect;
        Rect renderRect;
        Rect displaySizeRect;
        QPoint screenPoint;
        int resampleFilter = 1;

        bool operator==(const DisplayGeometry& o) const
        {
            return displayRect == o.displayRect && renderRect == o.renderRect && displaySizeRect == o.displaySizeRect &&
                   screenPoint == o.screenPoint && resampleFilter == o.resampleFilter;
        }
    };
    using Correction = DetachedPyramidReads::DisplayCorrection;
    /// A display picture made on a worker: what it is made of, and what it
    /// hands back.
    struct DisplayJob {
        /// A pass's result to put together first: `source` over
        /// `resultRect` with `output` over it, made into `image`.
        ImagePtr source;
        ImagePtr output;
        Rect resultRect;
        bool outOfMemory = false;
        ImagePtr image;
        uint64_t pixels = 0;
        DisplayGeometry geometry;
        Correction correct;
        DisplayPicture kept;
        ImagePtr scratch;
        QImage shown;
        int generation = 0; ///< the tile's when the job started
        bool failed = false;
    };
    DisplayGeometry CurrentGeometry(const QPoint& screenPoint) const;
    /// Makes `target` of the visible display pixels of `image`, whose
    /// pixels are numbered `pixels` (a new number whenever they change).
    void MakeDisplayPixmap(const ImagePtr& image, uint64_t pixels, DisplayPicture& kept, QPixmap& target,
                           const QPoint& screenPoint);
    /// Makes the picture of `geometry` into `kept` (the part still in view
    /// of the one it held is copied) and returns it in the form its pixmap
    /// takes as it is. `scratch` holds the resampled pixels. Any thread.
    static QImage MakeDisplayPicture(const Image<unsigned char>& image, uint64_t pixels,
                                     const DisplayGeometry& geometry, DisplayPicture& kept, ImagePtr& scratch,
                                     const Correction& correct);
    /// Resamples and corrects `part` (display pixels inside `picture`,
    /// which shows `area`) of `image` into `picture`; true when all its
    /// pixels are opaque. Any thread.
    static bool MakeDisplayPart(const Image<unsigned char>& image, const Rect& part, const Rect& area,
                                const DisplayGeometry& geometry, QImage& picture, ImagePtr& scratch,
                                const Correction& correct);
    /// A display picture on its way from a worker: its future, the watcher
    /// that tells its end, the job, and its number (a later one makes it
    /// stale).
    struct PictureWork {
        QFuture<void> future;
        std::unique_ptr<QFutureWatcher<void>> watcher;
        std::shared_ptr<DisplayJob> job;
        ImagePtr scratch; ///< kept between jobs
        int serial = 0;
        bool failed = false; ///< the last job failed: made in the paint
    };
    /// Starts making the picture of `job`'s image (its pixels numbered
    /// `job->pixels`; a pass's result is put together first) for the current
    /// view on a worker, taking `kept` along; `finished` is called with the
    /// job's number at its end. False, starting nothing, when the host cannot
    /// hand its correction over, no paint told the screen point yet or
    /// nothing is in view.
    bool StartPicture(PictureWork& work, const std::shared_ptr<DisplayJob>& job, DisplayPicture& kept,
                      void (PreviewTile::*finished)(int));
    /// Takes the job of `work` numbered `serial` back; null when stale.
    static std::shared_ptr<DisplayJob> TakePicture(PictureWork& work, int serial);
    void ResultPictureFinished(int serial);
    void OriginalPictureFinished(int serial);
    /// Starts reading the source of `format` over m_renderRect on a worker;
    /// false when the host cannot hand the read over.
    bool StartDetachedFetch(const PixelFormat& format);
    void DetachedFetchFinished(int serial);

    IHostAdapter* m_host;
    const int m_divisor;
    const int m_resampleFilter;

    ImagePtr m_resultImage;
    QPixmap m_resultPixmap;
    QPixmap m_originalPixmap;
    Rect m_renderRect;
    Rect m_displaySizeRect;
    ImagePtr m_displayImage;
    DisplayPicture m_originalPicture;
    DisplayPicture m_resultPicture;
    /// Numbers of the source's and the result's pixels, raised whenever
    /// they are written.
    uint64_t m_sourcePixels = 1;
    uint64_t m_resultPixels = 1;
    PreviewRenderAbortTester m_abortTester;
    QFuture<KWResult> m_future;
    std::unique_ptr<QFutureWatcher<KWResult>> m_watcher;
    StageTaskList<unsigned char> m_tasks;
    size_t m_currentStage = 0;
    std::vector<boost::shared_ptr<RenderStage<unsigned char>>> m_stages;
    RenderContext<unsigned char> m_context;
    ParameterMap m_parameters;
    boost::shared_ptr<KWImageBuffer> m_maskBuffer;
    boost::shared_ptr<SingleChannelImage<unsigned char>> m_fullMask;
    boost::shared_ptr<SingleChannelImage<unsigned char>> m_scaledMask;
    IntPoint m_scaledMaskSize; ///< the render size m_scaledMask was read at
    double m_totalWeight = 0.0;
    double m_doneWeight = 0.0;
    double m_stageWeight = 0.0;
    QRectF m_fetchedTarget;
    QRectF m_visibleRect;
    QRectF m_targetRect;
    int m_scaledWidth = 0;
    int m_scaledHeight = 0;
    double m_zoom = 0.0;
    bool m_needsSource = true;
    /// The source's pixels must be read again (not only its region chosen).
    bool m_sourceStale = true;
    bool m_resultInvalid = true;
    bool m_busy = false;
    bool m_errorReported = false;
    bool m_stageRunning = false;
    ImagePtr m_source;
    ImagePtr m_stageOutput;
    Rect m_sourceRect;
    Rect m_passRect;
    int m_generation = 1;
    int m_renderedGeneration = 0;
    // The source read under way on a worker: its image (made there), the
    // rectangle and format it is read for, and its number (a later read or
    // a dropped image makes it stale).
    QFuture<KWResult> m_fetchFuture;
    std::unique_ptr<QFutureWatcher<KWResult>> m_fetchWatcher;
    std::shared_ptr<ImagePtr> m_fetchImage;
    Rect m_fetchRect;
    PixelFormat m_fetchFormat;
    int m_fetchSerial = 0;
    bool m_fetchPending = false;
    /// The last read handed over failed: read on the spot until the image
    /// or the render scale changes.
    bool m_readOnTheSpot = false;
    bool m_readFailed = false;
    // Pictures being made on workers, and the screen point of the last
    // paint.
    PictureWork m_resultWork;
    PictureWork m_originalWork;
    QPoint m_lastScreenPoint;
    bool m_screenPointKnown = false;
};

} // namespace didora
