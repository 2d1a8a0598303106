// The Animal Fur task run by itself: cancellation, the options' effects on
// the output, and degenerate sizes.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"

#include "effects/framework/core/RenderException.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/ParallelFor.h"
#include "image/core/RandomGenerator.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace didora::animalfur {
namespace {

template <typename T>
using Task = AnimalFurRenderStageTask<T>;

/// Cancels from its n-th question on.
class CountingAbortTester : public AbortTester {
public:
    explicit CountingAbortTester(int n) : limit(n) {}
    bool IsAborted() override { return ++asked >= limit; }
    int limit;
    std::atomic<int> asked{0};
};

QString Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

/// A source whose colours vary and whose alpha is opaque.
template <typename T>
void PaintSource(Image<T>& image)
{
    constexpr int kMax = SampleTraits<T>::kMax;
    const Rect& r = image.Bounds();
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            T* p = image.PixelAddress(x, y);
            p[0] = static_cast<T>((x * 5) % (kMax + 1));
            p[1] = static_cast<T>((y * 7) % (kMax + 1));
            p[2] = static_cast<T>(((x + y) * 3) % (kMax + 1));
            p[3] = static_cast<T>(kMax);
        }
    }
}

/// A selection over `area` that leaves its first `clear` columns out and
/// then rises to full over `ramp` columns.
template <typename T>
SingleChannelImage<T> RampMask(const Rect& area, int clear, int ramp)
{
    constexpr int kMax = SampleTraits<T>::kMax;
    SingleChannelImage<T> mask(area);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            *mask.SampleAddress(x, y) =
                static_cast<T>(x - area.left < clear ? 0 : std::min(kMax, (x - area.left - clear) * kMax / ramp));
    return mask;
}

/// Renders one whole-area task and returns a copy of its output.
template <typename T>
std::vector<T> RenderOnce(const ParameterMap& map, const Rect& area, SingleChannelImage<T>* mask = nullptr)
{
    furtest::ContextFixture<T> f(map, area);
    PaintSource(*f.source);
    f.context.scaledMask = mask;
    auto task = f.MakeTask();
    task->Run();
    const Image<T>& out = *f.output;
    std::vector<T> samples;
    for (int y = out.Bounds().top; y < out.Bounds().bottom; ++y)
        for (int x = out.Bounds().left; x < out.Bounds().right; ++x)
            for (int c = 0; c < 4; ++c)
                samples.push_back(out.PixelAddress(x, y)[c]);
    return samples;
}

template <typename T>
class AnimalFurTaskTest : public ::testing::Test {
};
using SampleTypes = ::testing::Types<unsigned char, unsigned short>;
TYPED_TEST_SUITE(AnimalFurTaskTest, SampleTypes);

TYPED_TEST(AnimalFurTaskTest, CancellationLeavesRunAtEveryStage)
{
    using T = TypeParam;
    for (int32_t pattern : {kFurPatternOriginal, kFurPatternCheetah, kFurPatternDalmatian, kFurPatternGiraffe,
                            kFurPatternLeopard, kFurPatternTiger, kFurPatternZebra}) {
        for (int n : {1, 2, 3, 8, 40, 200}) {
            SCOPED_TRACE(std::to_string(pattern) + " after " + std::to_string(n));
            ParameterMap map = furtest::DefaultFurParameters();
            map[kFurPatternType] = pattern;
            furtest::ContextFixture<T> f(map, Rect(0, 0, 90, 70));
            CountingAbortTester abort(n);
            f.context.abortTester = &abort;
            auto task = f.MakeTask();
            bool cancelled = false;
            try {
                task->Run();
            } catch (const RenderAbortException&) {
                cancelled = true;
            }
            // A render that asks fewer times than the limit finishes; one that
            // reached it must have stopped.
            EXPECT_EQ(cancelled, abort.asked.load() >= n);
            if (n <= 3) {
                EXPECT_TRUE(cancelled);
            }
        }
    }
}

TYPED_TEST(AnimalFurTaskTest, OriginalImageIgnoresSpeckleAndSpotColours)
{
    using T = TypeParam;
    ParameterMap map = furtest::DefaultFurParameters();
    map[kFurPatternType] = kFurPatternOriginal;
    map[kFurSpeckle] = 0;
    const std::vector<T> plain = RenderOnce<T>(map, Rect(0, 0, 80, 60));
    map[kFurSpeckle] = 100;
    map[kFurBaseColor] = QStringLiteral("RGB: 0 255 0 ");
    EXPECT_EQ(RenderOnce<T>(map, Rect(0, 0, 80, 60)), plain);
    // The hair changed the picture.
    furtest::ContextFixture<T> f(map, Rect(0, 0, 80, 60));
    PaintSource(*f.source);
    std::vector<T> source;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 4; ++c)
                source.push_back(f.source->PixelAddress(x, y)[c]);
    EXPECT_NE(plain, source);
}

