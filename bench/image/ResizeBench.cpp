// Resize and pyramid throughput.
//
// Resize: a 6000 x 4000 host image reduced to 1500 x 1000 (RGBA 8-bit and RGB
// 16-bit) with the tent (1) and Lanczos-2 (3) filters through ResizeImage,
// on one thread (one tile, pool limited to one thread) and on all threads
// (the ideal thread count as tile count and pool size). Reported as source
// megapixels per second.
//
// Pyramid: every level of an 8192 x 8192 RGBA 8-bit image, from Start to
// PyramidCompleted (level allocation included), on a pool of one thread and
// of all threads. Reported as input megapixels per second.

#include "image/core/Image.h"
#include "image/core/KWResult.h"
#include "image/core/ResizeKernels.h"
#include "image/qt/ImagePyramid.h"
#include "image/qt/ImageResize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdint>
#include <memory>

namespace {

using namespace didora;

const Rect kSource(0, 0, 6000, 4000);
const Rect kTarget(0, 0, 1500, 1000);
const Rect kPyramidInput(0, 0, 8192, 8192);

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

/// The global pool lives with the application object; each benchmark holds
/// one while it runs.
class ScopedApplication {
public:
    ScopedApplication()
    {
        if (!QCoreApplication::instance())
            m_app.reset(new QCoreApplication(s_argc, s_argv));
    }

private:
    static inline int s_argc = 1;
    static inline char s_arg0[] = "bench_image";
    static inline char* s_argv[] = {s_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

/// Smooth gradients with some fine detail, every sample in range.
template <typename T>
void Paint(Image<T>& image)
{
    constexpr int kMax = SampleTraits<T>::kMax;
    const Rect& b = image.Bounds();
    for (int y = b.top; y < b.bottom; ++y) {
        T* p = image.PixelAddress(b.left, y);
        for (int x = b.left; x < b.right; ++x, p += image.pixelStep)
            for (int c = 0; c < image.pixelStep; ++c)
                p[c] = static_cast<T>(((x * (c + 1) + y * (3 - c) + ((x ^ y) & 15) * 7) % 1024) * kMax / 1023);
    }
}

/// The painted 6000 x 4000 source of one depth, made on first use.
template <typename T>
const Image<T>& Source(const PixelFormat& format)
{
    static const std::unique_ptr<Image<T>> image = [&] {
        std::unique_ptr<Image<T>> painted(new Image<T>(format, kSource));
        Paint(*painted);
        return painted;
    }();
    return *image;
}

/// Limits the pool to one thread or lets it use all; returns the thread count.
int32_t UseThreads(bool all)
{
    const int32_t ideal = QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(all ? ideal : 1);
    return all ? ideal : 1;
}

/// state.range(0): filter code; state.range(1): 0 one thread, 1 all threads.
template <typename T>
void BM_Resize(benchmark::State& state, const PixelFormat& format)
{
    ScopedApplication app;
    const int32_t filter = static_cast<int32_t>(state.range(0));
    const int32_t tiles = UseThreads(state.range(1) != 0);
    const Image<T>& source = Source<T>(format);
    Image<T> target(format, kTarget);
    target.Fill(0);
    const int32_t depth = sizeof(T) == 1 ? 1 : 2;
    for (auto _ : state) {
        const KWResult r =
            ResizeImage(target.buffer, source.buffer, depth, format, kSource, kTarget, filter, tiles);
        if (r.Code() != 0)
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kSource.Area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = tiles;
    state.counters["peak_MB"] = PeakResidentMegabytes();
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

void BM_ResizeRgba8(benchmark::State& state)
{
    BM_Resize<uint8_t>(state, PixelFormat(ColorModelRGB, 3, true));
}

void BM_ResizeRgb16(benchmark::State& state)
{
    BM_Resize<uint16_t>(state, PixelFormat(ColorModelRGB, 3, false));
}

/// state.range(0): 0 one thread, 1 all threads.
void BM_Pyramid(benchmark::State& state)
{
    ScopedApplication app;
    const int32_t threads = UseThreads(state.range(0) != 0);
    const PixelFormat format(ColorModelRGB, 3, true);
    const auto input = MakeSharedImage(new Image<uint8_t>(format, kPyramidInput));
    Paint(*input);
    for (auto _ : state) {
        ImagePyramid pyramid;
        QEventLoop loop;
        bool done = false;
        QObject::connect(&pyramid, &ImagePyramid::PyramidCompleted, &loop, [&] {
            done = true;
            loop.quit();
        });
        if (pyramid.Start(input, nullptr).Code() != 0) {
            state.SkipWithError("pyramid failed to start");
            break;
        }
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (pyramid.levelsReady != static_cast<int32_t>(pyramid.levels.size()))
            state.SkipWithError("pyramid incomplete");
        benchmark::DoNotOptimize(pyramid.levels.back()->Data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kPyramidInput.Area()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
    state.counters["peak_MB"] = PeakResidentMegabytes();
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

BENCHMARK(BM_ResizeRgba8)
    ->ArgNames({"filter", "all_threads"})
    ->ArgsProduct({{ResizeFilterTent, ResizeFilterSinc}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ResizeRgb16)
    ->ArgNames({"filter", "all_threads"})
    ->ArgsProduct({{ResizeFilterTent, ResizeFilterSinc}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Pyramid)
    ->ArgName("all_threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
