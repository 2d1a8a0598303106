// The distance transform's results do not depend on how it is computed: the
// callback transform gives the recorded call sequences (values and order) of
// the first implementation, and the banded transform on any number of
// threads and bands gives every pixel the callback transform's result.

#include "engines/DistanceTransform.h"
#include "engines/DistanceTransformBands.h"

#include "engines/tests/MaskFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace didora {
namespace {

using namespace testing_masks;

/// FNV-1a, fed with the bytes of values.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    template <typename V>
    void Add(V v)
    {
        unsigned char bytes[sizeof(V)];
        std::memcpy(bytes, &v, sizeof(V));
        for (unsigned char b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
};

/// Every callback in order: kind, pixel, nearest point and distance bits.
template <typename TIn, typename TDist>
class HashingTransform : public DistanceTransform<TIn, TDist> {
public:
    using Point = typename DistanceTransform<TIn, TDist>::Point;
    void VisitPixel(const IntPoint& p, const Point& nearest, TDist d) override
    {
        hash.Add(uint8_t(1));
        hash.Add(p.x);
        hash.Add(p.y);
        hash.Add(static_cast<TDist>(nearest.x));
        hash.Add(static_cast<TDist>(nearest.y));
        hash.Add(d);
    }
    void InsidePixel(const IntPoint& p) override
    {
        hash.Add(uint8_t(2));
        hash.Add(p.x);
        hash.Add(p.y);
    }
    void OutsidePixel(const IntPoint& p) override
    {
        hash.Add(uint8_t(3));
        hash.Add(p.x);
        hash.Add(p.y);
    }
    Hash hash;
};

// Masks with many exact ties (hard-edged blocks, single pixels, saddles),
// anti-aliased dots as the effects see them, and noise; a lattice of lone
// pixels (ties between equally near pixels everywhere) and a checkerboard
// (a saddle in every cell).
enum class Shape { Dots, Blocks, Noise, Ring, Lattice, Checker };

template <typename T>
std::unique_ptr<SingleChannelImage<T>> ShapeMask(Shape shape, const Rect& bounds, double full, uint32_t seed)
{
    auto mask = MakeMask<T>(bounds);
    std::mt19937 rng(seed);
    auto put = [&](int x, int y, double v) {
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
            return;
        const double s = std::is_floating_point<T>::value ? v * full : std::floor(v * full + 0.5);
        T& sample = *mask->SampleAddress(x, y);
        sample = std::max(sample, static_cast<T>(s));
    };
    switch (shape) {
    case Shape::Dots:
        for (int i = 0; i < bounds.Area() / 300; ++i) {
            const double cx = bounds.left + (rng() % (bounds.Width() * 16)) / 16.0;
            const double cy = bounds.top + (rng() % (bounds.Height() * 16)) / 16.0;
            const double r = 1.5 + (rng() % 600) / 100.0;
            for (int y = static_cast<int>(cy - r - 2); y <= cy + r + 2; ++y)
                for (int x = static_cast<int>(cx - r - 2); x <= cx + r + 2; ++x)
                    put(x, y, std::min(1.0, std::max(0.0, r - std::hypot(x - cx, y - cy) + 0.5)));
        }
        break;
    case Shape::Blocks:
        for (int i = 0; i < bounds.Area() / 200; ++i) {
            const int x0 = bounds.left + static_cast<int>(rng() % bounds.Width());
            const int y0 = bounds.top + static_cast<int>(rng() % bounds.Height());
            const int w = 1 + static_cast<int>(rng() % 9);
            const int h = 1 + static_cast<int>(rng() % 9);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    put(x, y, 1.0);
        }
        break;
    case Shape::Noise:
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                put(x, y, (rng() % 1000) < 300 ? (rng() % 1001) / 1000.0 : 0.0);
        break;
    case Shape::Lattice:
        for (int y = bounds.top + 3; y < bounds.bottom; y += 7)
            for (int x = bounds.left + 2; x < bounds.right; x += 9)
                put(x, y, 1.0);
        break;
    case Shape::Checker:
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                put(x, y, ((x - bounds.left) / 3 + (y - bounds.top) / 2) % 2 ? 1.0 : (rng() % 4) / 8.0);
        break;
    case Shape::Ring: {
        const double cx = (bounds.left + bounds.right) * 0.5, cy = (bounds.top + bounds.bottom) * 0.5;
        const double r1 = std::min(bounds.Width(), bounds.Height()) * 0.45, r0 = r1 * 0.3;
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                put(x, y, std::min(1.0, std::max(0.0, std::min(r1 - d, d - r0) + 0.5)));
            }
        break;
    }
    }
    return mask;
}

struct Case {
    Shape shape;
    Rect maskRect;
    Rect rect;
    double maximum;
};

const Case kCases[] = {
    {Shape::Dots, Rect(0, 0, 160, 130), Rect(0, 0, 160, 130), 10.0},
    {Shape::Dots, Rect(0, 0, 160, 130), Rect(20, 15, 150, 100), 40.0},
    {Shape::Blocks, Rect(-30, 10, 130, 150), Rect(-30, 10, 130, 150), 6.5},
    {Shape::Blocks, Rect(-30, 10, 130, 150), Rect(-40, 0, 100, 120), 25.0},
    {Shape::Noise, Rect(0, 0, 90, 70), Rect(0, 0, 90, 70), 4.0},
    {Shape::Ring, Rect(0, 0, 150, 140), Rect(0, 0, 150, 140), 30.0},
    {Shape::Ring, Rect(0, 0, 150, 140), Rect(10, 60, 140, 80), 12.0},
    {Shape::Lattice, Rect(0, 0, 120, 100), Rect(0, 0, 120, 100), 20.0},
    {Shape::Checker, Rect(0, 0, 64, 48), Rect(0, 0, 64, 48), 5.0},
    // Far from the origin, where single precision no longer holds every
    // pixel coordinate.
    {Shape::Dots, Rect(20000003, -9000001, 20000123, -8999911), Rect(20000003, -9000001, 20000123, -8999911), 15.0},
};

template <typename TIn, typename TDist>
uint64_t CallFingerprint(const Case& c, double full, double threshold)
{
    auto mask = ShapeMask<TIn>(c.shape, c.maskRect, full, 11);
    HashingTransform<TIn, TDist> transform;
    transform.Initialize(*mask, static_cast<TDist>(c.maximum), c.rect, static_cast<TDist>(threshold));
    DummyAbortTester never;
    transform.Compute(never, nullptr);
    return transform.hash.h;
}

std::vector<uint64_t> AllFingerprints()
{
    std::vector<uint64_t> prints;
    for (const Case& c : kCases) {
        prints.push_back(CallFingerprint<unsigned char, double>(c, 255.0, 127.5));
        prints.push_back(CallFingerprint<unsigned short, double>(c, 32768.0, 16384.0));
        prints.push_back(CallFingerprint<float, double>(c, 1.0, 0.5));
        prints.push_back(CallFingerprint<unsigned char, float>(c, 255.0, 127.5));
        prints.push_back(CallFingerprint<unsigned short, float>(c, 32768.0, 16384.0));
    }
    return prints;
}

// Recorded from the first implementation of the transform (a node pool with
// three passes over the active list per round): per case of kCases, the
// <uchar, double>, <ushort, double>, <float, double>, <uchar, float> and
// <ushort, float> transforms.
const uint64_t kRecorded[] = {
    0xbd0eb570e48786c4ull,
    0x8dfed4708dd08047ull,
    0xb6a761eb18dd8898ull,
    0xe088c0e60c26d818ull,
    0x0a66ab08d13c1ae8ull,
    0x7c74c63771b6e5bdull,
    0xd32dc8faefe38998ull,
    0xdc522797b5991390ull,
    0x5a6007f3c1c60ca3ull,
    0xc875b43687cf2477ull,
    0x01b06bb2609f023bull,
    0x01b06bb2609f023bull,
    0x01b06bb2609f023bull,
    0x18e44adbc4b83aeaull,
    0x18e44adbc4b83aeaull,
    0xd227169f64fd0b94ull,
    0xd227169f64fd0b94ull,
    0xd227169f64fd0b94ull,
    0x7ac61f23be3d90d8ull,
    0x7ac61f23be3d90d8ull,
    0x2173e82b3fa21d7eull,
    0xa9c55cc0512fa01bull,
    0xe1fae4608b1ef21full,
    0xf4f6814d8590b154ull,
    0x4783647b90a0da7eull,
    0x053b9af87a35ea55ull,
    0x61d96fbd1d59f459ull,
    0x07352d8dc31cd942ull,
    0xb6e82dd81203c648ull,
    0x8f1a23adfd8eeddcull,
    0x82e89f78c11c8919ull,
    0xb33bf57e2e291b97ull,
    0x3123715cc6fa1624ull,
    0x1b0a29b155e9f29eull,
    0x600689551eb52fa7ull,
    // The lattice, checkerboard and far-away cases, recorded from the
    // transform with one scalar offer at a time.
    0x4ec9f3644af1019full,
    0x4ec9f3644af1019full,
    0x4ec9f3644af1019full,
    0xc6ca99db0383bf5cull,
    0xc6ca99db0383bf5cull,
    0x7c69786937fcaec3ull,
    0x1db3775701b514c8ull,
    0x1db3775701b514c8ull,
    0x538e1ef7d539c4b2ull,
    0xfaa613870f4487c1ull,
    0xee606004ccc18232ull,
    0x7c75b453488a9bdaull,
    0x42889d1b2feb8d62ull,
    0x24ba80f36f0c10d6ull,
    0xccc82632f0536d66ull,
};

TEST(DistanceTransformBands, CallbackTransformGivesTheRecordedCallSequences)
{
    const std::vector<uint64_t> prints = AllFingerprints();
    ASSERT_EQ(prints.size(), sizeof(kRecorded) / sizeof(kRecorded[0]));
    for (size_t i = 0; i < prints.size(); ++i)
        EXPECT_EQ(prints[i], kRecorded[i]) << "case " << i / 5 << " instantiation " << i % 5;
}

/// What a pixel was told, by either form of the transform.
struct Result {
    int kind = 0; ///< 0 none yet, 1 visit, 2 inside, 3 outside
    int calls = 0;
    double nearestX = 0, nearestY = 0, distance = 0;
};

template <typename TIn, typename TDist>
class RecordingTransform : public DistanceTransform<TIn, TDist> {
public:
    using Point = typename DistanceTransform<TIn, TDist>::Point;
    explicit RecordingTransform(const Rect& r) : area(r), results(static_cast<size_t>(r.Area())) {}
    Result& At(const IntPoint& p) { return results[static_cast<size_t>((p.y - area.top) * area.Width() + p.x - area.left)]; }
    void VisitPixel(const IntPoint& p, const Point& n, TDist d) override { At(p) = Result{1, 1, n.x, n.y, d}; }
    void InsidePixel(const IntPoint& p) override { At(p) = Result{2, 1, 0, 0, 0}; }
    void OutsidePixel(const IntPoint& p) override { At(p) = Result{3, 1, 0, 0, 0}; }
    Rect area;
    std::vector<Result> results;
};

/// Writes per pixel; shared by the tiles. Counts calls per pixel of the last
/// attempt through `attempt` marks.
template <typename TDist>
struct RecordingVisitor {
    Rect area;
    std::vector<Result>* results;
    Result& At(int32_t x, int32_t y) { return (*results)[static_cast<size_t>((y - area.top) * area.Width() + x - area.left)]; }
    void VisitPixel(int32_t x, int32_t y, TDist nx, TDist ny, TDist d)
    {
        Result& r = At(x, y);
        r = Result{1, r.calls + 1, nx, ny, d};
    }
    void InsidePixel(int32_t x, int32_t y)
    {
        Result& r = At(x, y);
        r = Result{2, r.calls + 1, 0, 0, 0};
    }
    void OutsidePixel(int32_t x, int32_t y)
    {
        Result& r = At(x, y);
        r = Result{3, r.calls + 1, 0, 0, 0};
    }
};

/// Adds up per tile and merges: a histogram of distances by sign and unit
/// bin, and the count of unreached pixels of each kind.
template <typename TDist>
struct CountingVisitor {
    std::vector<int64_t> bins = std::vector<int64_t>(512, 0);
    int64_t inside = 0, outside = 0;
    void VisitPixel(int32_t, int32_t, TDist d)
    {
        ++bins[static_cast<size_t>(256 + std::max(-255.0, std::min(255.0, std::floor(static_cast<double>(d)))))];
    }
    void InsidePixel(int32_t, int32_t) { ++inside; }
    void OutsidePixel(int32_t, int32_t) { ++outside; }
    void Merge(const CountingVisitor& o)
    {
        for (size_t i = 0; i < bins.size(); ++i)
            bins[i] += o.bins[i];
        inside += o.inside;
        outside += o.outside;
    }
};

template <typename TIn, typename TDist>
void CheckTilesAgreeWithTheCallbackTransform(double full, double threshold)
{
    struct Tiling {
        int threads;
        int32_t width, height;
        int64_t margin;
        bool portable;
        int64_t focusAbove;
    };
    // Tiles of every shape, margins too narrow (the call starts again with the
    // full margin) and fitted ones, one thread and many; SSE2 alone where the
    // reference may have used 256-bit vectors; tiles that drop the nodes too
    // far from their own pixels, whatever their margin.
    const Tiling tilings[] = {{1, 0, 0, -1, false, -1},  {4, 0, 0, -1, false, -1},   {3, 23, 17, -1, false, -1},
                              {8, 40, 9, -1, false, -1}, {8, 16, 16, 2, false, -1},  {2, 64, 64, 0, false, -1},
                              {5, 7, 150, 5, false, -1}, {8, 150, 7, 40, false, -1}, {1, 0, 0, -1, true, -1},
                              {6, 40, 9, -1, true, -1},  {3, 23, 17, -1, false, 0},  {8, 16, 16, 2, false, 0},
                              {5, 7, 150, 5, true, 0},   {8, 150, 7, 40, false, 0},  {4, 9, 9, 3, false, 0}};
    for (size_t ci = 0; ci < sizeof(kCases) / sizeof(kCases[0]); ++ci) {
        const Case& c = kCases[ci];
        auto mask = ShapeMask<TIn>(c.shape, c.maskRect, full, 11);
        RecordingTransform<TIn, TDist> reference(c.rect);
        reference.Initialize(*mask, static_cast<TDist>(c.maximum), c.rect, static_cast<TDist>(threshold));
        DummyAbortTester never;
        reference.Compute(never, nullptr);
        for (const Tiling& t : tilings) {
            std::vector<Result> results(static_cast<size_t>(c.rect.Area()));
            RecordingVisitor<TDist> visitor{c.rect, &results};
            distance_bands::Tiling tiling;
            tiling.tileWidth = t.width;
            tiling.tileHeight = t.height;
            tiling.margin = t.margin;
            tiling.portable = t.portable;
            tiling.focusAbove = t.focusAbove;
            distance_bands::RunTiled(*mask, static_cast<TDist>(c.maximum), c.rect, static_cast<TDist>(threshold),
                                     never, nullptr, t.threads, visitor, tiling);
            for (size_t i = 0; i < results.size(); ++i) {
                const Result& want = reference.results[i];
                const Result& got = results[i];
                const int x = c.rect.left + static_cast<int>(i) % c.rect.Width();
                const int y = c.rect.top + static_cast<int>(i) / c.rect.Width();
                ASSERT_TRUE(got.calls >= 1 && got.kind == want.kind && got.distance == want.distance &&
                            got.nearestX == want.nearestX && got.nearestY == want.nearestY)
                    << "case " << ci << (t.portable ? " SSE2" : "") << (t.focusAbove >= 0 ? " focused" : "")
                    << " threads " << t.threads << " tiles " << t.width << "x" << t.height << " margin " << t.margin
                    << " at " << x << "," << y << ": kind " << got.kind << " vs " << want.kind << ", distance "
                    << got.distance << " vs " << want.distance;
            }
        }
        // Totals merged from tiles equal the one-thread totals.
        CountingVisitor<TDist> whole, tiled;
        for (const Result& r : reference.results) {
            if (r.kind == 1)
                whole.VisitPixel(0, 0, static_cast<TDist>(r.distance));
            else if (r.kind == 2)
                ++whole.inside;
            else
                ++whole.outside;
        }
        distance_bands::Tiling small;
        small.tileWidth = 19;
        small.tileHeight = 21;
        distance_bands::RunTiled(*mask, static_cast<TDist>(c.maximum), c.rect, static_cast<TDist>(threshold), never,
                                 nullptr, 6, tiled, small);
        EXPECT_EQ(tiled.bins, whole.bins) << "case " << ci;
        EXPECT_EQ(tiled.inside, whole.inside) << "case " << ci;
        EXPECT_EQ(tiled.outside, whole.outside) << "case " << ci;
    }
}

TEST(DistanceTransformBands, TilesOnAnyNumberOfThreadsGiveTheCallbackResults)
{
    CheckTilesAgreeWithTheCallbackTransform<unsigned char, double>(255.0, 127.5);
    CheckTilesAgreeWithTheCallbackTransform<unsigned short, double>(32768.0, 16384.0);
    CheckTilesAgreeWithTheCallbackTransform<float, double>(1.0, 0.5);
    CheckTilesAgreeWithTheCallbackTransform<unsigned char, float>(255.0, 127.5);
    CheckTilesAgreeWithTheCallbackTransform<unsigned short, float>(32768.0, 16384.0);
}

template <typename TIn, typename TDist>
void CheckLargeAreasAgreeWithTheCallbackTransform(double full, double threshold)
{
    // Large enough for the coarse look: dots at the top left, whose tiles
    // take margins fitted to their shallow gaps; lone pixels far apart below
    // them, where a small tile's region may hold no contour at all; and a
    // wide ring on the right, whose tiles lie deeper, some beyond the
    // maximum distance. Without slack the first margins of many tiles fall
    // short, and those tiles try again with the call's margin.
    const Rect bounds(0, 0, 720, 540);
    auto mask = MakeMask<TIn>(bounds);
    auto ring = ShapeMask<TIn>(Shape::Ring, Rect(330, 0, 720, 540), full, 7);
    auto dots = ShapeMask<TIn>(Shape::Dots, Rect(0, 0, 330, 270), full, 7);
    for (int32_t y = 0; y < 540; ++y) {
        for (int32_t x = 0; x < 720; ++x) {
            TIn& sample = *mask->SampleAddress(x, y);
            if (x >= 330)
                sample = *ring->SampleAddress(x, y);
            else if (y < 270)
                sample = *dots->SampleAddress(x, y);
            else if ((x - 37) % 101 == 0 && (y - 300) % 89 == 0)
                sample = static_cast<TIn>(full);
        }
    }
    for (const double maximum : {40.0, 75.0, 300.0}) {
        RecordingTransform<TIn, TDist> reference(bounds);
        reference.Initialize(*mask, static_cast<TDist>(maximum), bounds, static_cast<TDist>(threshold));
        DummyAbortTester never;
        reference.Compute(never, nullptr);
        for (const int64_t slack : {int64_t(-1), int64_t(0)}) {
            for (const int threads : {1, 8}) {
                std::vector<Result> results(static_cast<size_t>(bounds.Area()));
                RecordingVisitor<TDist> visitor{bounds, &results};
                distance_bands::Tiling tiling;
                tiling.tileWidth = threads == 1 ? 0 : 120;
                tiling.tileHeight = threads == 1 ? 0 : 90;
                tiling.slack = slack;
                distance_bands::RunTiled(*mask, static_cast<TDist>(maximum), bounds, static_cast<TDist>(threshold),
                                         never, nullptr, threads, visitor, tiling);
                for (size_t i = 0; i < results.size(); ++i) {
                    const Result& want = reference.results[i];
                    const Result& got = results[i];
                    ASSERT_TRUE(got.calls == 1 && got.kind == want.kind && got.distance == want.distance &&
                                got.nearestX == want.nearestX && got.nearestY == want.nearestY)
                        << "maximum " << maximum << " slack " << slack << " threads " << threads << " at " << i % 720
                        << "," << i / 720 << ": calls " << got.calls << ", kind " << got.kind << " vs " << want.kind
                        << ", distance " << got.distance << " vs " << want.distance;
                }
            }
        }
        // A caller that spares little memory gets finer grids, fewer tiles at
        // once, or one tile at a time: the same calls. So does one whose grid
        // is cut for its threads (a different grid for every count).
        struct Cut {
            int threads;
            bool fitThreads;
        };
        const Cut cuts[] = {{8, false}, {1, true}, {2, true}, {3, true}, {8, true}};
        for (const int64_t budget : {int64_t(1), int64_t(256) << 10, int64_t(3) << 20}) {
            for (const Cut& cut : cuts) {
                std::vector<Result> results(static_cast<size_t>(bounds.Area()));
                RecordingVisitor<TDist> visitor{bounds, &results};
                DummyAbortTester never;
                ComputeDistanceTransform(*mask, static_cast<TDist>(maximum), bounds, static_cast<TDist>(threshold),
                                         never, nullptr, cut.threads, visitor, budget, cut.fitThreads);
                for (size_t i = 0; i < results.size(); ++i) {
                    const Result& want = reference.results[i];
                    const Result& got = results[i];
                    ASSERT_TRUE(got.calls >= 1 && got.kind == want.kind && got.distance == want.distance &&
                                got.nearestX == want.nearestX && got.nearestY == want.nearestY)
                        << "maximum " << maximum << " budget " << budget << " threads " << cut.threads << " fit "
                        << cut.fitThreads << " at " << i % 720 << "," << i / 720 << ": kind " << got.kind << " vs "
                        << want.kind << ", distance " << got.distance << " vs " << want.distance;
                }
            }
        }
    }
}

TEST(DistanceTransformBands, LargeAreasGiveTheCallbackResultsWhateverMarginTheirTilesTake)
{
    CheckLargeAreasAgreeWithTheCallbackTransform<unsigned char, double>(255.0, 127.5);
    CheckLargeAreasAgreeWithTheCallbackTransform<unsigned short, float>(32768.0, 16384.0);
}

TEST(DistanceTransformBands, BytesReadThroughATableGiveTheResultsOfTheirWiderCopy)
{
    // An 8-bit mask read in the 16-bit range through a table, every other
    // byte of an interleaved buffer, gives every pixel what the converted
    // 16-bit copy gives: the whole call (large enough for the coarse look)
    // and a part of it.
    const Rect bounds(0, 0, 720, 540);
    auto dots = ShapeMask<uint8_t>(Shape::Dots, bounds, 255.0, 5);
    auto ring = ShapeMask<uint8_t>(Shape::Ring, bounds, 255.0, 9);
    uint16_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint16_t>((32768 * v + 128) / 255);
    std::vector<uint8_t> interleaved(static_cast<size_t>(bounds.Area()) * 2, 0xff);
    auto wide = MakeMask<uint16_t>(bounds);
    for (int32_t y = 0; y < bounds.bottom; ++y) {
        for (int32_t x = 0; x < bounds.right; ++x) {
            const uint8_t v = x < 400 ? *dots->SampleAddress(x, y) : *ring->SampleAddress(x, y);
            interleaved[static_cast<size_t>(y * bounds.right + x) * 2 + 1] = v;
            *wide->SampleAddress(x, y) = table[v];
        }
    }
    distance_bands::MaskSamples<uint16_t> bytes;
    bytes.bytes = interleaved.data() + 1;
    bytes.table = table;
    bytes.rowStep = 2 * bounds.Width();
    bytes.pixelStep = 2;
    bytes.valid = bounds;
    DummyAbortTester never;
    const Rect part(500, 200, 560, 260);
    for (const float maximum : {40.0f, 300.0f}) {
        std::vector<Result> want(static_cast<size_t>(bounds.Area())), got(want.size());
        RecordingVisitor<float> wantVisitor{bounds, &want}, gotVisitor{bounds, &got};
        distance_bands::RunTiled(*wide, maximum, bounds, 16384.0f, never, nullptr, 4, wantVisitor,
                                 distance_bands::Tiling());
        distance_bands::RunTiled(bytes, maximum, bounds, 16384.0f, never, nullptr, 4, gotVisitor,
                                 distance_bands::Tiling());
        std::vector<Result> gotPart(want.size());
        RecordingVisitor<float> partVisitor{bounds, &gotPart};
        ComputeDistanceTransformPart(bytes, maximum, bounds, 16384.0f, part, never, partVisitor);
        for (int32_t y = 0; y < bounds.bottom; ++y) {
            for (int32_t x = 0; x < bounds.right; ++x) {
                const size_t i = static_cast<size_t>(y * bounds.right + x);
                const Result& w = want[i];
                const Result& g = got[i];
                ASSERT_TRUE(g.calls == w.calls && g.kind == w.kind && g.distance == w.distance &&
                            g.nearestX == w.nearestX && g.nearestY == w.nearestY)
                    << "maximum " << maximum << " at " << x << "," << y;
                const Result& p = gotPart[i];
                if (part.ContainsPoint(IntPoint(x, y)))
                    ASSERT_TRUE(p.calls == 1 && p.kind == w.kind && p.distance == w.distance)
                        << "part, maximum " << maximum << " at " << x << "," << y;
                else
                    ASSERT_EQ(p.calls, 0);
            }
        }
    }
}

TEST(DistanceTransformBands, PartsFarInsideAWideMarginGiveTheWholeCallsResults)
{
    // A part's transform may drop the fronts that cannot reach it in time and
    // stop once its pixels are final: small parts deep inside a margin far
    // wider than they are (the measurement's witnesses), at a corner, across
    // the contour and beyond the mask get what the whole call gives them.
    const Rect bounds(0, 0, 420, 300);
    auto box = MakeMask<uint16_t>(bounds);
    for (int32_t y = 0; y < bounds.bottom; ++y)
        for (int32_t x = 0; x < bounds.right; ++x) {
            // A rectangle with soft, uneven edges and a notch, so that the
            // nearest points do not all lie on straight lines.
            const double edge = std::min({x - 12.3, 405.0 - x, y - 9.6 - 0.02 * x, 288.0 - y});
            const double notch = std::hypot(x - 300.0, y - 150.0) - 40.0;
            const double v = std::min(1.0, std::max(0.0, std::min(edge, notch) * 0.5 + 0.5));
            *box->SampleAddress(x, y) = static_cast<uint16_t>(std::floor(v * 32768.0 + 0.5));
        }
    auto ring = ShapeMask<uint16_t>(Shape::Ring, bounds, 32768.0, 3);
    const Rect parts[] = {Rect(120, 110, 184, 174), Rect(0, 0, 30, 30),       Rect(390, 270, 420, 300),
                          Rect(5, 140, 25, 160),    Rect(250, 120, 275, 180), Rect(-40, -40, -10, -10),
                          Rect(200, 149, 201, 150)};
    DummyAbortTester never;
    for (const SingleChannelImage<uint16_t>* mask : {box.get(), ring.get()}) {
        for (const float maximum : {30.0f, 90.0f, 200.0f}) {
            std::vector<Result> want(static_cast<size_t>(bounds.Area()));
            RecordingVisitor<float> wantVisitor{bounds, &want};
            distance_bands::RunTiled(*mask, maximum, bounds, 16384.0f, never, nullptr, 4, wantVisitor,
                                     distance_bands::Tiling());
            for (const Rect& part : parts) {
                std::vector<Result> got(want.size());
                RecordingVisitor<float> partVisitor{bounds, &got};
                ComputeDistanceTransformPart(distance_bands::SamplesOf(*mask, mask->Bounds()), maximum, bounds,
                                             16384.0f, part, never, partVisitor);
                int64_t reported = 0;
                for (int32_t y = 0; y < bounds.bottom; ++y) {
                    for (int32_t x = 0; x < bounds.right; ++x) {
                        const size_t i = static_cast<size_t>(y * bounds.right + x);
                        const Result& w = want[i];
                        const Result& g = got[i];
                        if (!part.ContainsPoint(IntPoint(x, y))) {
                            ASSERT_EQ(g.calls, 0);
                            continue;
                        }
                        ++reported;
                        ASSERT_TRUE(g.calls == 1 && g.kind == w.kind && g.distance == w.distance &&
                                    g.nearestX == w.nearestX && g.nearestY == w.nearestY)
                            << "maximum " << maximum << " part " << part.left << "," << part.top << " at " << x << ","
                            << y;
                    }
                }
                EXPECT_EQ(reported, Rect::Intersection(part, bounds).Area());
            }
        }
    }
}

TEST(DistanceTransformBands, PartsOneAfterAnotherGiveTheWholeCallsResults)
{
    // Scattered pixels and small parts measured one after another with the
    // same work arrays: each runs a region fitted to how deep the coarse
    // look puts it, and grows it while its pixels are not final. Pixels near
    // and far from the crossings, deep inside wide margins, beyond the mask
    // and beyond the rectangle get what the whole call gives them.
    const Rect bounds(-20, 7, 116, 103);
    const Rect rect(-12, 7, 110, 100);
    auto sparse = MakeMask<uint8_t>(bounds);
    for (int32_t y = 40; y < 52; ++y)
        for (int32_t x = 70; x < 79; ++x)
            *sparse->SampleAddress(x, y) = static_cast<uint8_t>(x == 70 ? 120 : 255);
    struct Case {
        const char* name;
        std::unique_ptr<SingleChannelImage<uint8_t>> mask8;
        std::unique_ptr<SingleChannelImage<uint16_t>> mask16;
    };
    std::vector<Case> cases;
    cases.push_back({"dots", ShapeMask<uint8_t>(Shape::Dots, bounds, 255.0, 11), nullptr});
    cases.push_back({"blocks", ShapeMask<uint8_t>(Shape::Blocks, bounds, 255.0, 12), nullptr});
    cases.push_back({"ring", nullptr, ShapeMask<uint16_t>(Shape::Ring, bounds, 32768.0, 13)});
    cases.push_back({"noise", nullptr, ShapeMask<uint16_t>(Shape::Noise, bounds, 32768.0, 14)});
    cases.push_back({"one block", std::move(sparse), nullptr});
    DummyAbortTester never;
    const auto check = [&](const char* name, const auto& mask, float threshold) {
        using TIn = std::remove_cv_t<std::remove_reference_t<decltype(*mask.SampleAddress(0, 0))>>;
        for (const float maximum : {5.0f, 24.0f, 70.0f, 400.0f}) {
            std::vector<Result> want(static_cast<size_t>(bounds.Area()));
            RecordingVisitor<float> wantVisitor{bounds, &want};
            distance_bands::RunTiled(mask, maximum, rect, threshold, never, nullptr, 4, wantVisitor,
                                     distance_bands::Tiling());
            const auto samples = distance_bands::SamplesOf(mask, mask.Bounds());
            DistanceTransformParts<TIn, float> parts(
                samples, maximum, rect, threshold,
                DistanceTransformParts<TIn, float>::LookAt(samples, maximum, rect, threshold, 2));
            std::vector<Result> got(want.size());
            RecordingVisitor<float> gotVisitor{bounds, &got};
            // Every pixel where the regions are small, every third one
            // beyond; then parts of a few pixels, some reaching past the
            // rectangle and the mask.
            const int step = maximum > 50.0f ? 3 : 1;
            for (int32_t y = bounds.top; y < bounds.bottom; y += step)
                for (int32_t x = bounds.left; x < bounds.right; x += step)
                    parts.Visit(Rect(x, y, x + 1, y + 1), never, gotVisitor);
            for (const Rect& part : {Rect(30, 30, 37, 33), Rect(-25, 0, -10, 12), Rect(100, 90, 130, 110)})
                parts.Visit(part, never, gotVisitor);
            for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
                for (int32_t x = bounds.left; x < bounds.right; ++x) {
                    const size_t i = static_cast<size_t>((y - bounds.top) * bounds.Width() + x - bounds.left);
                    const Result& w = want[i];
                    const Result& g = got[i];
                    const bool asked = (y - bounds.top) % step == 0 && (x - bounds.left) % step == 0;
                    if (asked && rect.ContainsPoint(IntPoint(x, y)))
                        ASSERT_GE(g.calls, 1) << name << " maximum " << maximum << " at " << x << "," << y;
                    if (g.calls == 0)
                        continue;
                    ASSERT_TRUE(rect.ContainsPoint(IntPoint(x, y))) << name << " " << x << "," << y;
                    ASSERT_TRUE(g.kind == w.kind && g.distance == w.distance && g.nearestX == w.nearestX &&
                                g.nearestY == w.nearestY)
                        << name << " maximum " << maximum << " at " << x << "," << y << ": kind " << g.kind << " / "
                        << w.kind << ", distance " << g.distance << " / " << w.distance;
                }
            }
        }
    };
    for (const Case& c : cases) {
        if (c.mask8)
            check(c.name, *c.mask8, 127.5f);
        else
            check(c.name, *c.mask16, 16384.0f);
    }
}