TYPED_TEST(AnimalFurTaskTest, SeamlessTileDrawsNoEdgeStrands)
{
    using T = TypeParam;
    ParameterMap map = furtest::DefaultFurParameters();
    map[kFurSeamlessTile] = true;
    map[kFurEdgeCover] = 0;
    const std::vector<T> none = RenderOnce<T>(map, Rect(0, 0, 80, 60));
    map[kFurEdgeCover] = 100;
    EXPECT_EQ(RenderOnce<T>(map, Rect(0, 0, 80, 60)), none);
    // Without seamless tiling the edge strands show.
    map[kFurSeamlessTile] = false;
    const std::vector<T> covered = RenderOnce<T>(map, Rect(0, 0, 80, 60));
    map[kFurEdgeCover] = 0;
    EXPECT_NE(RenderOnce<T>(map, Rect(0, 0, 80, 60)), covered);
}

TYPED_TEST(AnimalFurTaskTest, HairStaysInsideTheSelectionWhenAskedTo)
{
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    const Rect area(0, 0, 90, 70);
    SingleChannelImage<T> mask(area);
    mask.Fill(0);
    mask.FillRect(static_cast<T>(kMax), Rect(30, 20, 60, 50));
    ParameterMap map = furtest::DefaultFurParameters();
    map[kFurPatternType] = kFurPatternOriginal;
    map[kFurDrawsOutside] = false;
    map[kFurHairLength] = Size(kScalingModeFixed, 12.0);

    furtest::ContextFixture<T> f(map, area);
    PaintSource(*f.source);
    f.context.scaledMask = &mask;
    auto task = f.MakeTask();
    task->Run();
    int changedInside = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            const bool selected = *mask.SampleAddress(x, y) != 0;
            for (int c = 0; c < 4; ++c) {
                const T out = f.output->PixelAddress(x, y)[c];
                const T in = f.source->PixelAddress(x, y)[c];
                if (!selected) {
                    ASSERT_EQ(out, in) << x << "," << y;
                } else if (out != in) {
                    ++changedInside;
                }
            }
        }
    }
    EXPECT_GT(changedInside, 100);

    // Drawn outside: hair reaches beyond the selection.
    map[kFurDrawsOutside] = true;
    furtest::ContextFixture<T> g(map, area);
    PaintSource(*g.source);
    g.context.scaledMask = &mask;
    auto outside = g.MakeTask();
    outside->Run();
    int changedOutside = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            if (*mask.SampleAddress(x, y) == 0 && g.output->PixelAddress(x, y)[0] != g.source->PixelAddress(x, y)[0])
                ++changedOutside;
    EXPECT_GT(changedOutside, 0);
}

