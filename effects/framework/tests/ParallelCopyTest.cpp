#include "effects/framework/ParallelCopy.h"
#include "effects/framework/tests/EventLoopTestSupport.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace didora {
namespace {

/// A buffer whose every byte depends on its place and on `seed`.
KWImageBuffer Pattern(const Rect& bounds, int32_t bytesPerSample, int32_t channels, uint8_t seed)
{
    KWImageBuffer b(bounds, bytesPerSample, channels);
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        uint8_t* row = b.RowAddress(y);
        for (int32_t i = 0; i < b.rowBytes; ++i)
            row[i] = static_cast<uint8_t>(i * 31 + y * 17 + seed);
    }
    return b;
}

bool SameBytes(const KWImageBuffer& a, const KWImageBuffer& b)
{
    return a.bounds == b.bounds && a.rowBytes == b.rowBytes &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.rowBytes) * static_cast<size_t>(a.Height())) == 0;
}

TEST(ParallelCopy, MatchesOneCopyWhateverTheBands)
{
    // Large areas are cut into bands on the pool; the bytes must be those of
    // one CopyRectFrom, padding and the outside of the area untouched.
    struct Case {
        const char* name;
        Rect source;
        Rect destination;
        Rect area;
        int32_t bytesPerSample;
        int threads;
    };
    const Case cases[] = {
        {"small, many threads", Rect(0, 0, 40, 30), Rect(0, 0, 40, 30), Rect(3, 4, 33, 29), 1, 8},
        {"large, one thread", Rect(0, 0, 700, 500), Rect(0, 0, 700, 500), Rect(0, 0, 700, 500), 1, 1},
        {"large, many threads", Rect(0, 0, 700, 500), Rect(0, 0, 700, 500), Rect(0, 0, 700, 500), 1, 8},
        {"16-bit, odd rows", Rect(0, 0, 333, 457), Rect(0, 0, 333, 457), Rect(1, 2, 331, 455), 2, 3},
        {"partly outside both", Rect(100, 50, 900, 650), Rect(0, 0, 800, 600), Rect(-5, 40, 850, 700), 1, 8},
        {"more threads than rows", Rect(0, 0, 100000, 3), Rect(0, 0, 100000, 3), Rect(0, 0, 100000, 3), 1, 64},
        {"no overlap", Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), Rect(0, 0, 30, 30), 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KWImageBuffer source = Pattern(c.source, c.bytesPerSample, 4, 1);
        KWImageBuffer banded = Pattern(c.destination, c.bytesPerSample, 4, 2);
        KWImageBuffer expected = Pattern(c.destination, c.bytesPerSample, 4, 2);
        expected.CopyRectFrom(c.area, source);
        CopyRectInBands(banded, source, c.area, c.threads);
        EXPECT_TRUE(SameBytes(banded, expected));
    }
}

TEST(ParallelCopy, FinishesWhenNoHelperCanStart)
{
    // From a pool thread of a one-thread pool the helpers can only queue; the
    // caller copies every band itself and returns.
    testing::EnsureCoreApplication();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int old = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const KWImageBuffer source = Pattern(Rect(0, 0, 1000, 600), 1, 4, 3);
    KWImageBuffer banded = Pattern(Rect(0, 0, 1000, 600), 1, 4, 4);
    KWImageBuffer expected = Pattern(Rect(0, 0, 1000, 600), 1, 4, 4);
    expected.CopyRectFrom(expected.bounds, source);
    QtConcurrent::run([&] { CopyRectInBands(banded, source, banded.bounds, 8); }).waitForFinished();
    pool->waitForDone();
    pool->setMaxThreadCount(old);
    EXPECT_TRUE(SameBytes(banded, expected));
}

} // namespace
} // namespace didora