TEST(DistanceTransformBands, CancellationReachesTheCaller)
{
    auto mask = ShapeMask<unsigned char>(Shape::Dots, Rect(0, 0, 160, 130), 255.0, 3);
    struct Later : AbortTester {
        std::atomic<int> asked{0};
        bool IsAborted() override { return asked.fetch_add(1) >= 5; }
    } later;
    std::vector<Result> results(static_cast<size_t>(mask->Bounds().Area()));
    RecordingVisitor<double> visitor{mask->Bounds(), &results};
    distance_bands::Tiling tiling;
    tiling.tileWidth = 40;
    tiling.tileHeight = 40;
    EXPECT_THROW(distance_bands::RunTiled(*mask, 10.0, mask->Bounds(), 127.5, later, nullptr, 4, visitor, tiling),
                 RenderAbortException);
}

TEST(DistanceTransformBands, BlockDistancesAreChamferDistancesToTheCrossingBlocks)
{
    // Sparse dots on grids of blocks down to one block wide or high. Every
    // block's value must be the 2-3 chamfer distance to the nearest block
    // with crossings (those at 0), found here by trying every such block.
    const Rect sizes[] = {Rect(0, 0, 5, 5),   Rect(0, 0, 3, 90),  Rect(0, 0, 90, 4),
                          Rect(0, 0, 77, 61), Rect(0, 0, 130, 9), Rect(-7, 3, 60, 100)};
    std::mt19937 random(3);
    for (const Rect& bounds : sizes) {
        for (int density : {2, 20}) {
            SingleChannelImage<unsigned char> mask(bounds);
            mask.Fill(0);
            for (int32_t y = bounds.top; y < bounds.bottom; ++y)
                for (int32_t x = bounds.left; x < bounds.right; ++x)
                    if (static_cast<int>(random() % 1000) < density)
                        *mask.SampleAddress(x, y) = 255;
            *mask.SampleAddress(bounds.left + bounds.Width() / 2, bounds.top + bounds.Height() / 3) = 255;
            const auto g = distance_bands::MakeGeometry<unsigned char, double>(mask.Bounds(), 30.0, bounds, 127.5);
            const distance_bands::BlockDistances blocks =
                distance_bands::MeasureBlockDistances(g, distance_bands::SamplesOf(mask, g), 3);
            ASSERT_GT(blocks.across, 0);
            const int64_t across = blocks.across, down = blocks.down;
            int32_t deepest = 0;
            for (int64_t y = 0; y < down; ++y) {
                for (int64_t x = 0; x < across; ++x) {
                    int64_t want = std::numeric_limits<int64_t>::max();
                    for (int64_t sy = 0; sy < down; ++sy) {
                        for (int64_t sx = 0; sx < across; ++sx) {
                            if (blocks.chamfer[static_cast<size_t>(sy * across + sx)] != 0)
                                continue;
                            const int64_t dx = std::abs(x - sx), dy = std::abs(y - sy);
                            want = std::min(want, 2 * std::max(dx, dy) + std::min(dx, dy));
                        }
                    }
                    const int32_t got = blocks.chamfer[static_cast<size_t>(y * across + x)];
                    ASSERT_EQ(got, want) << bounds.Width() << "x" << bounds.Height() << " density " << density
                                         << " block " << x << "," << y;
                    deepest = std::max(deepest, got);
                }
            }
            EXPECT_EQ(blocks.deepest, (deepest / 2 + 2) * distance_bands::BlockDistances::kBlock);
        }
    }
}

