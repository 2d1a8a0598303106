// The coat patterns: tiles of a pattern equal the whole, the dispatch and its
// softening, and the patterns' documented limits.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace didora::animalfur {
namespace {

template <typename T>
using Task = AnimalFurRenderStageTask<T>;
// All coat patterns share this signature, so a test can loop over them. The two doubles at the end
// are the start and end of the progress range the call may report.
template <typename T>
using PatternFunction = void (Task<T>::*)(const RenderContext<T>&, const Settings&, const Image<T>&, Image<T>&, double,
                                          double);

// Pairs a pattern code with a readable name that SCOPED_TRACE prints when a check inside a loop
// fails.
struct PatternCase {
    const char* name;
    int32_t code;
};

// Holds just the types that paint a coat. The original image type has no painting function and is
// tested through RenderPattern instead.
const PatternCase kPatterns[] = {{"cheetah", kFurPatternCheetah},     {"leopard", kFurPatternLeopard},
                                 {"giraffe", kFurPatternGiraffe},     {"tiger", kFurPatternTiger},
                                 {"dalmatian", kFurPatternDalmatian}, {"zebra", kFurPatternZebra}};

// Zebra is the default branch, so a code without its own case also returns the zebra function. A
// pattern added to kPatterns needs a case here, or its tests would quietly run zebra.
template <typename T>
PatternFunction<T> FunctionFor(int32_t code)
{
    switch (code) {
    case kFurPatternCheetah:
        return &Task<T>::RenderCheetahPattern;
    case kFurPatternLeopard:
        return &Task<T>::RenderLeopardPattern;
    case kFurPatternGiraffe:
        return &Task<T>::RenderGiraffePattern;
    case kFurPatternTiger:
        return &Task<T>::RenderTigerPattern;
    case kFurPatternDalmatian:
        return &Task<T>::RenderDalmatianPattern;
    default:
        return &Task<T>::RenderZebraPattern;
    }
}

// Gives a spacing in the text form the parameter map stores, so the tests pass through the same
// parsing as real settings.
QString Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

/// A pattern image over `rect` whose alpha varies from pixel to pixel (zero
/// included), as a selection would, and whose colours start at 0.
template <typename T>
boost::shared_ptr<Image<T>> PatternImage(const Rect& rect)
{
    constexpr int kMax = SampleTraits<T>::kMax;
    boost::shared_ptr<Image<T>> image(new Image<T>(PixelFormat(ColorModelRGB, 3, true), rect));
    image->Fill(0);
    // Alpha takes five levels from 0 to kMax; at 8 bits, pixel (1, 0) gives 37 % 5 = 2 and 2 x 255
    // / 4 = 127. It depends on absolute coordinates, so a tile and the whole image start with the
    // same alpha at the same pixel, and any difference found later comes from the painting.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            image->PixelAddress(x, y)[3] = static_cast<T>(((x * 37 + y * 91) % 5) * kMax / 4);
    return image;
}

// Counts differing samples, not pixels: a pixel that differs in all four channels adds 4. Both
// images are addressed in the same absolute coordinates, so the area must lie inside the bounds of
// each.
template <typename T>
int64_t CountDifferences(const Image<T>& whole, const Image<T>& part, const Rect& over)
{
    int64_t differences = 0;
    for (int y = over.top; y < over.bottom; ++y)
        for (int x = over.left; x < over.right; ++x)
            for (int c = 0; c < 4; ++c)
                if (whole.PixelAddress(x, y)[c] != part.PixelAddress(x, y)[c])
                    ++differences;
    return differences;
}

template <typename T>
class AnimalFurPatternTest : public ::testing::Test {
};
using SampleTypes = ::testing::Types<unsigned char, unsigned short>;
// Each test below runs once for 8-bit and once for 16-bit samples, which is why expected values
// are written in terms of kMax rather than 255.
TYPED_TEST_SUITE(AnimalFurPatternTest, SampleTypes);

// Cells are rendered separately, so a pattern may depend only on the settings and the absolute
// position, not on the rectangle being painted. A random sequence started per tile, or a spot
// dropped because its centre lies in the neighbouring tile, would show up as a difference here.
TYPED_TEST(AnimalFurPatternTest, TwoTilesOfEveryPatternEqualTheWhole)
{
    using T = TypeParam;
    struct Setting {
        const char* name;
        bool seamless;
        double scale;
    };
    const Setting settings[] = {{"plain", false, 1.0}, {"seamless", true, 1.0}, {"half size", false, 2.0}};
    for (const Setting& setting : settings) {
        for (const PatternCase& c : kPatterns) {
            SCOPED_TRACE(std::string(c.name) + ", " + setting.name);
            ParameterMap map = furtest::DefaultFurParameters();
            map[kFurSeamlessTile] = setting.seamless;
            map[kFurRandomSeed] = 17;
            map[kFurPatternSpacing] = Size(kScalingModeFixed, 40.0);
            furtest::ContextFixture<T> f(map, Rect(0, 0, 240, 180), setting.scale);
            const std::unique_ptr<Task<T>> task = f.MakeTask();
            const Rect bounds = f.context.scaledSelectionRect;
            const PatternFunction<T> render = FunctionFor<T>(c.code);

            const auto whole = PatternImage<T>(bounds);
            ((*task).*render)(f.context, Settings::Read(f.parameters), *f.source, *whole, 0.0, 1.0);
            // Three sevenths puts the seam away from multiples of the 40 pixel spacing: a width of
            // 240 splits at 720 / 7 = 102. A seam on a spacing line could hide faults in shapes
            // that cross it.
            const int split = bounds.left + bounds.Width() * 3 / 7;
            const Rect left(bounds.left, bounds.top, split, bounds.bottom);
            const Rect right(split, bounds.top, bounds.right, bounds.bottom);
            // Each tile starts from its own new image but uses the same task, so this also shows
            // that an earlier render leaves nothing in the task that changes a later one.
            for (const Rect& tile : {left, right}) {
                const auto part = PatternImage<T>(tile);
                ((*task).*render)(f.context, Settings::Read(f.parameters), *f.source, *part, 0.0, 1.0);
                EXPECT_EQ(CountDifferences(*whole, *part, tile), 0);
            }
            // The pattern painted something besides its base.
            const T* first = whole->PixelAddress(bounds.left, bounds.top);
            // Two blank images would also be equal, so the comparison above means something only
            // if at least one pixel with nonzero alpha differs in its first channel from the
            // corner pixel.
            bool varies = false;
            for (int y = bounds.top; y < bounds.bottom && !varies; ++y)
                for (int x = bounds.left; x < bounds.right && !varies; ++x)
                    varies = whole->PixelAddress(x, y)[0] != first[0] && whole->PixelAddress(x, y)[3] != 0;
            EXPECT_TRUE(varies);
        }
    }
}

TYPED_TEST(AnimalFurPatternTest, ASpacingBelowTheSliderIsPaintedAsStored)
{
    // The slider starts at 10 px; a stored 6 px paints a finer pattern than
    // 10 px (it used to be read as 10).
    using T = TypeParam;
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        // The images are kept outside the inner loop because the fixture and task that made them
        // are destroyed before the comparison.
        std::vector<boost::shared_ptr<Image<T>>> patterns;
        for (const double spacing : {10.0, 6.0}) {
            ParameterMap map = furtest::DefaultFurParameters();
            map[kFurRandomSeed] = 17;
            map[kFurPatternSpacing] = Size(kScalingModeFixed, spacing);
            furtest::ContextFixture<T> f(map, Rect(0, 0, 120, 90));
            const std::unique_ptr<Task<T>> task = f.MakeTask();
            patterns.push_back(PatternImage<T>(f.context.scaledSelectionRect));
            ((*task).*FunctionFor<T>(c.code))(f.context, Settings::Read(f.parameters), *f.source, *patterns.back(), 0.0,
                                              1.0);
        }
        // Both images have the same seed and starting alpha, so the spacing is all that can
        // separate them. They hold 120 x 90 x 4 = 43200 samples, and more than 100 must differ;
        // reading 6 as 10 would give none.
        EXPECT_GT(CountDifferences(*patterns[0], *patterns[1], patterns[0]->Bounds()), 100);
    }
}

