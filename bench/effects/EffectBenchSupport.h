#pragma once
// The measurement every effect's render benchmark makes: one render of a
// setting through the real tile drivers on a picture held in memory, first on
// one thread (timed once, by process CPU time), then on the global pool's
// ideal thread count (the timed iterations). Reports megapixels per second of
// the all-threads render, the one-thread render's wall time ("ms_one"), the
// process CPU seconds of either render ("cpu_one_s", "cpu_all_s" per render),
// their ratio (work that every cell repeats over the whole area shows up as a
// ratio well above 1), the thread count and the peak resident memory of the
// benchmark (both renders).
//
// The machine may be shared, so beside each row stands how much of it the
// render could have had: just before and just after the all-threads renders a
// probe spins one thread per core for a quarter of a second and counts the
// cores those threads got (their CPU time over the wall time). "cores_free"
// is the mean of the two probes, "cores_busy" the cores the render kept busy
// (its process CPU time over its wall time) and "busy/free" their ratio: 1
// when the render used every core a spinning thread could get, about 0.5 when
// half of them sat idle.

#include "bench/BenchMemory.h"
#include "effects/framework/Filter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/testing/RenderTestSupport.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

namespace didora {
namespace effectbench {

inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

using bench::PeakResidentMegabytes;

/// The cores `threads` busy threads get now: each spins for `seconds` of wall
/// time; returns the sum of their CPU times over the wall time (`threads` on
/// an idle machine, less when other processes share the cores).
inline double AvailableCores(int threads, double seconds = 0.25)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> cpu(static_cast<size_t>(threads), 0.0);
    std::atomic<int> ready(0);
    std::atomic<bool> go(false);
    std::vector<std::thread> spinners;
    const auto spin = [&](int i) {
        ++ready;
        while (!go.load())
            std::this_thread::yield();
        const Clock::time_point end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        const double start = ThreadCpuSeconds();
        volatile uint64_t counter = 0;
        while (Clock::now() < end)
            for (int k = 0; k < 1000; ++k)
                counter = counter + 1;
        cpu[static_cast<size_t>(i)] = ThreadCpuSeconds() - start;
    };
    for (int i = 0; i < threads; ++i)
        spinners.emplace_back(spin, i);
    while (ready.load() < threads)
        std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go = true;
    for (std::thread& t : spinners)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double total = 0.0;
    for (const double c : cpu)
        total += c;
    return wall > 0.0 ? total / wall : 0.0;
}

/// A width x height RGBA 8-bit test picture, made once per size and kept.
inline boost::shared_ptr<KWImageBuffer> BenchPicture(int32_t width, int32_t height)
{
    static boost::shared_ptr<KWImageBuffer> picture;
    if (!picture || picture->Width() != width || picture->Height() != height)
        picture = MakeTestImage(width, height, 1, PixelFormat(ColorModelRGB, 3, true), 5);
    return picture;
}

/// A filter of type F with its parameters declared; its defaults go into
/// `defaults`.
template <typename F>
boost::shared_ptr<F> DeclaredFilterWithDefaults(ParameterMap& defaults)
{
    boost::shared_ptr<F> filter(new F());
    filter->DeclareParameters();
    defaults = NewParameterMap();
    filter->FillDefaults(defaults);
    return filter;
}

/// An elliptic selection filling `selection`, with a soft edge of `feather`
/// pixels, at 8 bits.
inline RenderTestOptions EllipseSelection(const Rect& selection, double feather)
{
    RenderTestOptions shape;
    shape.selection = selection;
    shape.mask = MakeEllipseMask(selection, 1, feather);
    return shape;
}

/// A further rate to report: `count` things made by every render, reported
/// per second of the all-threads render under `name`.
struct PerRenderCount {
    const char* name;
    double count;
};

/// Runs the measurement described at the top of this header, adding the
/// rates of `perRender`. `shape` gives the selection, masks and the layer
/// transparency flag of both renders (its threads and chunk edge are not
/// used); by default the whole picture without a mask.
inline void MeasureRender(benchmark::State& state, const boost::shared_ptr<Filter>& filter,
                          const ParameterMap& parameters, int32_t width, int32_t height,
                          const std::vector<PerRenderCount>& perRender = {},
                          const RenderTestOptions& shape = RenderTestOptions())
{
    EnsureRenderTestApplication();
    const PixelFormat format(ColorModelRGB, 3, true);
    const boost::shared_ptr<KWImageBuffer> source = BenchPicture(width, height);
    bench::ResetPeakMemory();
    RenderTestOptions one = shape;
    one.threads = 1;
    one.chunkEdge = 0;
    RenderTestOptions all = one;
    all.threads = QThread::idealThreadCount();

    const double cpuBeforeOne = ProcessCpuSeconds();
    const auto startOne = std::chrono::steady_clock::now();
    if (RenderForTest(filter, source, format, parameters, one).result.Code() != 0)
        state.SkipWithError("the one-thread render failed");
    const double wallOne = std::chrono::duration<double>(std::chrono::steady_clock::now() - startOne).count();
    const double cpuOne = ProcessCpuSeconds() - cpuBeforeOne;

    const double freeBefore = AvailableCores(all.threads);
    double cpuAll = 0.0;
    double wallAll = 0.0;
    int64_t renders = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const RenderTestResult r = RenderForTest(filter, source, format, parameters, all);
        wallAll += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuAll += ProcessCpuSeconds() - before;
        ++renders;
        if (r.result.Code() != 0)
            state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(r.output.get());
    }
    const double freeAfter = AvailableCores(all.threads);

    const double megapixels = static_cast<double>(width) * height / 1e6;
    state.counters["threads"] = all.threads;
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    for (const PerRenderCount& c : perRender)
        state.counters[c.name] = benchmark::Counter(c.count, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_one"] = wallOne * 1e3;
    state.counters["cpu_one_s"] = cpuOne;
    state.counters["cpu_all_s"] = renders > 0 ? cpuAll / renders : 0.0;
    state.counters["cpu_all/cpu_one"] = renders > 0 && cpuOne > 0.0 ? (cpuAll / renders) / cpuOne : 0.0;
    state.counters["peak_MB"] = PeakResidentMegabytes();
    const double coresFree = (freeBefore + freeAfter) * 0.5;
    const double coresBusy = wallAll > 0.0 ? cpuAll / wallAll : 0.0;
    state.counters["cores_free"] = coresFree;
    state.counters["cores_busy"] = coresBusy;
    state.counters["busy/free"] = coresFree > 0.0 ? coresBusy / coresFree : 0.0;
}

} // namespace effectbench
} // namespace didora
