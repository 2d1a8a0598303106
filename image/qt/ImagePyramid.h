#pragma once
// Reduced 8-bit copies of an input image, each half the size of the one
// before, built level by level on the global thread pool so that scaled
// reads (preview, navigator) can start from a level near the output size.
//
// Level 0 is the input itself (shared, not copied); level k has the
// rectangle of level k - 1 with every coordinate divided by 2 rounding up and
// is made from level k - 1 with the tent filter (code 1). The level count is
// max(1, floor(log2 m) - 4) for the smaller side m, in single precision. With
// a mask, a parallel list of single-channel mask levels is built in the same
// steps.
//
// Threads: every operation runs on the UI thread; only the level tiles run on
// worker threads. The UI thread waits for a level only in Clear (turning the
// event loop, user input excluded) and in the destructor (blocking).
// Readers see finished levels only (LevelForRect).
//
// Lifecycle: empty (levelsReady 0) after construction, Clear, a failed level
// or a failed Start; building while levels are made (levelsReady = the index
// of the level being written); complete once PyramidCompleted() has been
// emitted. A failed level drops the whole pyramid back to empty without a
// signal.

#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/Rect.h"
#include "image/qt/ImageResize.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace didora {

class ImagePyramid : public QObject {
    Q_OBJECT
public:
    using ImagePtr = boost::shared_ptr<Image<unsigned char>>;

    /// Empty pyramid without a parent; connects watcher's finished() to
    /// advancePyramid() (owners must not connect it again).
    ImagePyramid();
    /// Cancels a level still being built and waits for its tiles (blocking,
    /// no event processing), then releases the watcher, the future, the tile
    /// lists, the masks and the levels.
    ~ImagePyramid() override;

    /// Number of levels for an input over `bounds`: max(1, floor(logf(m) /
    /// 0.6931472) - 4) for the smaller side m in single precision; 1 for an
    /// empty input.
    static int32_t LevelCount(const Rect& bounds);

    /// Allocates every level (and mask level) and starts building level 1.
    /// Needs a cleared or complete pyramid (call Clear first when a build may
    /// be running). `mask` (8-bit, any bounds; null for none) is copied into
    /// mask level 0 over the input's bounds, 0 elsewhere. Result 0 when
    /// started; -108 when memory ran out (logged to the debugger output), -1
    /// for any other failure or a null input; the pyramid is cleared then.
    /// A pyramid of one level completes (emits PyramidCompleted) before
    /// returning.
    KWResult Start(const ImagePtr& input, const Image<unsigned char>* mask);

    /// Every level of `input` without a mask (level 0 is `input` itself),
    /// made on the calling thread with each level's tiles on the global
    /// pool: the levels Start makes, the same bytes, for a thread that has
    /// the input while the pyramid's own thread is busy. Any thread. Throws
    /// std::bad_alloc; empty for a null input or a failed level.
    static std::vector<ImagePtr> MakeLevels(const ImagePtr& input);
    /// Takes levels MakeLevels made as the complete pyramid (a running build
    /// is cancelled first) and emits PyramidCompleted; empty levels leave it
    /// empty, without a signal.
    void Adopt(std::vector<ImagePtr> made);

    /// Cancels a running level, turning the event loop (user input excluded)
    /// until no level work runs, then drops every level, mask and tile.
    void Clear();

    /// The finished level to read for an output of the request's size (the
    /// request is meant at the origin, in the coordinates of the level read):
    /// starts at floor(log2 m0 - log2 mr) of the smaller sides, limited to the
    /// finished levels, and steps toward level 0 until that level's bounds
    /// grown by 2 hold the request. Level 0 when the request does not lie
    /// inside level 0. Null when no level is finished.
    ImagePtr LevelForRect(const Rect& request) const;

    /// Whether LevelForRect(request) now gives the level it will give once
    /// every level is finished, so that a read made now has the bytes of a
    /// read made later. True while no build runs (complete, or empty: reads
    /// then take the input itself).
    bool ReadIsFinal(const Rect& request) const;

    /// Resizes the level LevelForRect chooses for (0, 0, size) into that
    /// rectangle of `destination`, read with `format` (tent filter, on all
    /// ideal threads); `result` is the resize's. False, with nothing done,
    /// while no level is finished.
    bool ReadScaled(Image<unsigned char>& destination, const IntPoint& size, const PixelFormat& format,
                    KWResult& result) const;
    /// The resize ReadScaled would do now, as a call that holds its level
    /// and may run on any thread later (a cleared or rebuilt pyramid leaves
    /// it alone: finished levels are never written again). Empty while no
    /// level is finished.
    std::function<KWResult(Image<unsigned char>&)> DetachScaledRead(const IntPoint& size,
                                                                    const PixelFormat& format) const;

    int32_t levelsReady = 0;
    std::vector<ImagePtr> levels;
    std::vector<ImagePtr> masks;
    ImageResize::ScaleTileList<unsigned char> pendingTiles;     ///< image tiles first, then mask tiles
    ImageResize::ScaleTileList<unsigned char> pendingMaskTiles; ///< mask tiles of the level being built
    QFuture<KWResult> future;
    QFutureWatcher<KWResult> watcher;
    bool hasMask = false;

signals:
    void PyramidCompleted();

public slots:
    /// One step of the build, delivered by watcher when a level's run has
    /// finished. A delivery that belongs to no pending run (left over from a
    /// cleared build) is ignored.
    void advancePyramid();

private:
    /// Levels 1 and on of `levels` (level 0 set), allocated and unwritten.
    static void AllocateLevels(std::vector<ImagePtr>& levels, int32_t count);
    /// The tiles that make level `b` of `levels` from level b - 1.
    static ImageResize::ScaleTileList<unsigned char> LevelTiles(const std::vector<ImagePtr>& levels, int32_t b);
    /// The level LevelForRect chooses when the first `finished` levels are
    /// finished; -1 when none is.
    int32_t LevelIndexFor(const Rect& request, int32_t finished) const;
    void Advance(bool afterRun);
    void StartLevel(int32_t level);
    void CancelAndTurnEventLoop();
    void DropEverything();

    bool m_runPending = false; ///< a level run was started and its step has not run yet
};

} // namespace didora