TYPED_TEST(AnimalFurPatternTest, SoftenedPatternOfATileEqualsTheWholeAwayFromItsEdge)
{
    // What the task relies on: a pattern image that reaches the blur margin
    // beyond the pixels a task uses gives those pixels the whole render's values.
    using T = TypeParam;
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternType] = c.code;
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 40.0);
        const Rect area(0, 0, 260, 200);
        furtest::ContextFixture<T> f(map, area);
        const std::unique_ptr<Task<T>> task = f.MakeTask();
        const auto mask = boost::shared_ptr<SingleChannelImage<T>>(new SingleChannelImage<T>(area));
        // Blocks of 9 by 7 pixels step through 0, half and full coverage; at (9, 7) the index is 1
        // + 1 = 2, which is full. Selection edges thus fall throughout the area, so the softening
        // changes values wherever the two renders are compared.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 260; ++x)
                *mask->SampleAddress(x, y) = static_cast<T>(((x / 9 + y / 7) % 3) * SampleTraits<T>::kMax / 2);

        const auto whole = PatternImage<T>(area);
        task->RenderPattern(f.context, Settings::Read(f.parameters), *f.source, *mask, *whole, 0.0, 1.0);
        const Rect used(90, 60, 150, 130);
        // The blur near an image's border lacks neighbours that the whole image has. Rendering the
        // margin as well and then comparing only the inner rectangle leaves those pixels out; if
        // the blur reached further than the margin, the values inside would start to differ.
        const auto part = PatternImage<T>(used.Inflated(kAnimalFurPatternBlurMargin));
        task->RenderPattern(f.context, Settings::Read(f.parameters), *f.source, *mask, *part, 0.0, 1.0);
        EXPECT_EQ(CountDifferences(*whole, *part, used), 0);
    }
}