TYPED_TEST(AnimalFurTaskTest, KeptHairDrawnInNewColoursIsAFreshRender)
{
    // A preview's passes over the pipeline's caches, in cells: the first pass
    // of a setting of the strands marks it (records it, for a setting chosen
    // at once), the second records each cell's hair, later passes of the same strands draw the record in their own
    // colours (speckle, colours, coat pattern, the source's own colours where
    // its alpha differs from the pattern's). A pass the user waits for keeps
    // the record as drawn; an unseen one leaves out its hidden composites,
    // recording or drawing from a record. Every pass gives what a render
    // without the caches gives, to the bit. The caches say when a pass of the
    // same setting again would keep more: after a first pass, or while a
    // record holds hidden composites (a tiled pass keeps no hair, and leaves
    // the marks of the pass before it unanswered).
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    const Rect area(0, 0, 96, 72);
    SingleChannelImage<T> mask = RampMask<T>(area, 8, 20);
    const auto paint = [&](Image<T>& source) {
        PaintSource(source);
        // A half-transparent band: there the source's alpha is not the pattern's.
        for (int y = 40; y < 56; ++y)
            for (int x = 0; x < 96; ++x)
                source.PixelAddress(x, y)[3] = static_cast<T>(kMax / 2);
    };
    using Values = std::vector<std::pair<int32_t, QVariant>>;
    const QString shortHair = Size(kScalingModeFixed, 9.0);
    enum Pass { Seen, Unseen, Settled };
    const struct Step {
        const char* name;
        Values values;
        Pass pass;
        bool keepsMoreOnRepeat;
    } steps[] = {
        {"the default, first", {}, Seen, true},
        {"the default, second", {}, Seen, true},
        {"speckle", {{kFurSpeckle, 90}}, Seen, true},
        {"base colour, unseen", {{kFurSpeckle, 90}, {kFurBaseColor, QStringLiteral("RGB: 40 200 90 ")}}, Unseen, false},
        // Strands of the source's colours take its alpha where it differs
        // from the pattern's: they are drawn and recorded afresh.
        {"the source's colours", {{kFurSpeckle, 90}, {kFurPatternType, kFurPatternOriginal}}, Seen, true},
        {"the source's colours, speckle", {{kFurSpeckle, 10}, {kFurPatternType, kFurPatternOriginal}}, Seen, true},
        {"short hair, first", {{kFurHairLength, shortHair}}, Seen, true},
        {"short hair, tiled", {{kFurHairLength, shortHair}, {kFurSeamlessTile, true}}, Seen, false},
        // The tiled pass laid out its own roots: the strands are new again.
        {"short hair, after the tiled pass", {{kFurHairLength, shortHair}}, Seen, true},
        {"short hair, second, unseen", {{kFurHairLength, shortHair}}, Unseen, false},
        {"short hair, spots", {{kFurHairLength, shortHair}, {kFurSpotSize, 20}, {kFurSpeckle, 60}}, Seen, false},
        {"short hair, cut to the selection",
         {{kFurHairLength, shortHair}, {kFurSpotSize, 20}, {kFurDrawsOutside, false}},
         Seen,
         false},
        {"short hair, stiffer", {{kFurHairLength, shortHair}, {kFurSpotSize, 20}, {kFurStiffness, 95}}, Seen, true},
        // A setting chosen at once records its hair at its first pass; the
        // pass after it draws from the record.
        {"another seed, settled", {{kFurRandomSeed, 7}}, Settled, true},
        {"another seed, speckle", {{kFurRandomSeed, 7}, {kFurSpeckle, 70}}, Seen, true},
    };
    // The bytes the hair records hold, and whether any leaves hidden
    // composites out.
    const auto recordBytes = [](const FurCaches<T>& caches) {
        size_t bytes = 0;
        caches.hair.Any([&bytes](const FurHairEntry<T>& entry) {
            bytes += entry.recorded ? entry.Bytes() : 0;
            return false;
        });
        return bytes;
    };
    const auto anyCompact = [](const FurCaches<T>& caches) {
        return caches.hair.Any([](const FurHairEntry<T>& entry) { return entry.compact; });
    };
    FurCaches<T> caches;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const ParameterMap map = effecttest::WithValues(furtest::DefaultFurParameters(), step.values);
        const size_t bytesBefore = recordBytes(caches);
        const bool compactBefore = anyCompact(caches);
        const auto render = [&](FurCaches<T>* kept) {
            furtest::ContextFixture<T> f(map, area);
            paint(*f.source);
            f.context.scaledMask = &mask;
            f.context.unseen = step.pass == Unseen;
            f.context.settled = step.pass == Settled;
            f.MakeTask();
            for (const Rect& cell : area.SplitIntoCells(4)) {
                boost::shared_ptr<Image<T>> view(new Image<T>(*f.output, cell));
                Task<T>(nullptr, &f.context, view, nullptr, nullptr, kept).Run();
            }
            std::vector<T> samples;
            for (int y = 0; y < 72; ++y)
                for (int x = 0; x < 96; ++x)
                    samples.insert(samples.end(), f.output->PixelAddress(x, y), f.output->PixelAddress(x, y) + 4);
            return samples;
        };
        const std::vector<T> fresh = render(nullptr);
        EXPECT_EQ(render(&caches), fresh);
        EXPECT_EQ(caches.KeepsMoreOnRepeat(), step.keepsMoreOnRepeat);
        if (step.pass == Settled) {
            // The cache holds this setting's cells alone: recorded as drawn.
            EXPECT_TRUE(caches.hair.Any([](const FurHairEntry<T>& e) { return e.recorded && !e.compact; }))
                << "recorded at its first pass";
        }
        if (step.pass == Unseen) {
            EXPECT_FALSE(caches.hair.Any([](const FurHairEntry<T>& e) { return e.recorded && !e.compact; }));
            if (bytesBefore > 0 && !compactBefore) {
                EXPECT_LT(recordBytes(caches), bytesBefore) << "the hidden composites left out";
            }
        }
    }
}

