// Blur throughput on a 6000 x 4000 image (a large host document), in
// megapixels per second: the recursive Gaussian (GaussianBlurIIR) on RGBA
// 8-bit and 16-bit and on a float single-channel image, and the multirate
// Gaussian on float and 16-bit single-channel images (the kinds it serves),
// at sigma 5, 20 and 70.
//
// Each benchmark runs on one thread and on every hardware thread; with more
// than one thread every thread blurs an image of its own (as render tasks do)
// and MP/s counts the pixels of all threads per second of wall time.
// peak_MB is the process's peak resident memory during that benchmark.
//
// The recursive blur's cost per pixel should not depend on sigma. The Split
// rows blur one image with one call whose lines are split between 1 or 8
// threads; peer rows (G'MIC) join when its library is installed.

#include "engines/GaussianBlurIIR.h"
#include "engines/MultirateGaussianBlur.h"

#include "bench/BenchMemory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace didora;
using bench::PeakResidentMegabytes;
using bench::ResetPeakMemory;

const Rect kArea(0, 0, 6000, 4000);
const PixelFormat kRgba(ColorModelRGB, 3, true);

template <class ImageT>
void Paint(ImageT& image, uint32_t seed)
{
    using T = typename ImageT::SampleType;
    std::mt19937 rng(seed);
    const int samples = kArea.Width() * image.format.samplesPerPixel;
    for (int y = kArea.top; y < kArea.bottom; ++y) {
        T* p = image.PixelAddress(kArea.left, y);
        for (int i = 0; i < samples; ++i) {
            if constexpr (SampleTraits<T>::kIsInteger)
                p[i] = static_cast<T>(rng() % (SampleTraits<T>::kMax + 1));
            else
                p[i] = static_cast<T>((rng() & 0xffff) / 65535.0);
        }
    }
}

template <class ImageT>
std::unique_ptr<ImageT> MakeImage();

template <>
std::unique_ptr<Image<unsigned char>> MakeImage() { return std::make_unique<Image<unsigned char>>(kRgba, kArea); }
template <>
std::unique_ptr<Image<unsigned short>> MakeImage() { return std::make_unique<Image<unsigned short>>(kRgba, kArea); }
template <>
std::unique_ptr<SingleChannelImage<float>> MakeImage() { return std::make_unique<SingleChannelImage<float>>(kArea); }
template <>
std::unique_ptr<SingleChannelImage<unsigned short>> MakeImage()
{
    return std::make_unique<SingleChannelImage<unsigned short>>(kArea);
}

void Report(benchmark::State& state)
{
    // This thread's pixels; the counters of all threads are summed and divided
    // by the wall time.
    state.counters["MP/s"] = benchmark::Counter(
        static_cast<double>(kArea.Area()) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        state.counters["peak_MB"] = PeakResidentMegabytes();
}

template <class ImageT>
void BM_GaussianBlurIIR(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0));
    if (state.thread_index() == 0)
        ResetPeakMemory();
    std::unique_ptr<ImageT> image = MakeImage<ImageT>();
    Paint(*image, 17u + static_cast<uint32_t>(state.thread_index()));
    DummyAbortTester never;
    for (auto _ : state) {
        KWResult result;
        GaussianBlurIIR(result, *image, sigma, &never, true, nullptr, 0.0, 1.0);
        benchmark::DoNotOptimize(image->Data());
    }
    Report(state);
}

template <class ImageT>
void BM_MultirateGaussianBlur(benchmark::State& state)
{
    const float sigma = static_cast<float>(state.range(0));
    if (state.thread_index() == 0)
        ResetPeakMemory();
    std::unique_ptr<ImageT> image = MakeImage<ImageT>();
    Paint(*image, 29u + static_cast<uint32_t>(state.thread_index()));
    DummyAbortTester never;
    MultirateGaussianBlur blur;
    blur.Init(sigma, sigma, kArea, 1);
    for (auto _ : state) {
        blur.Apply(*image, never, nullptr, 0.0, 1.0);
        benchmark::DoNotOptimize(image->Data());
    }
    Report(state);
}

void Configure(benchmark::internal::Benchmark* b)
{
    b->ArgName("sigma")->Arg(5)->Arg(20)->Arg(70);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    b->Threads(1);
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    if (all > 1)
        b->Threads(all);
}

/// One image blurred by one call on `threads` threads (its lines split between
/// them), as a set-up stage blurs a whole area once.
template <class ImageT>
void BM_GaussianBlurIIRSplit(benchmark::State& state)
{
    const double sigma = static_cast<double>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    ResetPeakMemory();
    std::unique_ptr<ImageT> image = MakeImage<ImageT>();
    Paint(*image, 17u);
    DummyAbortTester never;
    for (auto _ : state) {
        KWResult result;
        GaussianBlurIIR(result, *image, sigma, &never, true, nullptr, 0.0, 1.0, threads);
        benchmark::DoNotOptimize(image->Data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kArea.Area()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void SplitArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sigma", "threads"});
    for (int sigma : {5, 20, 70})
        for (int threads : {1, 8})
            b->Args({sigma, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK_TEMPLATE(BM_GaussianBlurIIRSplit, Image<unsigned char>)->Apply(SplitArguments);
BENCHMARK_TEMPLATE(BM_GaussianBlurIIRSplit, SingleChannelImage<unsigned short>)->Apply(SplitArguments);
BENCHMARK_TEMPLATE(BM_GaussianBlurIIR, Image<unsigned char>)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_GaussianBlurIIR, Image<unsigned short>)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_GaussianBlurIIR, SingleChannelImage<float>)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_MultirateGaussianBlur, SingleChannelImage<float>)->Apply(Configure);
BENCHMARK_TEMPLATE(BM_MultirateGaussianBlur, SingleChannelImage<unsigned short>)->Apply(Configure);

} // namespace