// A missing type, an unknown code and the original image type take the same path: the colour
// channels become 0 and alpha becomes the blurred selection mask.
TYPED_TEST(AnimalFurPatternTest, UnknownPatternTypeGivesTheSoftenedSelectionOnly)
{
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    for (const QVariant& type : {QVariant(), QVariant(12345), QVariant(kFurPatternOriginal)}) {
        ParameterMap map = furtest::DefaultFurParameters();
        if (type.isValid())
            map[kFurPatternType] = type;
        else
            map.remove(kFurPatternType);
        const Rect area(0, 0, 40, 30);
        furtest::ContextFixture<T> f(map, area);
        const std::unique_ptr<Task<T>> task = f.MakeTask();
        SingleChannelImage<T> mask(area);
        mask.Fill(0);
        mask.FillRect(static_cast<T>(kMax), Rect(10, 0, 40, 30));
        const auto pattern = PatternImage<T>(area);
        // A nonzero start value makes leftovers visible: if RenderPattern did not clear the
        // colours itself, the checks below would find 7 instead of 0.
        pattern->Fill(7);
        task->RenderPattern(f.context, Settings::Read(f.parameters), *f.source, mask, *pattern, 0.0, 1.0);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const T* p = pattern->PixelAddress(x, y);
                ASSERT_EQ(p[0], 0);
                ASSERT_EQ(p[1], 0);
                ASSERT_EQ(p[2], 0);
            }
        }
        EXPECT_EQ(pattern->PixelAddress(30, 15)[3], kMax);       // inside, far from the edge
        // The division is in integers, so at 8 bits the limit is 255 / 1000 = 0 and the alpha must
        // be exactly 0. Only the 16-bit run leaves room for a small remainder.
        EXPECT_LE(pattern->PixelAddress(0, 15)[3], kMax / 1000); // ten pixels out: the blur's faint tail
        // The mask changes from 0 to full between x = 9 and x = 10. After softening, the last
        // pixel outside has some alpha and the first one inside has lost some, which shows that
        // the blur works in both directions.
        EXPECT_GT(pattern->PixelAddress(9, 15)[3], 0);           // softened edge
        EXPECT_LT(pattern->PixelAddress(10, 15)[3], kMax);
    }
}