TYPED_TEST(AnimalFurTaskTest, APreviewPaintsItsPatternOnceWhateverTheHair)
{
    // Over the pipeline's caches the coat pattern is painted once over the
    // whole source, in tiles, and kept: passes that change the hair alone
    // take it as it is, also the hair length, which moves the strands' reach
    // (a cell's own pattern follows it); a pattern setting or another
    // selection paints a new one. Every pass gives what a render without the caches gives, to the bit.
    using T = TypeParam;
    const Rect area(0, 0, 320, 90);
    SingleChannelImage<T> mask = RampMask<T>(area, 30, 40);
    using Values = std::vector<std::pair<int32_t, QVariant>>;
    const struct Step {
        const char* name;
        Values values;
        bool newPattern;
        bool masked = false;
    } steps[] = {
        {"the default", {}, true},
        {"short hair", {{kFurHairLength, Size(kScalingModeFixed, 6.0)}}, false},
        {"long hair", {{kFurHairLength, Size(kScalingModeFixed, 40.0)}}, false},
        {"long hair, stiffer", {{kFurHairLength, Size(kScalingModeFixed, 40.0)}, {kFurStiffness, 90}}, false},
        {"smaller spots", {{kFurSpotSize, 20}}, true},
        {"smaller spots, short hair", {{kFurSpotSize, 20}, {kFurHairLength, Size(kScalingModeFixed, 6.0)}}, false},
        {"smaller spots, a selection", {{kFurSpotSize, 20}}, true, true},
        {"smaller spots, a selection, long hair",
         {{kFurSpotSize, 20}, {kFurHairLength, Size(kScalingModeFixed, 40.0)}},
         false,
         true},
        {"zebra", {{kFurPatternType, kFurPatternZebra}}, true},
    };
    FurCaches<T> caches;
    boost::shared_ptr<const Image<T>> last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const ParameterMap map = effecttest::WithValues(furtest::DefaultFurParameters(), step.values);
        boost::shared_ptr<const Image<T>> kept;
        const auto render = [&](FurCaches<T>* cache) {
            furtest::ContextFixture<T> f(map, area);
            PaintSource(*f.source);
            if (step.masked)
                f.context.scaledMask = &mask;
            f.MakeTask();
            for (const Rect& cell : area.SplitIntoCells(8)) {
                boost::shared_ptr<Image<T>> view(new Image<T>(*f.output, cell));
                Task<T>(nullptr, &f.context, view, nullptr, nullptr, cache).Run();
            }
            if (cache) {
                const auto entry = cache->patterns.Find(
                    Task<T>::PatternKey(f.context, Settings::Read(f.parameters), f.source->format, area));
                kept = entry ? entry->pattern : nullptr;
            }
            return std::vector<T>(f.output->PixelAddress(0, 0), f.output->PixelAddress(0, 0) + area.Area() * 4);
        };
        EXPECT_EQ(render(&caches), render(nullptr));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->Bounds(), area);
        EXPECT_EQ(kept != last, step.newPattern);
        last = kept;
    }
}

/// Gives no helper: every parallel loop runs on its caller alone.
class NoHelpers : public HelperPool {
public:
    bool Start(std::function<void()>) override { return false; }
    int ThreadCount() const override { return 0; }
};

/// Helpers on threads of its own, one per job.
class ThreadHelpers : public HelperPool {
public:
    ~ThreadHelpers() override
    {
        for (std::thread& t : threads)
            t.join();
    }
    bool Start(std::function<void()> job) override
    {
        threads.emplace_back(std::move(job));
        return true;
    }
    int ThreadCount() const override { return 4; }
    std::vector<std::thread> threads;
};

