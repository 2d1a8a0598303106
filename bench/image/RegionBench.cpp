// Region-operation throughput on a 6000 x 4000 RGBA image (a large host
// document): megapixels per second of the "over" composite (8-bit through the
// compositing table, and 16-bit) and of the 16-bit to 8-bit reduction the
// preview runs on every 16-bit result. One thread, whole image per iteration.

#include "image/core/Image.h"
#include "image/core/RegionOperations.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>

namespace {

using namespace didora;

const Rect kArea(0, 0, 6000, 4000);
const PixelFormat kRgba(ColorModelRGB, 3, true);

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

/// A deterministic picture whose alpha sweeps the whole range, so every
/// branch of the composite (transparent, partial, opaque) is taken.
template <typename T>
void Paint(Image<T>& image, int seed)
{
    constexpr int kMax = SampleTraits<T>::kMax;
    const int width = kArea.Width();
    for (int y = kArea.top; y < kArea.bottom; ++y) {
        T* p = image.PixelAddress(kArea.left, y);
        for (int x = 0; x < width; ++x, p += image.pixelStep) {
            p[0] = static_cast<T>((x * 7 + seed) % (kMax + 1));
            p[1] = static_cast<T>((y * 5 + seed) % (kMax + 1));
            p[2] = static_cast<T>(((x + y) * 3) % (kMax + 1));
            // 0..255 scaled to the depth, about one pixel in seven opaque.
            const int a = (x / 3 + y * 11 + seed * 97) % 300;
            p[3] = static_cast<T>(a > 255 ? kMax : a * kMax / 255);
        }
    }
}

void Report(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kArea.Area()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

template <typename T>
void BM_CompositeOver(benchmark::State& state)
{
    Image<T> top(kRgba, kArea), bottom(kRgba, kArea), destination(kRgba, kArea);
    Paint(top, 1);
    Paint(bottom, 2);
    destination.Fill(0); // fault the pages in before timing
    for (auto _ : state) {
        CompositeOver(kArea, top, bottom, destination);
        benchmark::DoNotOptimize(destination.Data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_ConvertTo8Bit(benchmark::State& state)
{
    Image<uint16_t> source(kRgba, kArea);
    Image<uint8_t> destination(kRgba, kArea);
    Paint(source, 3);
    destination.Fill(0);
    for (auto _ : state) {
        source.ConvertTo8Bit(destination);
        benchmark::DoNotOptimize(destination.Data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK_TEMPLATE(BM_CompositeOver, uint8_t)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CompositeOver, uint16_t)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTo8Bit)->Unit(benchmark::kMillisecond);

} // namespace