TYPED_TEST(AnimalFurPatternTest, PatternsKeepToTheirProgressRanges)
{
    using T = TypeParam;
    // Keeps the smallest and largest value reported. The limits start the wrong way round, at 1e9
    // and -1e9, so the first report replaces both.
    struct Recorder : ProgressUpdateSink {
        void SetProgress(double v) override
        {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        double low = 1e9;
        double high = -1e9;
    };
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternType] = c.code;
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 30.0);
        furtest::ContextFixture<T> f(map, Rect(0, 0, 120, 90));
        const std::unique_ptr<Task<T>> task = f.MakeTask();
        auto recorder = boost::shared_ptr<Recorder>(new Recorder);
        task->SetProgressSink(recorder);
        SingleChannelImage<T> mask(f.context.scaledSelectionRect);
        mask.Fill(static_cast<T>(SampleTraits<T>::kMax));
        const auto pattern = PatternImage<T>(f.context.scaledSelectionRect);
        // The range handed down is a part of a larger job's progress, so a report outside it would
        // make the overall progress jump. The patterns must scale their own 0 to 1 into the range
        // they are given.
        task->RenderPattern(f.context, Settings::Read(f.parameters), *f.source, mask, *pattern, 0.03, 0.2);
        EXPECT_GE(recorder->low, 0.03);
        // Scaling a fraction into the range can miss the end by a rounding error, hence the tiny
        // allowance.
        EXPECT_LE(recorder->high, 0.2 + 1e-12);

        // A new recorder is needed because low and high only ever widen; reusing the first would
        // mix in its values up to 0.2 and fail the tighter limit of 0.183, which is 0.03 plus nine
        // tenths of 0.17.
        auto inner = boost::shared_ptr<Recorder>(new Recorder);
        task->SetProgressSink(inner);
        ((*task).*FunctionFor<T>(c.code))(f.context, Settings::Read(f.parameters), *f.source, *pattern, 0.03, 0.183);
        EXPECT_GE(inner->low, 0.03);
        EXPECT_LE(inner->high, 0.183 + 1e-12);
    }
}