TEST(DistanceTransformBands, LookForCrossingsAloneFindsTheCrossingBlocksOfTheRowsItReads)
{
    // Dots: the blocks it finds are among those of the whole look, and it
    // counts their area alone. Vertical stripes cross every row, so it finds
    // every crossing block.
    const Rect bounds(-5, 2, 141, 97);
    std::mt19937 random(5);
    for (const bool stripes : {false, true}) {
        SingleChannelImage<unsigned char> mask(bounds);
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x)
                *mask.SampleAddress(x, y) =
                    (stripes ? (x + 40) % 23 < 7 : static_cast<int>(random() % 1000) < 10) ? 255 : 0;
        const auto g = distance_bands::MakeGeometry<unsigned char, double>(mask.Bounds(), 10.0, bounds, 127.5);
        const auto samples = distance_bands::SamplesOf(mask, g);
        const distance_bands::BlockDistances whole = distance_bands::MeasureBlockDistances(g, samples, 3);
        const distance_bands::BlockDistances crossings = distance_bands::MeasureBlockDistances(g, samples, 3, true);
        ASSERT_EQ(crossings.across, whole.across);
        ASSERT_EQ(crossings.down, whole.down);
        EXPECT_EQ(crossings.deepest, std::numeric_limits<int32_t>::max());
        int64_t found = 0, missed = 0;
        for (size_t i = 0; i < whole.chamfer.size(); ++i) {
            const int32_t got = crossings.chamfer[i];
            ASSERT_TRUE(got == 0 || got == 1) << i;
            ASSERT_TRUE(got == 1 || whole.chamfer[i] == 0) << i;
            found += got == 0;
            missed += got == 1 && whole.chamfer[i] == 0;
        }
        EXPECT_GT(found, 0);
        if (stripes) {
            EXPECT_EQ(missed, 0);
        }
        EXPECT_EQ(crossings.NearArea(g.nodeRect, 10), found * 64);
    }
}

