// Mask-shape engines on a busy 4000 x 3000 mask (40,000 anti-aliased dots of
// radius 1.5 to 7.5, many of them separate): the signed distance transform
// at maximum distances 10, 50 and 200 writing a float image (the tiled
// transform on one thread and on eight, and the callback transform on one),
// the connected components, and the edge regions with their profiles.
// Reports megapixels per second, the peak resident memory of the process
// and, for the callback transform, the most nodes it held at once. Peer rows
// (OpenCV's exact transform of both sides) join when OpenCV is installed.
//
// The mask is the same as the one tools outside this program can rebuild:
// a 32-bit LCG (state * 1664525 + 1013904223, seed 20240613) draws per dot
// cx = (s % 64000) / 16, cy = (s % 48000) / 16, r = 1.5 + (s % 600) / 100;
// each pixel within r + 1 takes max(old, floor(clamp(r - d + 0.5, 0, 1) * 255 + 0.5)).

#include "bench/engines/BusyMask.h"
#include "effects/framework/core/AbortTester.h"
#include "engines/ConnectedComponents.h"
#include "engines/DistanceTransform.h"
#include "engines/DistanceTransformBands.h"
#include "engines/MaskRegions.h"
#include "image/core/SingleChannelImage.h"

#include "bench/BenchMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using namespace didora;
using bench::PeakResidentMegabytes;
using namespace didora::bench;

// Writes the signed distance (or +-maximum beyond it) into a float image, as
// the effects' transforms do.
template <typename TIn, typename TDist>
class FieldTransform : public DistanceTransform<TIn, TDist> {
public:
    explicit FieldTransform(SingleChannelImage<float>& out) : field(out) {}
    void VisitPixel(const IntPoint& p, const typename DistanceTransform<TIn, TDist>::Point&, TDist d) override
    {
        *field.SampleAddress(p.x, p.y) = static_cast<float>(d);
    }
    void InsidePixel(const IntPoint& p) override
    {
        *field.SampleAddress(p.x, p.y) = -static_cast<float>(this->maximumDistance);
    }
    void OutsidePixel(const IntPoint& p) override
    {
        *field.SampleAddress(p.x, p.y) = static_cast<float>(this->maximumDistance);
    }
    int32_t Capacity() const { return this->PoolCapacity(); }
    SingleChannelImage<float>& field;
};

template <typename TIn, typename TDist>
void RunTransform(benchmark::State& state, const SingleChannelImage<TIn>& mask, double threshold)
{
    SingleChannelImage<float> field(mask.Bounds());
    DummyAbortTester abort;
    int32_t capacity = 0;
    for (auto _ : state) {
        FieldTransform<TIn, TDist> transform(field);
        transform.Initialize(mask, static_cast<TDist>(state.range(0)), mask.Bounds(), static_cast<TDist>(threshold));
        transform.Compute(abort, nullptr);
        capacity = transform.Capacity();
        benchmark::DoNotOptimize(field.Data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_nodes"] = capacity;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_DistanceTransform8(benchmark::State& state)
{
    RunTransform<unsigned char, double>(state, BusyMask(), 127.5);
}

void BM_DistanceTransform16Float(benchmark::State& state)
{
    RunTransform<unsigned short, float>(state, BusyMask16(), 16384.0);
}

/// The signed distance, or +-maximum beyond it, into a float image.
template <typename TDist>
struct FieldWriter {
    SingleChannelImage<float>* field;
    float maximum;
    void VisitPixel(int32_t x, int32_t y, TDist d) { *field->SampleAddress(x, y) = static_cast<float>(d); }
    void InsidePixel(int32_t x, int32_t y) { *field->SampleAddress(x, y) = -maximum; }
    void OutsidePixel(int32_t x, int32_t y) { *field->SampleAddress(x, y) = maximum; }
};

template <typename TIn, typename TDist>
void RunTiledTransform(benchmark::State& state, const SingleChannelImage<TIn>& mask, double threshold)
{
    SingleChannelImage<float> field(mask.Bounds());
    DummyAbortTester abort;
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        FieldWriter<TDist> writer{&field, static_cast<float>(state.range(0))};
        ComputeDistanceTransform(mask, static_cast<TDist>(state.range(0)), mask.Bounds(), static_cast<TDist>(threshold),
                                 abort, nullptr, threads, writer);
        benchmark::DoNotOptimize(field.Data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_TiledDistanceTransform8(benchmark::State& state)
{
    RunTiledTransform<unsigned char, double>(state, BusyMask(), 127.5);
}

void BM_TiledDistanceTransform16Float(benchmark::State& state)
{
    RunTiledTransform<unsigned short, float>(state, BusyMask16(), 16384.0);
}

void TiledArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"max", "threads"});
    for (int maximum : {10, 50, 200})
        for (int threads : {1, 8})
            b->Args({maximum, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

void BM_ConnectedComponents(benchmark::State& state)
{
    const SingleChannelImage<unsigned char>& mask = BusyMask();
    DummyAbortTester abort;
    int count = 0;
    for (auto _ : state) {
        ConnectedComponents components;
        int status = 0;
        components.Label<unsigned char>(status, abort, nullptr, mask, 4, 1.0);
        count = components.count;
        benchmark::DoNotOptimize(components.labels.get());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["components"] = count;
    // Lets an outside comparison confirm it rebuilt the same mask.
    int64_t checksum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            checksum += *mask.SampleAddress(x, y);
    state.counters["mask_sum"] = static_cast<double>(checksum);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_FindEdgeRegions(benchmark::State& state)
{
    const SingleChannelImage<unsigned char>& mask = BusyMask();
    DummyAbortTester abort;
    int count = 0;
    for (auto _ : state) {
        MaskRegions regions;
        int status = 0;
        regions.FindEdgeRegions<unsigned char>(status, abort, nullptr, mask.Bounds(), mask, 127, true, 2, 0.0, 1.0);
        count = regions.count;
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["regions"] = count;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

BENCHMARK(BM_TiledDistanceTransform8)->Apply(TiledArguments);
BENCHMARK(BM_TiledDistanceTransform16Float)->Apply(TiledArguments);
BENCHMARK(BM_DistanceTransform8)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceTransform16Float)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectedComponents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindEdgeRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