TYPED_TEST(AnimalFurPatternTest, DocumentedLimits)
{
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    // Looks at the first channel alone, and at pixels with zero alpha too, so the base colour must
    // be filled in regardless of the selection.
    auto allBase = [](const Image<T>& image, T base0) {
        for (int y = image.Bounds().top; y < image.Bounds().bottom; ++y)
            for (int x = image.Bounds().left; x < image.Bounds().right; ++x)
                if (image.PixelAddress(x, y)[0] != base0)
                    return false;
        return true;
    };
    // The first channel of the base colour is 252 in 8 bits. The wider type scales it by kMax /
    // 255, and the added 128, about half the divisor, rounds to the nearest value; at 8 bits the
    // division is exact and needs no rounding.
    const T base0 = static_cast<T>((252 * kMax + (kMax == 255 ? 0 : 128)) / 255);

    {
        SCOPED_TRACE("unreadable spot colour repeats the base colour");
        for (const PatternCase& c : kPatterns) {
            if (c.code == kFurPatternDalmatian)
                continue; // no base fill: its blend needs two colours
            ParameterMap map = furtest::DefaultFurParameters();
            // Text that is not a colour makes the spots take the base colour, so the pattern is
            // still drawn but the image looks uniform.
            map[kFurSpotColor] = QStringLiteral("purple");
            furtest::ContextFixture<T> f(map, Rect(0, 0, 160, 120));
            const std::unique_ptr<Task<T>> task = f.MakeTask();
            const auto pattern = PatternImage<T>(f.context.scaledSelectionRect);
            ((*task).*FunctionFor<T>(c.code))(f.context, Settings::Read(f.parameters), *f.source, *pattern, 0.0, 1.0);
            EXPECT_TRUE(allBase(*pattern, base0)) << c.name;
        }
    }
    {
        SCOPED_TRACE("a spacing below a pixel paints the base only");
        for (const PatternCase& c : kPatterns) {
            if (c.code == kFurPatternDalmatian)
                continue;
            ParameterMap map = furtest::DefaultFurParameters();
            // The 40 by 30 area is chosen for its diagonal of 50, which brings an allowed
            // percentage to less than one pixel. The patterns must then stop after the base fill,
            // as a spacing near 0 would otherwise ask for a huge number of points.
            map[kFurPatternSpacing] = Size(kScalingModeAdaptive, 5.0); // 5 % of 0.3 x 50 = 0.75
            furtest::ContextFixture<T> f(map, Rect(0, 0, 40, 30));
            const std::unique_ptr<Task<T>> task = f.MakeTask();
            const auto pattern = PatternImage<T>(f.context.scaledSelectionRect);
            ((*task).*FunctionFor<T>(c.code))(f.context, Settings::Read(f.parameters), *f.source, *pattern, 0.0, 1.0);
            EXPECT_TRUE(allBase(*pattern, base0)) << c.name;
        }
    }
    {
        SCOPED_TRACE("an empty area has no points");
        for (const PatternCase& c : kPatterns) {
            if (c.code == kFurPatternDalmatian)
                continue;
            ParameterMap map = furtest::DefaultFurParameters();
            furtest::ContextFixture<T> f(map, Rect(0, 0, 60, 40));
            // Only the unscaled selection is emptied, and before the task is made. The scaled
            // rectangle keeps its size, so there are still pixels to fill with the base while no
            // pattern points can be placed.
            f.context.selectionRect = Rect(5, 5, 5, 5);
            const std::unique_ptr<Task<T>> task = f.MakeTask();
            const auto pattern = PatternImage<T>(f.context.scaledSelectionRect);
            ((*task).*FunctionFor<T>(c.code))(f.context, Settings::Read(f.parameters), *f.source, *pattern, 0.0, 1.0);
            EXPECT_TRUE(allBase(*pattern, base0)) << c.name;
        }
    }
}

TYPED_TEST(AnimalFurPatternTest, DalmatianThresholdAndRamp)
{
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    // "Spot Size" 100: threshold 0.05 whatever the variation, so a good share
    // of the pixels is spotted; "Spot Size" 0 at variation 50: 0.6, fewer.
    auto spotted = [&](int size) {
        // Black base and white spots make the first channel a measure of coverage: 0 is base, kMax
        // is full spot, and the ramp between them gives values that are not counted.
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurSpotSize] = size;
        map[kFurPatternVariation] = 50;
        map[kFurBaseColor] = QStringLiteral("RGB: 0 0 0 ");
        map[kFurSpotColor] = QStringLiteral("RGB: 255 255 255 ");
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 30.0);
        furtest::ContextFixture<T> f(map, Rect(0, 0, 200, 150));
        const std::unique_ptr<Task<T>> task = f.MakeTask();
        const auto pattern = PatternImage<T>(f.context.scaledSelectionRect);
        task->RenderDalmatianPattern(f.context, Settings::Read(f.parameters), *f.source, *pattern, 0.0, 1.0);
        int count = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                count += pattern->PixelAddress(x, y)[0] == kMax ? 1 : 0;
        return count;
    };
    const int large = spotted(100);
    const int small = spotted(0);
    // Seed, spacing and variation are the same in both runs, so only the threshold moves. Lowering
    // it from 0.6 to 0.05 lets more noise values through and must raise the count.
    EXPECT_GT(large, small);
    EXPECT_GT(large, 0);
}