template <typename TIn, typename TDist>
void CheckStraightFrontsAgreeWithTheCallbackTransform(double full, double threshold)
{
    // An opaque picture with a notch and a hole: its fronts sweep straight
    // ahead, so most rounds make their offers without testing them, while
    // the notch's and the hole's rounds test them again; every pixel gets the
    // callback transform's call, at any cut.
    const Rect bounds(0, 0, 260, 180);
    auto mask = MakeMask<TIn>(bounds, static_cast<TIn>(full));
    for (int32_t y = 60; y < 75; ++y)
        for (int32_t x = 0; x < 90; ++x)
            *mask->SampleAddress(x, y) = TIn(0);
    for (int32_t y = 120; y < 124; ++y)
        for (int32_t x = 170; x < 173; ++x)
            *mask->SampleAddress(x, y) = static_cast<TIn>(full / 3);
    const Rect rect = bounds.Inflated(30);
    const TDist maximum = static_cast<TDist>(45.5);
    RecordingTransform<TIn, TDist> reference(rect);
    reference.Initialize(*mask, maximum, rect, static_cast<TDist>(threshold));
    DummyAbortTester never;
    reference.Compute(never, nullptr);
    // The whole transform in one band makes offers both ways.
    const auto g = distance_bands::MakeGeometry<TIn>(mask->Bounds(), maximum, rect, static_cast<TDist>(threshold));
    distance_bands::Band<TIn, TDist> band(g, distance_bands::SamplesOf(*mask, g));
    ASSERT_TRUE(band.Propagate(g.nodeRect, -1, never));
    EXPECT_GT(band.DirectRounds(), band.Rounds() / 2);
    EXPECT_LT(band.DirectRounds(), band.Rounds());
    for (const int threads : {1, 8}) {
        for (const int32_t tile : {0, 64}) {
            std::vector<Result> results(static_cast<size_t>(rect.Area()));
            RecordingVisitor<TDist> visitor{rect, &results};
            distance_bands::Tiling tiling;
            tiling.tileWidth = tile;
            tiling.tileHeight = tile;
            distance_bands::RunTiled(*mask, maximum, rect, static_cast<TDist>(threshold), never, nullptr, threads,
                                     visitor, tiling);
            for (size_t i = 0; i < results.size(); ++i) {
                const Result& want = reference.results[i];
                const Result& got = results[i];
                ASSERT_TRUE(got.calls == 1 && got.kind == want.kind && got.distance == want.distance &&
                            got.nearestX == want.nearestX && got.nearestY == want.nearestY)
                    << "threads " << threads << " tile " << tile << " at " << i % rect.Width() << ","
                    << i / rect.Width() << ": kind " << got.kind << " vs " << want.kind << ", distance " << got.distance
                    << " vs " << want.distance;
            }
        }
    }
}

