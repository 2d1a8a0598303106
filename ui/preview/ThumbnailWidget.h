#pragma once
// The small square frame beside the preview with two jobs that share one
// picture:
//
// - Navigator: the whole host image reduced to fit, with the rectangle of
//   the part the preview shows (setCurrentRectangle, from the preview
//   scene); a press or drag with the left button asks the preview view to
//   centre on that point (viewRecentered, to PreviewView::recenterView).
// - Setting thumbnails: while the pointer rests on a preset in a settings
//   tree (ShowThisSetting), the frame shows what that preset does to the
//   current image. Thumbnails are rendered at navigator scale on the UI
//   thread, one after another from a queue shared by every instance, and
//   kept in a cache by preset path that holds the most recently used
//   kMaxCachedThumbnails.
//
// Thumbnails: a preset that cannot be read gives no thumbnail (nothing is
// cached, nothing is shown). A render that another render keeps waiting
// (the driver renders one job at a time) is tried again a moment later,
// without a message. A thumbnail whose job was running when the image
// changed (NewImage) is dropped: it shows the previous image. Failures show
// no message: the preset stays without a thumbnail until it is hovered
// again.
//
// The host reads of a build are not trusted to fill the picture: it starts
// as the navigator's backdrop, so a failed read shows dark grey, never
// stale memory. Where the host can hand its read over
// (DetachedPyramidReads::DetachInputRead), the image is scaled down on a
// worker thread: until its pixels arrive the frame keeps what it showed,
// thumbnails wait, and view rectangles are kept for the new picture; a
// read that a newer image overtook is dropped.
//
// UI thread only. While a thumbnail renders, the driver turns a nested
// event loop in which every slot here may run again.

#include "effects/framework/DetachedPyramidRead.h"
#include "image/core/Image.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/Pixel.h"
#include "image/core/Rect.h"
#include "image/core/SingleChannelImage.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace didora {

class IHostAdapter;
class LowPriorityAbort;

class ThumbnailWidget : public QFrame {
    Q_OBJECT
public:
    /// The thumbnails the cache keeps; the least recently shown go first.
    static constexpr int kMaxCachedThumbnails = 64;

    /// A square frame of `size` x `size` pixels; `host` is not owned and
    /// must outlive the widget.
    ThumbnailWidget(IHostAdapter* host, int size);
    ~ThumbnailWidget() override;

    /// Empties the queue of every instance; true while a thumbnail is being
    /// rendered (the window then waits before it closes).
    static bool CancelPendingRenders();
    /// Paths waiting for a thumbnail, next first.
    static QStringList PendingPaths();
    static bool IsRendering();

    /// The image's place on the canvas: left, top, right, bottom with right
    /// and bottom one past the last column and row; null before a build.
    QRect Placement() const { return placement; }
    /// The view rectangle in widget coordinates.
    QRectF ViewRect() const { return viewRect; }
    /// What the paint draws (the navigator or a thumbnail); null before a
    /// build.
    QImage ShownImage() const { return shownImage; }
    QImage NavigatorImage() const { return navigatorImage; }
    /// The cached thumbnail of `path`; null when none.
    QImage CachedThumbnail(const QString& path) const { return cache.value(path); }
    int CachedCount() const { return cache.size(); }
    /// The image's pixels are being read on a worker thread.
    bool ReadUnderWay() const { return readPending; }

signals:
    /// The preview should centre on this point, each in 0..1 of the image.
    void viewRecentered(double relativeX, double relativeY);

public slots:
    /// The visible part of the image (filter-bounds pixels) moved.
    void setCurrentRectangle(QRectF footprint);
    /// Rebuilds the navigator from the host's current image; empties the
    /// queue and the cache.
    void NewImage();
    /// Shows the navigator again.
    void RevertToNeutral();
    /// Shows the preset's thumbnail, or queues it first; an empty path shows
    /// the navigator.
    void ShowThisSetting(QString path);
    /// Renders the queue.
    void RunRendering();
    /// Queues the presets at the back (a group of a tree was opened).
    void PreRenderTheseSettings(QStringList paths);
    /// Replaces the queue with the presets and drops their thumbnails (they
    /// were saved anew).
    void ReRenderTheseSettings(QStringList paths);
    /// Renders every cached thumbnail again (the current image's parameters
    /// they depend on changed).
    void ReRenderCachedSettings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// What a build needs of the host before the image is read.
    struct BuildPlan {
        Rect canvasRect;
        Rect filterBounds;
        PixelFormat format;
    };
    /// What a worker's read hands back: the scaled image, or what it threw.
    struct ReadOutcome {
        boost::shared_ptr<Image<unsigned char>> image;
        std::exception_ptr error;
    };
    void Recentre(QMouseEvent* event);
    /// Runs a step of a build, reporting running out of memory once.
    void RunBuildStep(const std::function<void()>& step);
    void Build();
    void StartRead(const BuildPlan& plan, const DetachedPyramidReads::Read& read, const IntPoint& size);
    void ReadFinished(quint64 serial);
    /// A read under way is forgotten: its pixels are never shown.
    void DropPendingRead();
    /// The canvas, mask and pictures of `scaled` (null: no image).
    void FinishBuild(const BuildPlan& plan, const boost::shared_ptr<Image<unsigned char>>& scaled);
    void ScheduleRendering(int delayMs = 0);
    /// Stores a thumbnail, dropping the least recently used beyond the bound.
    void StoreThumbnail(const QString& path, const QImage& thumbnail);
    /// Marks `path` as just used.
    void Touch(const QString& path);
    /// The display form of `image` as an image that owns its pixels.
    QImage MakeDisplayImage(Image<unsigned char>& image);
    Pixel<unsigned char> BackgroundPixel() const;

    IHostAdapter* host;
    boost::shared_ptr<Image<unsigned char>> canvas;
    boost::shared_ptr<Image<unsigned char>> sourceCanvas;
    boost::shared_ptr<Image<unsigned char>> scaledImage;
    QImage navigatorImage;
    QImage shownImage;
    boost::shared_ptr<SingleChannelImage<unsigned char>> scaledMask;
    boost::shared_ptr<KWImageBuffer> fullMask;
    QRectF viewRect;
    QRect placement;
    Rect filterBounds;
    bool built = false;
    bool outOfMemory = false;
    QMap<QString, QImage> cache;
    /// Cached paths, least recently used first.
    QStringList recentlyUsed;
    QString currentPath;
    double lastRelX = -1.0;
    double lastRelY = -1.0;
    /// Raised by every build: a job that started under another generation
    /// rendered the previous image.
    quint64 generation = 0;
    /// The delegate of the job in flight (null between jobs).
    LowPriorityAbort* runningAbort = nullptr;
    /// The read on a worker: its number (raised whenever one is dropped),
    /// plan and outcome, and the last view rectangle asked for meanwhile.
    quint64 readSerial = 0;
    bool readPending = false;
    BuildPlan pendingPlan;
    std::shared_ptr<ReadOutcome> pendingOutcome;
    std::optional<QRectF> pendingFootprint;
    std::unique_ptr<QFutureWatcher<void>> readWatcher;
};

} // namespace didora
