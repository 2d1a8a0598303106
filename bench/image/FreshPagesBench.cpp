// How fast this machine hands out fresh memory: a block of 470 MB (what a
// 24-megapixel Bevel run without the window faults in) made as the renders'
// large blocks are (a mapping of its own, advised as huge pages), touched
// once per 4 KB page, and given back. The system zeroes every fresh page on
// its first touch, so the time is the page clearing a render of that size
// cannot avoid on this machine; run with repetitions to see how much it
// moves from one block to the next (on virtual machines, by several times).
// Counter GB/s: gigabytes made ready per second.

#include "image/core/LargeBlock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace {

using namespace didora;

constexpr size_t kBytes = size_t(470) << 20;

void BM_FreshPages(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto* block = static_cast<volatile uint8_t*>(AllocateLargeBlock(kBytes, LargeBlockUse::Sparse));
        for (size_t at = 0; at < kBytes; at += 4096)
            block[at] = 1;
        const auto touched = std::chrono::steady_clock::now();
        FreeLargeBlock(const_cast<uint8_t*>(block));
        state.SetIterationTime(std::chrono::duration<double>(touched - start).count());
    }
    state.counters["GB/s"] = benchmark::Counter(
        static_cast<double>(kBytes) * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_FreshPages)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
