// Procedural field throughput: megapixels per second of one-octave lattice
// noise, five-octave fractal noise, turbulence and cellular noise, sampled
// pixel by pixel over a 4096 x 4096 area on one thread, as a render task does
// (and five-octave noise in batches down columns, as the texture effects
// take it).
// Argument: 0 untiled, 1 tileable (over a 1024 x 1024 tile).

#include "engines/CellNoiseField.h"
#include "engines/FractalFields.h"
#include "engines/NoiseField.h"

#include "bench/BenchMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace didora;
using bench::PeakResidentMegabytes;

constexpr int32_t kEdge = 4096;
const DoublePoint kFeature(32.0, 32.0);
const IntPoint kTile(1024, 1024);

template <typename Field>
void SampleArea(benchmark::State& state, const Field& field)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t y = 0; y < kEdge; ++y)
            for (int32_t x = 0; x < kEdge; ++x)
                sum += field.ValueAtPixel(IntPoint(x, y));
        benchmark::DoNotOptimize(sum);
    }
    const double megapixels = static_cast<double>(kEdge) * kEdge / 1e6;
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_LatticeNoise(benchmark::State& state)
{
    const NoiseField<double> field(kFeature, 1.0, 7, 1.0, state.range(0) != 0, kTile, true);
    SampleArea(state, field);
}

void BM_FBMFiveOctaves(benchmark::State& state)
{
    const FBMField<double> field(kFeature, 1.0, 7, 0.5, 1.0, state.range(0) != 0, kTile, true);
    if (field.octaveCount != 5)
        state.SkipWithError("persistence 0.5 should keep five octaves");
    SampleArea(state, field);
}

/// Five octaves sampled in batches as the texture effects take them: runs of
/// eight pixels down a column, each with a second point 30000 pixels on (so a
/// batch's lanes share their cells at the coarse octaves and not at the fine
/// ones).
void BM_FBMFiveOctavesInColumns(benchmark::State& state)
{
    const FBMField<double> field(kFeature, 1.0, 7, 0.5, 1.0, state.range(0) != 0, kTile, true);
    constexpr int32_t kRun = 8;
    static_assert(2 * kRun <= FBMField<double>::kBatch, "a run's pairs fit one batch");
    double xs[2 * kRun], ys[2 * kRun], values[2 * kRun];
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t x = 0; x < kEdge; ++x) {
            for (int32_t top = 0; top < kEdge; top += kRun) {
                for (int32_t i = 0; i < kRun; ++i) {
                    xs[i] = x;
                    ys[i] = top + i;
                    xs[kRun + i] = x + 30000.0;
                    ys[kRun + i] = top + i + 30000.0;
                }
                field.FractalSums(xs, ys, 2 * kRun, values);
                for (int32_t i = 0; i < 2 * kRun; ++i)
                    sum += values[i];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    const double megapixels = static_cast<double>(kEdge) * kEdge / 1e6;
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_TurbulenceFiveOctaves(benchmark::State& state)
{
    const TurbulenceField<double> field(kFeature, 1.0, 7, 0.5, 1.0, state.range(0) != 0, kTile, true);
    SampleArea(state, field);
}

void BM_CellNoise(benchmark::State& state)
{
    const CellNoiseField field(kFeature, 1.0, 7, 1.0, state.range(0) != 0, kTile);
    SampleArea(state, field);
}

BENCHMARK(BM_LatticeNoise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FBMFiveOctaves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FBMFiveOctavesInColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurbulenceFiveOctaves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellNoise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