TYPED_TEST(AnimalFurPatternTest, ACellsPatternServesTheNextRenderOfTheSamePatternOnly)
{
    // The pipeline keeps each cell's pattern for a later render that reads
    // the same pattern: one that changes a hair setting takes the kept image
    // itself, any change the pattern reads makes a new one, equal to the
    // pattern made without a cache.
    using T = TypeParam;
    constexpr int kMax = SampleTraits<T>::kMax;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        bool otherSelection; ///< another soft shape in the same rectangles
        Rect patternRect;
        double pixelScale;
        bool kept;
    };
    const Rect cell(10, 8, 110, 82);
    // Each changed value has to differ from the default, or the row would test nothing. The first
    // two rows change settings that only the hairs read and expect the kept image; the others
    // change the colours, the layout, the mask, the rectangle or the scale and expect a new one.
    const Case cases[] = {
        {"speckle", {{kFurSpeckle, 90}}, false, cell, 1.0, true},
        {"direction, stiffness, light",
         {{kFurMainDirection, 40}, {kFurStiffness, 5}, {kFurLighting, QString()}},
         false,
         cell,
         1.0,
         true},
        {"spot size", {{kFurSpotSize, 20}}, false, cell, 1.0, false},
        {"spot colour", {{kFurSpotColor, QStringLiteral("RGB: 200 10 10 ")}}, false, cell, 1.0, false},
        {"seed", {{kFurRandomSeed, 8}}, false, cell, 1.0, false},
        {"another selection", {}, true, cell, 1.0, false},
        {"another cell", {}, false, cell.Inflated(3), 1.0, false},
        {"another scale", {}, false, cell, 1.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = furtest::DefaultFurParameters();
        map[kFurPatternType] = kFurPatternLeopard;
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 24.0);
        const Rect area(0, 0, 120, 90);
        // Both masks cover the same rectangle and differ only in where the edge lies, x = 30 or x
        // = 40, and the cell contains both edges. The cache therefore has to compare the mask's
        // samples, since its bounds would match.
        const auto maskFor = [&](bool other) {
            SingleChannelImage<T> mask(area);
            mask.Fill(0);
            mask.FillRect(static_cast<T>(kMax), other ? Rect(40, 0, 120, 90) : Rect(30, 0, 120, 90));
            return mask;
        };
        FurCaches<T> cache;
        furtest::ContextFixture<T> first(map, area);
        first.MakeTask();
        // Two separate tasks share one cache, as two successive renders would. The tasks are built
        // by hand because the cache has to be passed to the constructor.
        Task<T> before(nullptr, &first.context, first.output, nullptr, nullptr, &cache);
        // The mask is a temporary that is gone after this statement. A later render brings another
        // mask object with equal contents and still has to match, so the cache cannot identify a
        // selection by its address.
        const auto kept =
            before.CellPattern(first.context, Settings::Read(first.parameters), *first.source, maskFor(false), cell);

        furtest::ContextFixture<T> later(effecttest::WithValues(map, c.values), area);
        // The scale is set before the second task is created and used, so the cache lookup sees
        // the changed value.
        later.context.inverseScale = c.pixelScale;
        later.MakeTask();
        Task<T> after(nullptr, &later.context, later.output, nullptr, nullptr, &cache);
        const Settings settings = Settings::Read(later.parameters);
        const SingleChannelImage<T> mask = maskFor(c.otherSelection);
        const auto pattern = after.CellPattern(later.context, settings, *later.source, mask, c.patternRect);
        // This compares pointers, not pixels: a hit must return the very same image. Holding the
        // first image in kept until here also means a new image cannot be given its address and
        // look like a hit.
        EXPECT_EQ(pattern == kept, c.kept);

        // Rendering directly, without the cache, gives the reference for both outcomes. For a hit
        // it proves that the changed hair setting does not affect the pattern; for a miss, that
        // the new image was made with the new settings.
        const auto fresh = PatternImage<T>(c.patternRect);
        after.RenderPattern(later.context, settings, *later.source, mask, *fresh, 0.0, 1.0);
        // The bounds are asserted first because the sample comparison reads both images over
        // patternRect and would go outside an image that is too small.
        ASSERT_EQ(pattern->Bounds(), fresh->Bounds());
        EXPECT_EQ(CountDifferences(*fresh, *pattern, c.patternRect), 0);
    }
}

} // namespace
} // namespace didora::animalfur