TEST(DistanceTransformBands, StraightFrontsGiveTheCallbackResults)
{
    CheckStraightFrontsAgreeWithTheCallbackTransform<unsigned char, double>(255.0, 127.5);
    CheckStraightFrontsAgreeWithTheCallbackTransform<unsigned short, float>(32768.0, 16384.0);
}

TEST(DistanceTransformBands, NearAreaTableGivesTheLooksNearAreas)
{
    // Rectangles inside the node area, across its edges, beyond it and
    // empty, after a whole look at a short and a long reach and after a look
    // for crossings alone.
    const Rect bounds(-5, 2, 141, 97);
    std::mt19937 random(11);
    SingleChannelImage<unsigned char> mask(bounds);
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x)
            *mask.SampleAddress(x, y) = static_cast<int>(random() % 1000) < 6 ? 255 : 0;
    for (const double reach : {10.0, 60.0}) {
        const auto g = distance_bands::MakeGeometry<unsigned char, double>(mask.Bounds(), reach, bounds, 127.5);
        const auto samples = distance_bands::SamplesOf(mask, g);
        for (const bool crossingsOnly : {false, true}) {
            const auto blocks = distance_bands::MeasureBlockDistances(g, samples, 2, crossingsOnly);
            ASSERT_GT(blocks.across, 0);
            const distance_bands::NearAreaTable table(blocks, g.reach);
            ASSERT_TRUE(table.Known());
            std::vector<Rect> rects = {
                g.nodeRect,       Rect(), Rect(-400, -400, -300, -300), Rect(-20, -20, 5, 7), Rect(130, 90, 500, 400),
                Rect(7, 9, 8, 10)};
            for (int i = 0; i < 200; ++i) {
                const int32_t l = static_cast<int32_t>(random() % 200) - 60;
                const int32_t t = static_cast<int32_t>(random() % 160) - 60;
                rects.push_back(
                    Rect(l, t, l + static_cast<int32_t>(random() % 90), t + static_cast<int32_t>(random() % 70)));
            }
            for (const Rect& r : rects)
                ASSERT_EQ(table.NearArea(r), blocks.NearArea(r, g.reach))
                    << "reach " << reach << " crossings only " << crossingsOnly << " rect " << r.left << "," << r.top
                    << " " << r.right << "," << r.bottom;
        }
    }
    // Pixels beyond the blocks count apart: all of a rectangle beyond them,
    // none of one inside, the part beyond of one across their edge.
    const auto g = distance_bands::MakeGeometry<unsigned char, double>(mask.Bounds(), 10.0, bounds, 127.5);
    const auto blocks = distance_bands::MeasureBlockDistances(g, distance_bands::SamplesOf(mask, g), 2);
    const distance_bands::NearAreaTable table(blocks, g.reach);
    EXPECT_EQ(table.BeyondBlocks(Rect(-400, -400, -300, -300)), 10000);
    EXPECT_EQ(table.BeyondBlocks(Rect(10, 10, 40, 30)), 0);
    EXPECT_EQ(table.BeyondBlocks(Rect(-17, 10, 3, 30)), (blocks.x0 + 17) * 20);
    EXPECT_FALSE(distance_bands::NearAreaTable(distance_bands::BlockDistances(), 10).Known());
}

