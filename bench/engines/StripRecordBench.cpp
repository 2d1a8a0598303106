// A coat of hair as Animal Fur draws a preview cell of it: 60,000 thin
// strands of 8 quads over a 480 x 400 RGBA picture at 8 bits, each strand
// a little slanted, two pixels wide with a soft edge, opaque in its middle
// (about 25 composites per pixel, most under a later one of full alpha).
// On one thread, milliseconds per coat:
//   StripFill/0       the strands drawn
//   StripFill/1       the strands drawn and recorded
//   StripRecordDropHidden  a record of them rewritten without the composites
//                     a later one of full alpha hides
//   StripReplay       the record drawn again in other colours

#include "engines/DidoraRasterize.h"
#include "image/core/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using namespace didora;
using DidoraRasterize::StripVertex;

const PixelFormat kFormat(ColorModelRGB, 3, true);
const Rect kCell(0, 0, 480, 400);

struct Coat {
    std::vector<std::vector<StripVertex<unsigned char>>> strands;
    std::vector<IntPoint> origins;
};

const Coat& TheCoat()
{
    static const Coat coat = [] {
        Coat c;
        uint32_t seed = 12345;
        const auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
        };
        for (int s = 0; s < 60000; ++s) {
            const IntPoint origin(next(kCell.right + 20) - 10, next(kCell.bottom + 20) - 10);
            const double slant = (next(200) - 100) / 100.0;
            Pixel<unsigned char> colour(kFormat);
            colour.data[0] = static_cast<unsigned char>(next(256));
            colour.data[1] = static_cast<unsigned char>(next(256));
            colour.data[2] = static_cast<unsigned char>(next(256));
            colour.data[3] = 255;
            std::vector<StripVertex<unsigned char>> strand;
            for (int v = 0; v <= 8; ++v) {
                const double y = 2.0 * v, x = slant * y;
                strand.emplace_back(DoublePoint(x + 1.1, y), DoublePoint(x - 1.1, y), colour);
            }
            c.strands.push_back(std::move(strand));
            c.origins.push_back(origin);
        }
        return c;
    }();
    return coat;
}

void DrawCoat(Image<unsigned char>& image, DidoraRasterize::StripRecord<unsigned char>* record)
{
    const Coat& coat = TheCoat();
    const std::function<void(StripVertex<unsigned char>&, size_t)> noShade = [](StripVertex<unsigned char>&, size_t) {};
    for (size_t s = 0; s < coat.strands.size(); ++s) {
        std::vector<StripVertex<unsigned char>> strand = coat.strands[s];
        DidoraRasterize::FillQuadStrip(image, strand, 0.8, false, Rect(), coat.origins[s], noShade, false,
                                       DidoraRasterize::StripRows::Chosen, record);
    }
}

void BM_StripFill(benchmark::State& state)
{
    const bool record = state.range(0) != 0;
    for (auto _ : state) {
        Image<unsigned char> image(kFormat, kCell);
        image.Fill(0);
        DidoraRasterize::StripRecord<unsigned char> strips;
        DrawCoat(image, record ? &strips : nullptr);
        if (record)
            strips.Finish();
        benchmark::DoNotOptimize(strips.Bytes());
    }
}
BENCHMARK(BM_StripFill)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StripRecordDropHidden(benchmark::State& state)
{
    size_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image<unsigned char> image(kFormat, kCell);
        image.Fill(0);
        DidoraRasterize::StripRecord<unsigned char> strips;
        DrawCoat(image, &strips);
        strips.Finish();
        before = strips.Bytes();
        std::vector<uint8_t> quadKept;
        state.ResumeTiming();
        strips.DropHidden(TheCoat().origins.data(), TheCoat().origins.size(), kCell, quadKept);
        after = strips.Bytes();
    }
    state.counters["MB_before"] = static_cast<double>(before) / 1e6;
    state.counters["MB_after"] = static_cast<double>(after) / 1e6;
}
BENCHMARK(BM_StripRecordDropHidden)->Unit(benchmark::kMillisecond);

void BM_StripReplay(benchmark::State& state)
{
    Image<unsigned char> image(kFormat, kCell);
    image.Fill(0);
    DidoraRasterize::StripRecord<unsigned char> strips;
    DrawCoat(image, &strips);
    strips.Finish();
    std::vector<uint8_t> quadKept;
    strips.DropHidden(TheCoat().origins.data(), TheCoat().origins.size(), kCell, quadKept);
    const unsigned char colour[4] = {40, 90, 160, 255};
    const uint32_t packed = 40u | (90u << 8) | (160u << 16);
    for (auto _ : state) {
        DidoraRasterize::StripReplay<unsigned char> replay(image);
        const uint8_t* at = strips.Start();
        for (const IntPoint& origin : TheCoat().origins)
            at = replay.Strip(
                at, origin, [&colour](size_t) { return colour; }, [packed](size_t) { return packed; });
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_StripReplay)->Unit(benchmark::kMillisecond);

} // namespace
