// Mask-shape engines on a busy 4000 x 3000 mask (40,000 anti-aliased dots of
// radius 1.5 to 7.5, many of them separate): the signed distance transform
// at maximum distances 10, 50 and 200 writing a float image, the connected
// components, and the edge regions with their profiles. One thread, as a
// render task runs them. Reports megapixels per second, the peak resident
// memory of the process and, for the transform, the node pool it needed.
//
// The mask is the same as the one tools outside this program can rebuild:
// a 32-bit LCG (state * 1664525 + 1013904223, seed 20240613) draws per dot
// cx = (s % 64000) / 16, cy = (s % 48000) / 16, r = 1.5 + (s % 600) / 100;
// each pixel within r + 1 takes max(old, floor(clamp(r - d + 0.5, 0, 1) * 255 + 0.5)).

#include "effects/framework/AbortTester.h"
#include "engines/ConnectedComponents.h"
#include "engines/DistanceTransform.h"
#include "engines/MaskRegions.h"
#include "image/core/SingleChannelImage.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using namespace didora;

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int kDots = 40000;

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

const SingleChannelImage<unsigned char>& BusyMask()
{
    static const std::unique_ptr<SingleChannelImage<unsigned char>> mask = [] {
        std::unique_ptr<SingleChannelImage<unsigned char>> m(
            new SingleChannelImage<unsigned char>(Rect(0, 0, kWidth, kHeight)));
        m->Fill(0);
        uint32_t state = 20240613u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state;
        };
        for (int i = 0; i < kDots; ++i) {
            const double cx = (next() % 64000u) / 16.0;
            const double cy = (next() % 48000u) / 16.0;
            const double r = 1.5 + (next() % 600u) / 100.0;
            const int x0 = std::max(0, static_cast<int>(std::floor(cx - r - 1.0)));
            const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(cx + r + 1.0)));
            const int y0 = std::max(0, static_cast<int>(std::floor(cy - r - 1.0)));
            const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(cy + r + 1.0)));
            for (int y = y0; y <= y1; ++y) {
                unsigned char* row = m->SampleAddress(0, y);
                for (int x = x0; x <= x1; ++x) {
                    const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    const double c = std::min(1.0, std::max(0.0, r - d + 0.5));
                    const unsigned char v = static_cast<unsigned char>(std::floor(c * 255.0 + 0.5));
                    row[x] = std::max(row[x], v);
                }
            }
        }
        return m;
    }();
    return *mask;
}

const SingleChannelImage<unsigned short>& BusyMask16()
{
    static const std::unique_ptr<SingleChannelImage<unsigned short>> mask = [] {
        const SingleChannelImage<unsigned char>& m8 = BusyMask();
        std::unique_ptr<SingleChannelImage<unsigned short>> m(new SingleChannelImage<unsigned short>(m8.Bounds()));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                *m->SampleAddress(x, y) = static_cast<unsigned short>((*m8.SampleAddress(x, y) * 32768 + 127) / 255);
        return m;
    }();
    return *mask;
}

// Writes the signed distance (or +-maximum beyond it) into a float image, as
// the effects' transforms do.
template <typename TIn, typename TDist>
class FieldTransform : public DistanceTransform<TIn, TDist> {
public:
    explicit FieldTransform(SingleChannelImage<float>& out) : field(out) {}
    void VisitPixel(const IntPoint& p, const typename DistanceTransform<TIn, TDist>::Point&, TDist d) override
    {
        *field.SampleAddress(p.x, p.y) = static_cast<float>(d);
    }
    void InsidePixel(const IntPoint& p) override
    {
        *field.SampleAddress(p.x, p.y) = -static_cast<float>(this->maximumDistance);
    }
    void OutsidePixel(const IntPoint& p) override
    {
        *field.SampleAddress(p.x, p.y) = static_cast<float>(this->maximumDistance);
    }
    int32_t Capacity() const { return this->PoolCapacity(); }
    SingleChannelImage<float>& field;
};

template <typename TIn, typename TDist>
void RunTransform(benchmark::State& state, const SingleChannelImage<TIn>& mask, double threshold)
{
    SingleChannelImage<float> field(mask.Bounds());
    DummyAbortTester abort;
    int32_t capacity = 0;
    for (auto _ : state) {
        FieldTransform<TIn, TDist> transform(field);
        transform.Initialize(mask, static_cast<TDist>(state.range(0)), mask.Bounds(), static_cast<TDist>(threshold));
        transform.Compute(abort, nullptr);
        capacity = transform.Capacity();
        benchmark::DoNotOptimize(field.Data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pool_nodes"] = capacity;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_DistanceTransform8(benchmark::State& state)
{
    RunTransform<unsigned char, double>(state, BusyMask(), 127.5);
}

void BM_DistanceTransform16Float(benchmark::State& state)
{
    RunTransform<unsigned short, float>(state, BusyMask16(), 16384.0);
}

void BM_ConnectedComponents(benchmark::State& state)
{
    const SingleChannelImage<unsigned char>& mask = BusyMask();
    DummyAbortTester abort;
    int count = 0;
    for (auto _ : state) {
        ConnectedComponents components;
        int status = 0;
        components.Label<unsigned char>(status, abort, nullptr, mask, 4, 1.0);
        count = components.count;
        benchmark::DoNotOptimize(components.labels.get());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["components"] = count;
    // Lets an outside comparison confirm it rebuilt the same mask.
    int64_t checksum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            checksum += *mask.SampleAddress(x, y);
    state.counters["mask_sum"] = static_cast<double>(checksum);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

void BM_FindEdgeRegions(benchmark::State& state)
{
    const SingleChannelImage<unsigned char>& mask = BusyMask();
    DummyAbortTester abort;
    int count = 0;
    for (auto _ : state) {
        MaskRegions regions;
        int status = 0;
        regions.FindEdgeRegions<unsigned char>(status, abort, nullptr, mask.Bounds(), mask, 127, true, 2, 0.0, 1.0);
        count = regions.count;
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["regions"] = count;
    state.counters["peak_MB"] = PeakResidentMegabytes();
}

BENCHMARK(BM_DistanceTransform8)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceTransform16Float)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectedComponents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindEdgeRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