TYPED_TEST(AnimalFurTaskTest, HairDrawnByBlocksOnSeveralThreadsIsTheHairOfOne)
{
    // A cell's hair layer is drawn in blocks of about 512 KiB, here two (8
    // bit) or three (16 bit) side by side; helpers draw some of them, and
    // record them: the blocks' records in turn are the cell's, and drawn
    // again in other colours they give what a fresh render gives, as drawn
    // and without the hidden composites (found over the whole layer).
    using T = TypeParam;
    const Rect area(0, 0, 600, 90);
    const ParameterMap map =
        effecttest::WithValues(furtest::DefaultFurParameters(), {{kFurHairLength, Size(kScalingModeFixed, 6.0)}});
    const ParameterMap speckled = effecttest::WithValues(map, {{kFurSpeckle, 90}});
    const auto samples = [&](const Image<T>& image) {
        return std::vector<T>(image.PixelAddress(0, 0), image.PixelAddress(0, 0) + area.Area() * 4);
    };
    const auto render = [&](const ParameterMap& m, FurCaches<T>* caches, bool unseen = false) {
        furtest::ContextFixture<T> f(m, area);
        PaintSource(*f.source);
        f.context.unseen = unseen;
        f.MakeTask();
        boost::shared_ptr<Image<T>> view(new Image<T>(*f.output, area));
        Task<T>(nullptr, &f.context, view, nullptr, nullptr, caches).Run();
        return samples(*f.output);
    };
    std::vector<T> alone, speckledAlone;
    {
        NoHelpers none;
        const HelperPoolScope scope(&none);
        alone = render(map, nullptr);
        speckledAlone = render(speckled, nullptr);
    }
    furtest::ContextFixture<T> f(map, area);
    PaintSource(*f.source);
    EXPECT_NE(alone, samples(*f.source));
    EXPECT_NE(alone, speckledAlone);

    ThreadHelpers helpers;
    const HelperPoolScope scope(&helpers);
    FurCaches<T> caches;
    EXPECT_EQ(render(map, nullptr), alone);
    EXPECT_EQ(render(map, &caches), alone); // seen
    EXPECT_EQ(render(map, &caches), alone); // recorded
    EXPECT_TRUE(caches.hair.Any([](const FurHairEntry<T>& entry) { return entry.recorded; }));
    EXPECT_FALSE(caches.hair.Any([](const FurHairEntry<T>& entry) { return entry.tooLarge; }));
    EXPECT_EQ(render(speckled, &caches), speckledAlone); // drawn again
    EXPECT_EQ(render(map, &caches, true), alone);        // unseen: compacted
    EXPECT_TRUE(caches.hair.Any([](const FurHairEntry<T>& entry) { return entry.compact; }));
    EXPECT_EQ(render(speckled, &caches), speckledAlone);
}

TYPED_TEST(AnimalFurTaskTest, AnUnseenPassStoppedAnywhereKeepsTheRecordItFoundOrMade)
{
    // The window's idle pass gives way at once to a change, also while it
    // leaves out a record's hidden composites: a record it found stays, and
    // one it made is kept as drawn before that step begins. Whatever it
    // left, the next pass draws what a fresh render draws.
    using T = TypeParam;
    const Rect area(0, 0, 96, 72);
    const ParameterMap map = furtest::DefaultFurParameters();
    const ParameterMap speckled = effecttest::WithValues(map, {{kFurSpeckle, 90}});
    const auto render = [&](const ParameterMap& m, FurCaches<T>* caches, bool unseen, AbortTester* abort) {
        furtest::ContextFixture<T> f(m, area);
        PaintSource(*f.source);
        f.context.unseen = unseen;
        f.context.abortTester = abort;
        f.MakeTask();
        boost::shared_ptr<Image<T>> view(new Image<T>(*f.output, area));
        Task<T>(nullptr, &f.context, view, nullptr, nullptr, caches).Run();
        return std::vector<T>(f.output->PixelAddress(0, 0), f.output->PixelAddress(0, 0) + area.Area() * 4);
    };
    const auto holds = [](const FurCaches<T>& caches, bool compact) {
        return caches.hair.Any([compact](const FurHairEntry<T>& e) { return e.recorded && e.compact == compact; });
    };
    const std::vector<T> speckledFresh = render(speckled, nullptr, false, nullptr);
    for (const int seenBefore : {1, 2}) {
        SCOPED_TRACE(seenBefore == 1 ? "the idle pass records" : "the idle pass finds a record as drawn");
        const auto prepare = [&](FurCaches<T>& caches) {
            for (int i = 0; i < seenBefore; ++i)
                render(map, &caches, false, nullptr);
        };
        int questions = 0;
        {
            FurCaches<T> caches;
            prepare(caches);
            EXPECT_EQ(holds(caches, false), seenBefore == 2);
            CountingAbortTester count(std::numeric_limits<int>::max());
            render(map, &caches, true, &count);
            questions = count.asked.load();
            EXPECT_TRUE(holds(caches, true));
            EXPECT_FALSE(holds(caches, false));
        }
        ASSERT_GT(questions, 2);
        for (int n = 1; n <= questions; n += n + 8 < questions ? 11 : 1) {
            SCOPED_TRACE("stopped at question " + std::to_string(n) + " of " + std::to_string(questions));
            FurCaches<T> caches;
            prepare(caches);
            CountingAbortTester stop(n);
            EXPECT_THROW(render(map, &caches, true, &stop), RenderAbortException);
            if (seenBefore == 2 || n == questions) {
                EXPECT_TRUE(holds(caches, false) || holds(caches, true));
            }
            EXPECT_EQ(render(speckled, &caches, false, nullptr), speckledFresh);
        }
    }
}

