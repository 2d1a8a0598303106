// The smear along a flow field, as Swirl draws it: a 400 x 300 RGBA picture
// at 8 bits, a flow of unit vectors turning about the centre, walks of 60
// steps, everything selected. The plain walk and the vector loops of AVX2
// (eight pixels) and AVX-512 (sixteen pixels), the same bits, in megapixels
// per second on one thread.

#include "engines/RecursiveGaussianLine.h"
#include "engines/SmearAlongFlow.h"
#include "image/core/Image.h"
#include "image/core/SingleChannelImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace didora;

void BM_SmearAlongFlow(benchmark::State& state)
{
    const PixelFormat format(ColorModelRGB, 3, true);
    const Rect r(0, 0, 400, 300);
    Image<unsigned char> color(format, r);
    uint32_t seed = 7;
    for (int32_t y = 0; y < r.bottom; ++y)
        for (int32_t x = 0; x < r.right; ++x) {
            unsigned char* p = color.PixelAddress(x, y);
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                p[c] = static_cast<unsigned char>(((x + 2 * y) / 5 + (seed >> 27)) & 255);
            }
        }
    SingleChannelImage<Vector2<float>> flow(r);
    for (int32_t y = 0; y < r.bottom; ++y)
        for (int32_t x = 0; x < r.right; ++x) {
            const double a = std::atan2(y - 150.0, x - 200.0) + 1.4;
            *flow.PixelAddress(x, y) = Vector2<float>(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
        }
    Image<unsigned char> output(format, r);
    recursive_gaussian::LimitVectorWidth(static_cast<recursive_gaussian::VectorWidth>(state.range(0)));
    for (auto _ : state)
        SmearAlongFlow<unsigned char>(FlowVectorSource(), color, nullptr, flow, output, r, 120, false, Rect(), nullptr,
                                      nullptr, 0.0, 1.0);
    recursive_gaussian::LimitVectorWidth(recursive_gaussian::VectorWidth::Avx512);
    state.counters["MP/s"] = benchmark::Counter(0.12 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// 0: the plain walk, 1: AVX2, 2: AVX-512 (each as far as the processor has it).
BENCHMARK(BM_SmearAlongFlow)->ArgName("width")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Swirl's default at 24 megapixels: an RGB picture of 6000 x 4000 at 8 bits
/// (a photo without alpha), a flow of unit vectors that curl on a scale of a
/// few hundred pixels, walks of 108 steps each way (the default smear length
/// on that picture). One 640 x 400 window in the middle is smeared on one
/// thread, the walks reaching across the whole field around it, so that what
/// the caches hold counts as it does in a render; megapixels per second of
/// the window.
void BM_SmearAlongFlowSwirlAt24Megapixels(benchmark::State& state)
{
    const PixelFormat format(ColorModelRGB, 3, false);
    const Rect r(0, 0, 6000, 4000);
    static Image<unsigned char>* color = nullptr;
    static SingleChannelImage<Vector2<float>>* flow = nullptr;
    if (!color) {
        color = new Image<unsigned char>(format, r);
        flow = new SingleChannelImage<Vector2<float>>(r);
        for (int32_t y = 0; y < r.bottom; ++y)
            for (int32_t x = 0; x < r.right; ++x) {
                unsigned char* p = color->PixelAddress(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) / 7 & 255);
                const double a = 3.0 * std::sin(x * 0.011 + std::cos(y * 0.007)) + 2.0 * std::cos(y * 0.013);
                *flow->PixelAddress(x, y) =
                    Vector2<float>(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
            }
    }
    const Rect window(2680, 1800, 3320, 2200);
    Image<unsigned char> output(format, window);
    for (auto _ : state)
        SmearAlongFlow<unsigned char>(FlowVectorSource(), *color, nullptr, *flow, output, window, 216, false, Rect(),
                                      nullptr, nullptr, 0.0, 1.0);
    state.counters["MP/s"] = benchmark::Counter(window.Width() * window.Height() * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SmearAlongFlowSwirlAt24Megapixels)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

} // namespace
