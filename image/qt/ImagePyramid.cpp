/*
 * Builds a chain of ever smaller copies of an image on QtConcurrent threads and picks the level
 * that suits a wanted size. Start allocates the levels and calls Advance, which launches the tiles
 * for one level; their completion comes back through the watcher to advancePyramid, which calls
 * Advance for the next. levelsReady is both the number of finished levels and the index of the one
 * being filled, so reads can begin during a build. m_runPending tells an expected completion from
 * a stale one. MakeLevels does the same work in one blocking call, and Adopt installs its result.
 */
#include "image/qt/ImagePyramid.h"

#include "image/core/DebugSupport.h"
#include "image/core/PixelFormat.h"
#include "image/core/ResizeKernels.h"
#include "image/qt/ImageResize.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <new>

namespace didora {

namespace {

/// log2 of a positive side as the pyramid computes it: logf(m) / 0.6931472,
/// all in single precision.
float PyramidLog2(int64_t side)
{
    return std::log(static_cast<float>(side)) / 0.6931472f;
}

// Widened to 64 bits before subtracting, so rects with extreme coordinates do not overflow.
int64_t SmallerSide(const Rect& r)
{
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return std::min(w, h);
}

} // namespace

ImagePyramid::ImagePyramid() : QObject(nullptr)
{
    // The watcher delivers finished() through the event loop, so a build in progress moves on only
    // while that loop turns.
    connect(&watcher, &QFutureWatcher<KWResult>::finished, this, &ImagePyramid::advancePyramid);
}

ImagePyramid::~ImagePyramid()
{
    // Tiles of a running level write into `levels`: stop them before the
    // members go. No event processing here, so nothing re-enters this object.
    disconnect(&watcher, nullptr, this, nullptr);
    m_runPending = false;
    if (future.isRunning()) {
        future.cancel();
        future.waitForFinished();
    }
}

// Stops halving once the smaller side is roughly 32 to 63 pixels. A side of 1000 has log2 9.97, so
// n = 9 - 5 = 4 and there are 5 levels, the last about 1000 / 16 = 62 pixels. Small or empty
// images get just the input level.
int32_t ImagePyramid::LevelCount(const Rect& bounds)
{
    const int64_t m = SmallerSide(bounds);
    if (m < 1)
        return 1;
    const int32_t n = static_cast<int32_t>(std::floor(PyramidLog2(m))) - 5;
    return n < 0 ? 1 : n + 1;
}

KWResult ImagePyramid::Start(const ImagePtr& input, const Image<unsigned char>* mask)
{
    // A build still running would keep writing into levels about to be replaced.
    if (m_runPending || future.isRunning())
        CancelAndTurnEventLoop();
    m_runPending = false;
    try {
        if (!input) {
            Clear();
            return KWResult(KWResult::Failed);
        }
        hasMask = mask != nullptr;
        const int32_t count = LevelCount(input->Bounds());
        levels.clear();
        masks.clear();
        levels.resize(static_cast<size_t>(count));
        if (hasMask)
            masks.resize(static_cast<size_t>(count));
        // Level 0 is the caller's image itself, not a copy, so its pixels must stay unchanged
        // while tiles read them.
        levels[0] = input;
        if (hasMask) {
            masks[0] = MakeSharedImage(new Image<unsigned char>(PixelFormat::SingleChannel(), input->Bounds()));
            // The mask may cover only part of the input; zeroing first gives the uncovered pixels
            // a defined value.
            masks[0]->FillRect(0, input->Bounds());
            masks[0]->CopyRectFrom(*mask, mask->Bounds());
        }
        AllocateLevels(levels, count);
        // Repeats the halving of AllocateLevels, so mask k has the same rect as level k.
        Rect r = input->Bounds();
        for (int32_t k = 1; k < count && hasMask; ++k) {
            r.DivideRoundUp(2);
            masks[static_cast<size_t>(k)] = MakeSharedImage(new Image<unsigned char>(PixelFormat::SingleChannel(), r));
        }
        // Advance raises this to 1, counting the input as finished, and then starts level 1. With
        // a single level it emits PyramidCompleted before Start returns.
        levelsReady = 0;
        Advance(false);
        return KWResult(KWResult::Done);
    } catch (const std::bad_alloc& e) {
        const QString text = QStringLiteral("Ran out of memory creating the image pyramid (%1). Cleaning up...")
                                 .arg(QString::fromLocal8Bit(e.what()));
        DebugLogString(text.toLocal8Bit().toStdString() + "\n");
        Clear();
        return KWResult(KWResult::OutOfMemory);
    } catch (...) {
        Clear();
        return KWResult(KWResult::Failed);
    }
}

void ImagePyramid::advancePyramid()
{
    // finished() of a run that was cleared (or already handled) may still be
    // queued; only the pending run's own completion advances the build.
    if (!m_runPending || future.isRunning())
        return;
    Advance(true);
}

// Counts the level just finished, then starts the next or ends the build. afterRun is false only
// for the call from Start, where there is no run whose result could be checked.
void ImagePyramid::Advance(bool afterRun)
{
    m_runPending = false;
    ++levelsReady;
    const int32_t t = std::max(1, QThread::idealThreadCount() / 2);

    if (afterRun) {
        // A cancelled run has no result; it counts as failed.
        const KWResult result = (future.isCanceled() || future.resultCount() < 1)
                                    ? KWResult(KWResult::Failed)
                                    : future.result();
        if (result.Code() != KWResult::Done) {
            // One failed level drops the whole pyramid, since every later level would be computed
            // from it. PyramidCompleted is not emitted in that case.
            CancelAndTurnEventLoop();
            DropEverything();
            return;
        }
    }
    if (levels.empty()) {
        levelsReady = 0;
        return;
    }
    const int32_t b = levelsReady;
    if (static_cast<size_t>(b) >= levels.size() || future.isRunning()) {
        levelsReady = std::min(levelsReady, static_cast<int32_t>(levels.size()));
        pendingTiles.clear();
        pendingMaskTiles.clear();
        emit PyramidCompleted();
        return;
    }
    try {
        pendingTiles = LevelTiles(levels, b);
        pendingMaskTiles.clear();
        if (hasMask && masks.size() == levels.size()) {
            pendingMaskTiles = MakeScaleTiles<unsigned char>(masks[static_cast<size_t>(b)],
                                                             masks[static_cast<size_t>(b - 1)],
                                                             masks[static_cast<size_t>(b - 1)]->Bounds(),
                                                             masks[static_cast<size_t>(b)]->Bounds(), ResizeFilterTent, t);
            // Mask tiles join the image tiles in one run, so a level counts as finished only when
            // both are done.
            pendingTiles.insert(pendingTiles.end(), pendingMaskTiles.begin(), pendingMaskTiles.end());
        }
        // Tiles may finish in any order, but SequentialReduce lets only one thread at a time call
        // ReduceResult, which therefore needs no lock.
        future = QtConcurrent::mappedReduced<KWResult>(pendingTiles, ImageResize::ScaleTile<unsigned char>(),
                                                       &ImageResize::ReduceResult,
                                                       QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
    } catch (...) {
        // No exception may leave a slot: a level that cannot be started fails.
        CancelAndTurnEventLoop();
        DropEverything();
        return;
    }
    // Set before the watcher gets the future, because advancePyramid ignores a completion while
    // this is false.
    m_runPending = true;
    // A run that is already over is handled here without waiting for the event loop. The recursion
    // goes no deeper than the number of levels.
    if (future.isFinished()) {
        Advance(true);
        return;
    }
    if (watcher.future() != future)
        watcher.setFuture(future);
}

// Expects `levels` to have `count` entries with the first one set. The new images hold undefined
// pixels until their tiles have run.
void ImagePyramid::AllocateLevels(std::vector<ImagePtr>& levels, int32_t count)
{
    Rect r = levels[0]->Bounds();
    for (int32_t k = 1; k < count; ++k) {
        r.DivideRoundUp(2);
        levels[static_cast<size_t>(k)] = MakeSharedImage(new Image<unsigned char>(levels[0]->format, r));
    }
}

// Needs b >= 1 and both levels allocated, with level b - 1 already filled.
ImageResize::ScaleTileList<unsigned char> ImagePyramid::LevelTiles(const std::vector<ImagePtr>& levels, int32_t b)
{
    const int32_t t = std::max(1, QThread::idealThreadCount() / 2);
    return MakeScaleTiles<unsigned char>(levels[static_cast<size_t>(b)], levels[static_cast<size_t>(b - 1)],
                                         levels[static_cast<size_t>(b - 1)]->Bounds(),
                                         levels[static_cast<size_t>(b)]->Bounds(), ResizeFilterTent, t);
}

// Uses no members and blocks the calling thread until the last level is filled. Running out of
// memory throws; a null input or any other failure gives an empty list, which Adopt turns into an
// empty pyramid. Masks are not built.
std::vector<ImagePyramid::ImagePtr> ImagePyramid::MakeLevels(const ImagePtr& input)
{
    if (!input)
        return {};
    std::vector<ImagePtr> made(static_cast<size_t>(LevelCount(input->Bounds())));
    made[0] = input;
    AllocateLevels(made, static_cast<int32_t>(made.size()));
    for (int32_t b = 1; b < static_cast<int32_t>(made.size()); ++b) {
        const KWResult result = QtConcurrent::blockingMappedReduced<KWResult>(
            LevelTiles(made, b), ImageResize::ScaleTile<unsigned char>(), &ImageResize::ReduceResult,
            QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
        if (result.Code() == KWResult::OutOfMemory)
            throw std::bad_alloc();
        if (result.Code() != KWResult::Done)
            return {};
    }
    return made;
}

void ImagePyramid::Adopt(std::vector<ImagePtr> made)
{
    Clear();
    if (made.empty() || !made[0])
        return;
    levels = std::move(made);
    // All levels count as finished at once, so ReadIsFinal is true from here on.
    levelsReady = static_cast<int32_t>(levels.size());
    emit PyramidCompleted();
}

void ImagePyramid::Clear()
{
    m_runPending = false;
    CancelAndTurnEventLoop();
    DropEverything();
}

void ImagePyramid::CancelAndTurnEventLoop()
{
    // Deliveries of finished() while the loop turns find no pending run and
    // start nothing new.
    m_runPending = false;
    // Cancelling only keeps waiting tiles from starting; those already running must finish, hence
    // the loop. Other queued events are handled meanwhile, so slots can run before this returns.
    // The short sleep avoids spinning.
    while (watcher.isRunning() || future.isRunning()) {
        watcher.cancel();
        future.cancel();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (watcher.isRunning() || future.isRunning())
            QThread::msleep(1);
    }
}

void ImagePyramid::DropEverything()
{
    m_runPending = false;
    levelsReady = 0;
    levels.clear();
    masks.clear();
    pendingTiles.clear();
    pendingMaskTiles.clear();
    hasMask = false;
}

// Picks the smallest level whose smaller side still covers that of the request. For a 4000 x 3000
// base and a 700 x 500 request, log2 gives 11.55 - 8.97 = 2.58, so k = 2, the 1000 x 750 level.
// `finished` caps the choice; -1 means nothing can be read.
int32_t ImagePyramid::LevelIndexFor(const Rect& request, int32_t finished) const
{
    finished = std::min(finished, static_cast<int32_t>(levels.size()));
    if (finished < 1 || !levels[0])
        return -1;
    const Rect& base = levels[0]->Bounds();
    const int64_t m0 = SmallerSide(base);
    const int64_t mr = SmallerSide(request);
    int32_t k = 0;
    if (m0 > 0 && mr > 0) {
        const float q0 = PyramidLog2(m0);
        const float qr = PyramidLog2(mr);
        k = static_cast<int32_t>(std::floor(static_cast<double>(q0) - static_cast<double>(qr)));
    }
    if (k < 0)
        k = 0;
    if (k > finished - 1)
        k = finished - 1;
    if (!request.IsInside(base))
        return 0;
    // The estimate looks at smaller sides only, so an elongated request may not fit. With a 4000 x
    // 1000 base and a 2000 x 100 request it gives k = 3, 500 wide, and the loop steps back to
    // level 1, 2000 wide. An overhang of up to 2 pixels is accepted.
    while (k > 0 && !request.IsInside(levels[static_cast<size_t>(k)]->Bounds().Inflated(2)))
        --k;
    return k;
}

ImagePyramid::ImagePtr ImagePyramid::LevelForRect(const Rect& request) const
{
    const int32_t k = LevelIndexFor(request, levelsReady);
    return k < 0 ? ImagePtr() : levels[static_cast<size_t>(k)];
}

// True when finishing more levels would not change the choice. If the request belongs to level 2,
// two finished levels offer only level 1, so the answer is false; with three it is true. The count
// test comes first so that an empty pyramid returns before levels[0] is read.
bool ImagePyramid::ReadIsFinal(const Rect& request) const
{
    const int32_t all = static_cast<int32_t>(levels.size());
    if (levelsReady >= all || !levels[0])
        return true;
    return LevelIndexFor(request, levelsReady) == LevelIndexFor(request, all);
}

// False means no level could be read, and `result` is left untouched. True only says the read was
// tried; its outcome, good or bad, is in `result`.
bool ImagePyramid::ReadScaled(Image<unsigned char>& destination, const IntPoint& size, const PixelFormat& format,
                              KWResult& result) const
{
    const std::function<KWResult(Image<unsigned char>&)> read = DetachScaledRead(size, format);
    if (!read)
        return false;
    result = read(destination);
    return true;
}

std::function<KWResult(Image<unsigned char>&)> ImagePyramid::DetachScaledRead(const IntPoint& size,
                                                                              const PixelFormat& format) const
{
    if (levelsReady < 1)
        return {};
    const Rect target(0, 0, size.x, size.y);
    const ImagePtr level = LevelForRect(target);
    if (!level)
        return {};
    // Captures the shared level pointer and copies of the rest, but not this object, so the read
    // still works after the pyramid is cleared or rebuilt. The level is fixed now, not when the
    // function runs.
    return [level, format, target](Image<unsigned char>& destination) {
        KWImageBuffer view(destination.buffer);
        return ResizeImage(view, level->buffer, 1, format, level->Bounds(), target, 1, QThread::idealThreadCount());
    };
}

} // namespace didora