TYPED_TEST(AnimalFurTaskTest, ZeroHairLengthLeavesOnlyThePattern)
{
    using T = TypeParam;
    // An empty reference rectangle makes every adaptive size 0 pixels.
    for (int32_t pattern : {kFurPatternOriginal, kFurPatternTiger}) {
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternType] = pattern;
        furtest::ContextFixture<T> f(map, Rect(0, 0, 50, 40));
        PaintSource(*f.source);
        f.context.referenceRect = Rect();
        auto task = f.MakeTask();
        task->Run();
        if (pattern == kFurPatternOriginal) {
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 50; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(f.output->PixelAddress(x, y)[c], f.source->PixelAddress(x, y)[c]);
        }
    }
}

TYPED_TEST(AnimalFurTaskTest, ShuffleSwapsWithTheWholeRange)
{
    using T = TypeParam;
    std::vector<int32_t> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Task<T>::ShuffleStrandSeeds(values.data(), values.data() + values.size(), 11);
    // The same swaps by hand.
    std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    RandomGenerator random(11);
    for (int i = 0; i < 10; ++i)
        std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(random.NextInt(10))]);
    EXPECT_EQ(values, expected);
    std::vector<int32_t> one = {5};
    Task<T>::ShuffleStrandSeeds(one.data(), one.data() + 1, 3);
    EXPECT_EQ(one, std::vector<int32_t>{5});
}

TEST(AnimalFurSelectionCacheTest, ALayoutServesOnlyTheSameKeyAndMaskWithinItsBounds)
{
    // The layout kept serves a render whose key and mask samples are the
    // same; it keeps its own copy of the mask (a render's mask may view a
    // buffer that is gone by the next render), and keeps nothing beyond its
    // bounds.
    using Cache = FurSelectionCache<unsigned char>;
    const Rect area(0, 0, 64, 48);
    const FurSelectionKey key{area, area, 2.0, 12.5, 0.3, 4, false};
    const auto maskOf = [](const Rect& r, int32_t holeX) {
        SingleChannelImage<unsigned char> mask(r);
        mask.Fill(255);
        if (holeX >= 0)
            *mask.SampleAddress(holeX, r.top) = 17;
        return mask;
    };
    const auto layoutWith = [](size_t roots) {
        auto layout = std::make_shared<FurLayout>();
        layout->roots.Allocate(roots);
        return std::shared_ptr<const FurLayout>(std::move(layout));
    };
    Cache cache;
    {
        SingleChannelImage<unsigned char> made = maskOf(area, -1);
        cache.Keep(key, made, layoutWith(100));
        made.Fill(0); // the render's mask changes; the copy kept does not
    }
    EXPECT_TRUE(cache.Find(key, maskOf(area, -1)));
    EXPECT_FALSE(cache.Find(key, maskOf(area, 5))) << "one sample differs";
    EXPECT_FALSE(cache.Find(key, maskOf(Rect(0, 0, 64, 47), -1))) << "another rectangle";
    FurSelectionKey seed = key;
    seed.seed = 5;
    EXPECT_FALSE(cache.Find(seed, maskOf(area, -1))) << "another seed";
    FurSelectionKey length = key;
    length.hairLength = 12.25;
    EXPECT_FALSE(cache.Find(length, maskOf(area, -1))) << "another hair length";

    // Beyond the bounds nothing is kept, and the layout kept stays.
    const Rect large(0, 0, 2049, 2048);
    ASSERT_GT(large.Area(), Cache::kMostPixels);
    cache.Keep(key, maskOf(large, -1), layoutWith(10));
    EXPECT_FALSE(cache.Find(key, maskOf(large, -1)));
    const size_t tooMany = static_cast<size_t>(Cache::kMostBytes / 16);
    cache.Keep(seed, maskOf(area, -1), layoutWith(tooMany));
    EXPECT_FALSE(cache.Find(seed, maskOf(area, -1)));
    EXPECT_TRUE(cache.Find(key, maskOf(area, -1)));
}

} // namespace
} // namespace didora::animalfur
