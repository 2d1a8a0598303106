// Animal Fur: the default setting (Leopard coat) rendered through the real
// tile drivers on a 1600 x 1200 RGBA picture at 8 bits, with the global pool's
// ideal thread count. Reports megapixels and strands per second of that
// render, and the ratio of the process CPU time of the all-threads render to
// that of a one-thread render (every task lays out the roots of the whole
// picture, so cells cost more than their share).

#include "effects/AnimalFur/AnimalFurFilter.h"
#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/framework/ParameterRegistry.h"
#include "effects/testing/RenderTestSupport.h"
#include "engines/ProbabilityField.h"
#include "image/core/ColorConversion.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <sys/resource.h>

#include <cstdint>
#include <ctime>

namespace {

using namespace didora;

constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;

void CopyingConversion(int32_t, const int16_t* source, int32_t, int16_t* target)
{
    for (int i = 0; i < 4; ++i)
        target[i] = source[i];
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

/// The roots of the picture: the pixels the root field allows (no selection,
/// so every pixel is selected). Edge twins are not counted.
double StrandCount(const ParameterMap& map, const Rect& area)
{
    const ProbabilityField roots(AnimalFurRootDensity(map, area, 1.0), AnimalFurSeed(map, 0),
                                 AnimalFurSeamless(map), IntPoint(area.Width(), area.Height()));
    int64_t count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            count += roots.IsOn(x, y) ? 1 : 0;
    return static_cast<double>(count);
}

void BM_AnimalFurDefaultRender(benchmark::State& state)
{
    EnsureRenderTestApplication();
    if (!ColorConversionHook.load())
        ColorConversionHook.store(&CopyingConversion);
    boost::shared_ptr<AnimalFurFilter> filter(new AnimalFurFilter());
    filter->DeclareParameters();
    ParameterMap map = NewParameterMap();
    filter->FillDefaults(map);

    const PixelFormat format(ColorModelRGB, 3, true);
    const auto source = MakeTestImage(kWidth, kHeight, 1, format, 5);
    RenderTestOptions one;
    one.threads = 1;
    RenderTestOptions all;
    all.threads = QThread::idealThreadCount();

    const double cpuBeforeOne = ProcessCpuSeconds();
    if (RenderForTest(filter, source, format, map, one).result.Code() != 0)
        state.SkipWithError("the one-thread render failed");
    const double cpuOne = ProcessCpuSeconds() - cpuBeforeOne;

    double cpuAll = 0.0;
    int64_t renders = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const RenderTestResult r = RenderForTest(filter, source, format, map, all);
        cpuAll += ProcessCpuSeconds() - before;
        ++renders;
        if (r.result.Code() != 0)
            state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(r.output.get());
    }

    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    state.counters["threads"] = all.threads;
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["strands/s"] =
        benchmark::Counter(StrandCount(map, Rect(0, 0, kWidth, kHeight)), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_all/cpu_one"] = renders > 0 && cpuOne > 0.0 ? (cpuAll / renders) / cpuOne : 0.0;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

BENCHMARK(BM_AnimalFurDefaultRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
