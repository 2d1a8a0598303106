#include "effects/framework/ParallelCopy.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace didora {

namespace {

/// Below this many bytes a copy is not worth handing to other threads.
constexpr int64_t kParallelBytes = 1 << 20;
/// Bands of about this size: small enough that helpers joining late still
/// find work, large enough that claiming one costs nothing in comparison.
constexpr int64_t kBandBytes = 256 << 10;
/// At most this many bands per thread.
constexpr int kBandsPerThread = 8;

/// One banded copy, shared by the caller and its helpers. Bands are claimed
/// through `next`; whoever finishes the last band wakes the caller.
class BandedCopy {
public:
    BandedCopy(const KWImageBuffer& to, const KWImageBuffer& from, std::vector<Rect> pieces)
        : m_to(to), m_from(from), m_bands(std::move(pieces)), m_count(static_cast<int>(m_bands.size()))
    {
    }

    /// Copies bands until none is left.
    void Work()
    {
        int copied = 0;
        for (int i = m_next.fetch_add(1); i < m_count; i = m_next.fetch_add(1)) {
            m_to.CopyRectFrom(m_bands[static_cast<size_t>(i)], m_from);
            ++copied;
        }
        if (copied > 0 && m_done.fetch_add(copied) + copied == m_count) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.notify_all();
        }
    }

    /// Returns once every band has been copied.
    void WaitForBands()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [this] { return m_done.load() == m_count; });
    }

private:
    KWImageBuffer m_to; ///< views: a helper never touches the caller's objects
    KWImageBuffer m_from;
    const std::vector<Rect> m_bands;
    const int m_count;
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
    std::mutex m_mutex;
    std::condition_variable m_finished;
};

/// A pool runnable that helps with one banded copy; it keeps the shared state
/// alive, so it may start after the copy is over and then does nothing.
class BandHelper : public QRunnable {
public:
    explicit BandHelper(std::shared_ptr<BandedCopy> copy) : m_copy(std::move(copy)) { setAutoDelete(true); }
    void run() override { m_copy->Work(); }

private:
    std::shared_ptr<BandedCopy> m_copy;
};

} // namespace

void CopyRectInBands(KWImageBuffer& destination, const KWImageBuffer& source, const Rect& area, int threads)
{
    Rect r = Rect::Intersection(area, source.bounds);
    r.Intersect(destination.bounds);
    if (r.IsEmpty())
        return;
    const int64_t rowBytes = static_cast<int64_t>(r.Width()) * std::max(destination.pixelBytes, 1);
    const int64_t bytes = rowBytes * r.Height();
    QThreadPool* pool = QThreadPool::globalInstance();
    if (threads <= 1 || bytes < kParallelBytes || r.Height() < 2 || !pool) {
        destination.CopyRectFrom(r, source);
        return;
    }
    const int64_t wanted = std::max<int64_t>(bytes / kBandBytes, 2);
    const int bands =
        static_cast<int>(std::min<int64_t>({wanted, static_cast<int64_t>(threads) * kBandsPerThread, r.Height()}));
    auto copy = std::make_shared<BandedCopy>(destination, source, r.SplitIntoRows(bands));
    const int helpers = std::min(threads, bands) - 1;
    for (int h = 0; h < helpers; ++h) {
        try {
            pool->start(new BandHelper(copy));
        } catch (...) {
            break; // fewer helpers: the bands still get copied below
        }
    }
    copy->Work();
    copy->WaitForBands();
}

} // namespace didora
