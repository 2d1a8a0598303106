// Peer row of the Motion Trail benchmark: OpenCV's filter2D with a line
// kernel 50 pixels long at 30 degrees (anti-aliased, normalised to sum 1) on
// the same 6000 x 4000 RGBA 8-bit picture, with OpenCV's own thread count.
// Built only when OpenCV is installed.

#include "bench/effects/EffectBenchSupport.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace didora;

void BM_OpenCvFilter2DLine50At30Degrees(benchmark::State& state)
{
    const boost::shared_ptr<KWImageBuffer> picture = effectbench::BenchPicture(6000, 4000);
    const cv::Mat source(picture->Height(), picture->Width(), CV_8UC4, picture->data,
                         static_cast<size_t>(picture->rowBytes));
    const double angle = 30.0 * 3.14159265358979323846 / 180.0;
    const int width = static_cast<int>(std::ceil(50.0 * std::cos(angle))) + 1;
    const int height = static_cast<int>(std::ceil(50.0 * std::sin(angle))) + 1;
    cv::Mat kernel = cv::Mat::zeros(height, width, CV_32F);
    cv::line(kernel, cv::Point(0, height - 1), cv::Point(width - 1, 0), cv::Scalar(1.0), 1, cv::LINE_AA);
    kernel /= cv::sum(kernel)[0];
    cv::Mat result;
    const double before = effectbench::ProcessCpuSeconds();
    for (auto _ : state) {
        cv::filter2D(source, result, -1, kernel);
        benchmark::DoNotOptimize(result.data);
    }
    state.counters["threads"] = cv::getNumThreads();
    state.counters["MP/s"] = benchmark::Counter(6000.0 * 4000.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = (effectbench::ProcessCpuSeconds() - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_OpenCvFilter2DLine50At30Degrees)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
