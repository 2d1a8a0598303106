#pragma once
// bench_ui: how the effect dialog's windows answer on large pictures, on the
// offscreen platform. The program is made of sections, one file each in
// bench/ui/ (the folder is globbed), chosen on the command line:
//
//   bench_ui --list                       the sections and what they measure
//   bench_ui slider-drag [--threads 2]    one section (or several, or `all`)
//   bench_ui slider-drag --busy 8         with 8 busy-loop threads beside it
//   bench_ui slider-drag --benchmark_format=json ...   Google Benchmark's flags
//
// A section is one registration line and the body that registers its rows
// with Google Benchmark; the body runs only when the section is chosen:
//
//   #include "bench/ui/UiBench.h"
//   DIDORA_UI_BENCH(slider_drag, "slider-drag", "a slider dragged over a 24-megapixel picture")
//   {
//       benchmark::RegisterBenchmark("SliderDrag/Bevel", [](benchmark::State& state) { ... })
//           ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
//   }
//
// Windows, timers and hosts a section keeps between rows go before the
// application does: hand their release to ReleaseBeforeExit.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace didora::uibench {

struct UiBenchSection {
    const char* name;    ///< the command-line name: lower case words joined by '-'
    const char* summary; ///< one line for --list
    void (*registerRows)();
};

/// Every section, in the order their files were linked.
std::vector<UiBenchSection>& UiBenchSections();

struct UiBenchRegistration {
    explicit UiBenchRegistration(const UiBenchSection& section) { UiBenchSections().push_back(section); }
};

/// Runs `release` after the rows ran, while the application still exists;
/// the last handed over runs first.
void ReleaseBeforeExit(std::function<void()> release);

/// The render threads the run was asked for (--threads N; the global thread
/// pool's size), or the machine's count.
int RenderThreads();

} // namespace didora::uibench

#define DIDORA_UI_BENCH(id, name, summary)                                                                             \
    static void RegisterUiBench_##id();                                                                                \
    static const ::didora::uibench::UiBenchRegistration kUiBenchRegistration_##id(                                     \
        ::didora::uibench::UiBenchSection{name, summary, &RegisterUiBench_##id});                                      \
    static void RegisterUiBench_##id()
