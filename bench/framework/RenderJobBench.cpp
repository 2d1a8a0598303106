// Cost of the render framework on a 10000 x 10000 RGBA 8-bit image (400 MB)
// rendered through RunRenderJob on all threads with a stored source and
// destination, as a final render of a loaded file runs, against a plain
// parallel copy of the same bytes from source to destination. Each iteration
// times one render and one plain copy back to back, so both meet the same
// machine load; the counters are medians over the iterations.
//
// Two effects, each at several chunk edges (0: the pipeline's own 1000-pixel
// tiles; 10000: the whole image in one chunk):
//  - PassThrough: the test effect, whose tasks copy the source into their
//    cells as most effects' first step does. Its bytes move three times: the
//    chunk starts as a copy of the source (the driver reads the stored source
//    in place), the effect copies the source over its cells, and the finished
//    chunk is written to the destination.
//  - DriverOnly: the same stage with tasks that only poll cancellation and
//    report progress per row, leaving the chunk as the driver prepared it:
//    the framework alone, two moves per byte.
//
// The time column is the mean render time; the counters are medians.
// Counters: MP/s (render) and copy_MP/s (plain copy); overhead_pct = render
// time / plain copy time - 1, the figure the framework is judged by;
// copies = the moves per byte the render cannot avoid and vs_copies_pct =
// render time / (copies x plain copy time) - 1, which leaves the cost of
// chunking, stages, tasks and the event loops; peak_MB = the process's peak
// resident memory during the benchmark (source and destination included)
// and extra_MB = that peak less the resident memory before it, the render's
// own working memory. The destination is resident before the first render,
// so neither side pays for first touches of it.

#include "effects/framework/RenderJob.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/TileRenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/RenderContext.h"
#include "effects/testing/PassThroughFilter.h"
#include "effects/testing/RenderTestSupport.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace didora;

const Rect kArea(0, 0, 10000, 10000);
const PixelFormat kRgba(ColorModelRGB, 3, true);
constexpr int kIterations = 9;

/// Chunk edge of the benchmark's pipelines; 0 keeps the pipeline's own.
int g_chunkEdge = 0;

template <typename T>
class ChunkedPassThroughPipeline : public PassThroughRenderPipeline<T> {
public:
    explicit ChunkedPassThroughPipeline(Filter* owner) : PassThroughRenderPipeline<T>(owner) {}
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        return g_chunkEdge > 0 ? area.SplitIntoTiles(g_chunkEdge)
                               : PassThroughRenderPipeline<T>::SplitIntoChunks(area, parameters);
    }
};

class ChunkedPassThroughFilter : public EffectFilter<ChunkedPassThroughPipeline> {
public:
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("PassThrough"); }
};

/// A task that leaves its cell as the driver prepared it (a copy of the
/// source) and only polls cancellation and reports progress per row.
template <typename T>
class DriverOnlyTask : public TileRenderStageTask<T> {
public:
    using TileRenderStageTask<T>::TileRenderStageTask;
    void Run() override
    {
        const Rect r = this->tile->Bounds();
        for (int32_t y = r.top; y < r.bottom; ++y) {
            this->context->abortTester->ThrowIfAborted();
            if (this->progressSink)
                this->progressSink->SetProgress(static_cast<double>(y - r.top + 1) / r.Height());
        }
    }
};

template <typename T>
class DriverOnlyStage : public RenderStage<T> {
public:
    void CreateTasks(std::vector<boost::shared_ptr<RenderStageTask<T>>>& tasks, int threadCount,
                     RenderContext<T>* context) override
    {
        CreateCellTasks(tasks, threadCount, context, [this, context](boost::shared_ptr<Image<T>> view) {
            return boost::shared_ptr<RenderStageTask<T>>(new DriverOnlyTask<T>(this, context, std::move(view)));
        });
    }
    void InputRectFor(const Rect& chunk, const Rect&, RenderContext<T>*, const IntPoint&, Rect& result) override
    {
        result = chunk;
    }
};

