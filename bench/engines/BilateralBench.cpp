// The bilateral filter at Extrude's default window (33 x 33, t = 11) over a
// 400 x 300 RGBA picture at 8 bits, its right half transparent: one pixel at
// a time and eight pixels in vector lanes of 256 and 512 bits (the same
// bits), in megapixels per second on one thread.

#include "effects/framework/core/AbortTester.h"
#include "engines/BilateralFilter.h"
#include "image/core/Image.h"
#include "image/core/ProgressUpdateSink.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace didora;

void BM_Bilateral33(benchmark::State& state)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    Image<unsigned char> source(format, Rect(0, 0, 400, 300));
    uint32_t seed = 7;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            unsigned char* p = source.PixelAddress(x, y);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                p[c] = static_cast<unsigned char>(((x + y) / 3 + (seed >> 28)) & 255);
            }
            p[3] = x < 200 ? 255 : 0;
        }
    Image<unsigned char> destination(format, source.Bounds());
    BilateralFilter filter(11.0, 25.0);
    filter.BuildRangeTable8();
    filter.laneBits = static_cast<int>(state.range(0));
    DummyAbortTester never;
    ResolutionIndependence::DummyProgressUpdateSink sink;
    for (auto _ : state)
        filter.Apply(destination, source, source.Bounds(), never, sink, 0.0, 1.0);
    state.counters["MP/s"] = benchmark::Counter(0.12 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Bilateral33)
    ->ArgName("laneBits")
    ->Arg(0)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
