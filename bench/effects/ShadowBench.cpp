// Shadow beyond its default row of the catalogue benchmark: the drop shadow
// every image tool offers (DropShadowBench.h) on a 6000 x 4000 RGBA 8-bit
// layer whose transparency is the shape, rendered through the real tile
// drivers at all threads (with the CPU ratio against one thread, as every
// effect row reports it). The peer rows of the same operation, where the peer
// is installed, are in peers/.

#include "bench/effects/DropShadowBench.h"
#include "bench/effects/EffectBenchSupport.h"
#include "effects/Shadow/ShadowFilter.h"

#include <QThread>

#include <chrono>

namespace {

using namespace didora;
using namespace didora::dropshadowbench;

QString DropGeometry()
{
    QString text = QStringLiteral("1");
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("|%1 1179870840|%2 1179870840").arg(kOffsetX).arg(kOffsetY);
    return text + QStringLiteral("|0|0|0|0|0|0|0|0");
}

void BM_ShadowDropOnLayer(benchmark::State& state)
{
    EnsureRenderTestApplication();
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<shadow::ShadowFilter>(map);
    map[shadow::kInPreview] = DropGeometry();
    map[shadow::kOverallBlur] = QStringLiteral("%1 1179870840").arg(kBlurPixels);
    map[shadow::kOpacity] = 100;

    const boost::shared_ptr<KWImageBuffer> layer = ShapeLayer();
    const PixelFormat format(ColorModelRGB, 3, true);
    RenderTestOptions options;
    options.selection = Rect(0, 0, kWidth, kHeight);
    options.layerTransparencyIsMask = true;
    options.mask.reset(new KWImageBuffer(options.selection, 1, 1));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            *options.mask->SampleAddress(x, y, 0) = *layer->SampleAddress(x, y, 3);

    RenderTestOptions one = options;
    one.threads = 1;
    const double cpuBeforeOne = effectbench::ProcessCpuSeconds();
    const auto wallBeforeOne = std::chrono::steady_clock::now();
    if (RenderForTest(filter, layer, format, map, one).result.Code() != 0)
        state.SkipWithError("the one-thread render failed");
    const double wallOne = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBeforeOne).count();
    const double cpuOne = effectbench::ProcessCpuSeconds() - cpuBeforeOne;

    RenderTestOptions all = options;
    all.threads = QThread::idealThreadCount();
    double cpuAll = 0.0;
    int64_t renders = 0;
    for (auto _ : state) {
        const double before = effectbench::ProcessCpuSeconds();
        const RenderTestResult r = RenderForTest(filter, layer, format, map, all);
        cpuAll += effectbench::ProcessCpuSeconds() - before;
        ++renders;
        if (r.result.Code() != 0)
            state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(r.output.get());
    }
    state.counters["threads"] = all.threads;
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * static_cast<double>(kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_all/cpu_one"] = renders > 0 && cpuOne > 0.0 ? (cpuAll / renders) / cpuOne : 0.0;
    state.counters["cpu_ms"] = renders > 0 ? cpuAll / renders * 1000.0 : 0.0;
    state.counters["one_thread_ms"] = wallOne * 1000.0;
    state.counters["peak_MB"] = effectbench::PeakResidentMegabytes();
}

BENCHMARK(BM_ShadowDropOnLayer)->Name("DropShadow/Didora")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