TEST(DistanceTransformBands, GridsWeighedByTheirWorkKeepToTheBudget)
{
    // A frame (an opaque picture: all work along its edges) and dots all
    // over, at a wide margin: every tile's work arrays fit the budget, and
    // one lane with room for the whole area takes it as one tile (any cut
    // only adds margins to the work).
    const Rect bounds(0, 0, 900, 640);
    const int64_t reach = 150;
    for (const bool frame : {true, false}) {
        auto mask =
            frame ? MakeMask<unsigned char>(bounds, 255) : ShapeMask<unsigned char>(Shape::Dots, bounds, 255.0, 5);
        const auto g = distance_bands::MakeGeometry<unsigned char, double>(mask->Bounds(), static_cast<double>(reach),
                                                                           bounds.Inflated(40), 127.5);
        const auto blocks = distance_bands::MeasureBlockDistances(g, distance_bands::SamplesOf(*mask, g), 2);
        const distance_bands::NearAreaTable table(blocks, g.reach);
        ASSERT_TRUE(table.Known());
        const int64_t margin = reach + 3;
        const size_t cellBytes = distance_bands::kBytesPerPixel<double>;
        for (const int64_t budget : {int64_t(3) << 20, int64_t(8) << 20, int64_t(64) << 20}) {
            for (const int lanes : {1, 3, 8}) {
                distance_bands::Tiling tiling;
                tiling.memoryBudget = budget;
                const auto grid =
                    distance_bands::ChooseTiles(g.nodeRect, margin, cellBytes, tiling, 0.0, &table, lanes);
                for (int64_t j = 0; j < grid.down; ++j) {
                    for (int64_t i = 0; i < grid.across; ++i) {
                        const Rect own = distance_bands::TileRect(g.nodeRect, grid.across, grid.down, i, j);
                        const Rect region = Rect::Intersection(own.Inflated(static_cast<int32_t>(margin)), g.nodeRect);
                        EXPECT_LE((region.Width() + 2) * int64_t(region.Height() + 2) * int64_t(cellBytes), budget)
                            << "frame " << frame << " budget " << budget << " lanes " << lanes;
                    }
                }
                const int64_t whole = (g.nodeRect.Width() + 2) * int64_t(g.nodeRect.Height() + 2) * int64_t(cellBytes);
                if (lanes == 1 && whole <= budget) {
                    EXPECT_EQ(grid.across * grid.down, 1) << "frame " << frame << " budget " << budget;
                }
            }
        }
    }
}

} // namespace
} // namespace didora
