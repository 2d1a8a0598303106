// Peer rows for the distance transform: OpenCV's exact Euclidean transform
// (DIST_L2 with the precise mask) of both sides of the busy mask (the mask
// thresholded at the transform's 127.5, and its inverse), as a float image
// each, on one thread and on eight. Built only when OpenCV is installed.

#include "bench/engines/BusyMask.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace didora::bench;

void BM_OpenCvDistanceTransformBothSides(benchmark::State& state)
{
    const auto& mask = BusyMask();
    cv::Mat source(kHeight, kWidth, CV_8U, const_cast<unsigned char*>(mask.SampleAddress(0, 0)),
                   static_cast<size_t>(mask.rowStep));
    const int previous = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    cv::Mat inside, outside, toInside, toOutside;
    for (auto _ : state) {
        cv::threshold(source, inside, 127, 255, cv::THRESH_BINARY);
        cv::bitwise_not(inside, outside);
        cv::distanceTransform(inside, toOutside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        cv::distanceTransform(outside, toInside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        benchmark::DoNotOptimize(toInside.data);
        benchmark::DoNotOptimize(toOutside.data);
    }
    cv::setNumThreads(previous);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_OpenCvDistanceTransformBothSides)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