template <typename T>
class DriverOnlyPipeline : public RenderPipeline<T> {
public:
    explicit DriverOnlyPipeline(Filter* owner) : RenderPipeline<T>(owner) {}
    void BuildStages(const ParameterMap&) override
    {
        this->stages.clear();
        this->stages.push_back(boost::shared_ptr<RenderStage<T>>(new DriverOnlyStage<T>));
    }
    std::vector<Rect> SplitIntoChunks(const Rect& area, const ParameterMap& parameters) override
    {
        return g_chunkEdge > 0 ? area.SplitIntoTiles(g_chunkEdge) : RenderPipeline<T>::SplitIntoChunks(area, parameters);
    }
};

class DriverOnlyFilter : public EffectFilter<DriverOnlyPipeline> {
public:
    void DeclareParameters() override {}
    QString InternalName() const override { return QStringLiteral("DriverOnly"); }
};

/// A field of /proc/self/status in megabytes (VmRSS, VmHWM), or -1.
double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stod(line.substr(key.size())) / 1024.0; // kB
    }
    return -1.0;
}

/// Restarts the peak resident size at the current one; false when the
/// system does not allow it (the peak then covers the whole process).
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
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

RenderJob BenchJob(const boost::shared_ptr<Filter>& filter)
{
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

/// The reference: the image's bytes copied from source to destination in
/// row bands on the global pool, four bands per thread.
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

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

/// One render and one plain copy per iteration; the render alone is the
/// benchmark's own time.
void RunAgainstPlainCopy(benchmark::State& state, const boost::shared_ptr<Filter>& filter, int copies)
{
    EnsureRenderTestApplication();
    g_chunkEdge = static_cast<int>(state.range(0));
    const RenderJob job = BenchJob(filter);
    PlainParallelCopy(); // both images resident before the peak is reset
    const bool peakReset = ResetPeakResident();
    const double residentBefore = StatusMegabytes("VmRSS");

    std::vector<double> render;
    std::vector<double> copy;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const KWResult result = RunRenderJob(job);
        const auto t1 = std::chrono::steady_clock::now();
        PlainParallelCopy();
        const auto t2 = std::chrono::steady_clock::now();
        if (result.Code() != 0) {
            state.SkipWithError("render failed");
            break;
        }
        render.push_back(Seconds(t0, t1));
        copy.push_back(Seconds(t1, t2));
        state.SetIterationTime(render.back());
    }
    const double renderSeconds = Median(render);
    const double copySeconds = Median(copy);
    const double megapixels = static_cast<double>(kArea.Area()) / 1e6;
    if (renderSeconds > 0.0 && copySeconds > 0.0) {
        state.counters["MP/s"] = megapixels / renderSeconds;
        state.counters["copy_MP/s"] = megapixels / copySeconds;
        state.counters["overhead_pct"] = 100.0 * (renderSeconds / copySeconds - 1.0);
        state.counters["copies"] = copies;
        state.counters["vs_copies_pct"] = 100.0 * (renderSeconds / (copies * copySeconds) - 1.0);
    }
    state.counters["threads"] = QThread::idealThreadCount();
    const double peak = StatusMegabytes("VmHWM");
    state.counters["peak_MB"] = peak;
    if (peakReset && residentBefore >= 0.0 && peak >= 0.0)
        state.counters["extra_MB"] = peak - residentBefore;
    g_chunkEdge = 0;
}

void BM_PassThrough(benchmark::State& state)
{
    EnsureRenderTestApplication();
    static const boost::shared_ptr<Filter> filter(new ChunkedPassThroughFilter);
    RunAgainstPlainCopy(state, filter, 3);
}
BENCHMARK(BM_PassThrough)
    ->ArgName("chunk")
    ->Arg(0)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_DriverOnly(benchmark::State& state)
{
    EnsureRenderTestApplication();
    static const boost::shared_ptr<Filter> filter(new DriverOnlyFilter);
    RunAgainstPlainCopy(state, filter, 2);
}
BENCHMARK(BM_DriverOnly)
    ->ArgName("chunk")
    ->Arg(0)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The reference alone.
void BM_PlainParallelCopy(benchmark::State& state)
{
    SharedImages();
    PlainParallelCopy();
    ResetPeakResident();
    for (auto _ : state)
        PlainParallelCopy();
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kArea.Area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = QThread::idealThreadCount();
    state.counters["peak_MB"] = StatusMegabytes("VmHWM");
}
BENCHMARK(BM_PlainParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
