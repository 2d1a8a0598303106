// Peer rows for the recursive blur: G'MIC's recursive Gaussian blurs of the
// same 6000 x 4000 RGBA image (its float copy, as G'MIC holds images) with
// replicated edges, at sigma 5, 20 and 70, on one thread and on eight:
// "blur s,1,0" (Deriche's recursive filter, G'MIC's default blur) and
// "blur s,1,1" (the Young and van Vliet recursion). Only the blur is timed;
// each iteration starts from a fresh copy of the image. Built only when the
// G'MIC library and its header are installed.

#include <benchmark/benchmark.h>

#include <gmic.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The samples plane by plane, as G'MIC lays them out. Kept outside any G'MIC
// object: the library's images are only made from it per iteration.
const std::vector<float>& Source()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(static_cast<size_t>(kWidth) * kHeight * 4);
        std::mt19937 rng(17u);
        for (float& v : s)
            v = static_cast<float>(rng() % 256);
        return s;
    }();
    return samples;
}

void RunBlur(benchmark::State& state, int kernel)
{
    const int sigma = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    omp_set_num_threads(threads);
    gmic interpreter;
    gmic_list<float> images;
    gmic_list<char> names;
    const std::string command = "blur " + std::to_string(sigma) + ",1," + std::to_string(kernel);
    for (auto _ : state) {
        state.PauseTiming();
        images.assign(1);
        images[0].assign(kWidth, kHeight, 1, 4);
        std::memcpy(images[0]._data, Source().data(), Source().size() * sizeof(float));
        state.ResumeTiming();
        interpreter.run(command.c_str(), images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GmicBlurDeriche(benchmark::State& state)
{
    RunBlur(state, 0);
}

void BM_GmicBlurVanVliet(benchmark::State& state)
{
    RunBlur(state, 1);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sigma", "threads"});
    for (int sigma : {5, 20, 70})
        for (int threads : {1, 8})
            b->Args({sigma, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_GmicBlurDeriche)->Apply(Arguments);
BENCHMARK(BM_GmicBlurVanVliet)->Apply(Arguments);

} // namespace
