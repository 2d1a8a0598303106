// Cost of the render framework on a 10000 x 10000 RGBA 8-bit image (400 MB):
// a pass-through effect rendered through RunRenderJob on all threads (stored
// source and destination, the pipeline's own 1000-pixel chunks) against a
// plain parallel copy of the same bytes from source to destination in the
// same run. The render moves every byte four times: the source read into
// the stage's source image, the chunk's start as a copy of it, the effect's
// own copy into its cells and the chunk's write-back; the driver's copies are
// banded over the pool. overhead_pct says how much slower than one plain
// copy the render is; overhead_vs_4_copies_pct compares it with four plain
// copies, the bytes the render necessarily moves, which leaves the cost of
// chunking, stages, tasks and the event loop.

#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/testing/PassThroughFilter.h"
#include "effects/testing/RenderTestSupport.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace didora;

const Rect kArea(0, 0, 10000, 10000);
const PixelFormat kRgba(ColorModelRGB, 3, true);

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

struct Images {
    boost::shared_ptr<KWImageBuffer> source;
    boost::shared_ptr<KWImageBuffer> destination;
};

Images& SharedImages()
{
    static Images images = [] {
        Images i;
        i.source.reset(new KWImageBuffer(kArea, 1, 4));
        i.destination.reset(new KWImageBuffer(kArea, 1, 4));
        for (int32_t y = 0; y < kArea.bottom; ++y) {
            uint8_t* row = i.source->RowAddress(y);
            for (int32_t x = 0; x < kArea.right * 4; ++x)
                row[x] = static_cast<uint8_t>(x * 7 + y * 13);
            std::memset(i.destination->RowAddress(y), 0, static_cast<size_t>(i.destination->rowBytes));
        }
        return i;
    }();
    return images;
}

RenderJob PassThroughJob()
{
    static const boost::shared_ptr<Filter> filter(new PassThroughFilter);
    Images& images = SharedImages();
    RenderJob job;
    job.filter = filter;
    job.multithreaded = true;
    job.pixelFormat = kRgba;
    job.filterRect = job.imageRect = job.selectionRect = kArea;
    job.source = images.source;
    job.destination = images.destination;
    return job;
}

void PlainParallelCopy()
{
    Images& images = SharedImages();
    std::vector<Rect> bands = kArea.SplitIntoRows(QThread::idealThreadCount() * 4);
    QtConcurrent::blockingMap(bands, [&images](const Rect& band) {
        for (int32_t y = band.top; y < band.bottom; ++y)
            std::memcpy(images.destination->RowAddress(y), images.source->RowAddress(y),
                        static_cast<size_t>(band.Width()) * 4);
    });
}

void Report(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kArea.Area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_PassThroughRunRenderJob(benchmark::State& state)
{
    EnsureRenderTestApplication();
    const RenderJob job = PassThroughJob();
    for (auto _ : state) {
        if (RunRenderJob(job).Code() != 0)
            state.SkipWithError("render failed");
    }
    Report(state);
}
BENCHMARK(BM_PassThroughRunRenderJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainParallelCopy(benchmark::State& state)
{
    SharedImages();
    for (auto _ : state)
        PlainParallelCopy();
    Report(state);
}
BENCHMARK(BM_PlainParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Both, alternately, in one benchmark: overhead_pct = render / copy - 1.
void BM_FrameworkOverhead(benchmark::State& state)
{
    EnsureRenderTestApplication();
    const RenderJob job = PassThroughJob();
    double renderSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (RunRenderJob(job).Code() != 0)
            state.SkipWithError("render failed");
        const auto t1 = std::chrono::steady_clock::now();
        PlainParallelCopy();
        const auto t2 = std::chrono::steady_clock::now();
        renderSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["render_ms"] = 1000.0 * renderSeconds / static_cast<double>(state.iterations());
    state.counters["copy_ms"] = 1000.0 * copySeconds / static_cast<double>(state.iterations());
    state.counters["overhead_pct"] = copySeconds > 0.0 ? 100.0 * (renderSeconds / copySeconds - 1.0) : 0.0;
    state.counters["overhead_vs_4_copies_pct"] =
        copySeconds > 0.0 ? 100.0 * (renderSeconds / (4.0 * copySeconds) - 1.0) : 0.0;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_FrameworkOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
