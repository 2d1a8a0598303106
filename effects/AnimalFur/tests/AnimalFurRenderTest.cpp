// End-to-end renders of Animal Fur through the real tile drivers: every coat
// pattern gives the same bytes whatever the thread count and chunking.

#include "effects/AnimalFur/tests/AnimalFurTestSupport.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"

#include "effects/framework/parameters/MultiModeValue.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace didora::animalfur {
namespace {

using furtest::DefaultFurParameters;
using furtest::MakeFurFilter;

struct PatternCase {
    const char* name;
    int32_t pattern;
};

const PatternCase kPatterns[] = {
    {"original", kFurPatternOriginal}, {"cheetah", kFurPatternCheetah}, {"dalmatian", kFurPatternDalmatian},
    {"giraffe", kFurPatternGiraffe},   {"leopard", kFurPatternLeopard}, {"tiger", kFurPatternTiger},
    {"zebra", kFurPatternZebra},
};

class AnimalFurRenderTest : public effecttest::RenderTestSuite {};

TEST_F(AnimalFurRenderTest, EveryPatternIsIndependentOfThreadsAndChunks)
{
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = c.pattern;
        RenderInvarianceOptions options;
        options.withMask = true;
        options.smallChunkEdge = 75; // four chunks of the 150 x 110 picture
        const RenderInvarianceReport report = CheckRenderInvariance(MakeFurFilter(), map, options);
        EXPECT_TRUE(report.Identical()) << report.Describe();
    }
}

QString Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v.ToString();
}

/// Renders the picture twice, with `a` and with `b`, at both depths, and
/// compares the results.
void ExpectSameRender(const ParameterMap& map, RenderTestOptions a, RenderTestOptions b, int32_t width, int32_t height,
                      bool withMask, const PixelFormat& format = PixelFormat(ColorModelRGB, 3, true))
{
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes == 1 ? "8-bit" : "16-bit");
        const auto source = MakeTestImage(width, height, bytes, format, 7);
        if (withMask) {
            const Rect selection = a.selection.IsEmpty() ? source->bounds : a.selection;
            a.mask = MakeEllipseMask(selection, bytes);
            b.mask = a.mask;
        }
        const RenderTestResult ra = RenderForTest(MakeFurFilter(), source, format, map, a);
        const RenderTestResult rb = RenderForTest(MakeFurFilter(), source, format, map, b);
        ASSERT_EQ(ra.result.Code(), 0);
        ASSERT_EQ(rb.result.Code(), 0);
        const ImageComparison c = CompareImages(*ra.output, *rb.output);
        EXPECT_TRUE(c.Identical()) << c.Describe();
        // The effect changed the picture.
        EXPECT_FALSE(CompareImages(*ra.output, *source).Identical());
    }
}

TEST_F(AnimalFurRenderTest, SeamlessTileWithChunksInsideTheArea)
{
    // A chunk far enough from every edge reads only its surroundings; those
    // near an edge read the whole area (so each of their cells draws every
    // strand: kept to a few chunks here). All must join seamlessly.
    for (int32_t pattern : {kFurPatternOriginal, kFurPatternLeopard}) {
        SCOPED_TRACE(pattern);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = pattern;
        map[kFurSeamlessTile] = true;
        map[kFurHairLength] = Size(kScalingModeFixed, 6.0);
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 40.0);
        RenderTestOptions one;
        RenderTestOptions many;
        many.chunkEdge = 84; // the middle one of nine chunks lies inside
        ExpectSameRender(map, one, many, 250, 250, false);
    }
}

TEST_F(AnimalFurRenderTest, ChunksFarSmallerThanThePicture)
{
    // Each chunk reads only its surroundings: roots, strands and the softened
    // pattern must still meet exactly at every chunk and cell border.
    for (int32_t pattern : {kFurPatternDalmatian, kFurPatternLeopard, kFurPatternZebra}) {
        SCOPED_TRACE(pattern);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = pattern;
        map[kFurHairLength] = Size(kScalingModeFixed, 8.0);
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 35.0);
        RenderTestOptions one;
        RenderTestOptions many;
        many.threads = 3;
        many.chunkEdge = 56;
        ExpectSameRender(map, one, many, 280, 210, true);
    }
}

TEST_F(AnimalFurRenderTest, LayerTransparencyAndSelectionVariants)
{
    struct Case {
        const char* name;
        int32_t pattern;
        bool layerTransparency;
        bool withMask;
        bool drawsOutside;
        Rect selection;
    };
    const Case cases[] = {
        {"layer transparency, original", kFurPatternOriginal, true, false, true, Rect()},
        {"layer transparency, cheetah", kFurPatternCheetah, true, false, true, Rect()},
        {"layer transparency, tiger", kFurPatternTiger, true, false, false, Rect()},
        {"no mask, giraffe", kFurPatternGiraffe, false, false, true, Rect()},
        {"selection inside, dalmatian", kFurPatternDalmatian, false, true, false, Rect(30, 20, 120, 90)},
        {"selection inside, zebra", kFurPatternZebra, false, true, true, Rect(30, 20, 120, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = c.pattern;
        map[kFurDrawsOutside] = c.drawsOutside;
        map[kFurPatternSpacing] = Size(kScalingModeFixed, 30.0);
        RenderTestOptions one;
        one.layerTransparencyIsMask = c.layerTransparency;
        one.selection = c.selection;
        RenderTestOptions many = one;
        many.threads = 5;
        many.chunkEdge = 40;
        ExpectSameRender(map, one, many, 150, 110, c.withMask);
    }
}

TEST_F(AnimalFurRenderTest, GrayAndCmykPictures)
{
    for (const PixelFormat& format : {PixelFormat(ColorModelGray, 1, true), PixelFormat(ColorModelCMYK, 4, false)}) {
        SCOPED_TRACE(format.colorModel);
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = kFurPatternCheetah;
        RenderTestOptions one;
        RenderTestOptions many;
        many.threads = 4;
        many.chunkEdge = 50;
        ExpectSameRender(map, one, many, 120, 90, true, format);
    }
}

TEST_F(AnimalFurRenderTest, EightAndSixteenBitDrawTheSameStrands)
{
    // The strands are the same at both depths: only their colours round
    // differently. Edge strands along the picture's border once followed the
    // rounding of the blurred edge map's faint tail, and 8 and 16 bit drew
    // different strands in a band as wide as that tail.
    const PixelFormat format(ColorModelRGB, 3, true);
    const int32_t width = 200, height = 150;
    boost::shared_ptr<KWImageBuffer> renders[2];
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        RenderTestOptions o;
        o.threads = 2;
        const auto source = MakeTestImage(width, height, bytes, format, 7);
        const RenderTestResult r = RenderForTest(MakeFurFilter(), source, format, DefaultFurParameters(), o);
        ASSERT_EQ(r.result.Code(), 0);
        renders[bytes - 1] = r.output;
    }
    int64_t far = 0;
    int64_t largest = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int64_t a = effecttest::BufferSample(*renders[0], x, y, c);
                const int64_t b = (effecttest::BufferSample(*renders[1], x, y, c) * 255 + 16384) / 32768;
                largest = std::max<int64_t>(largest, std::llabs(a - b));
                far += std::llabs(a - b) > 16;
            }
    EXPECT_LE(far, 3) << "largest difference " << largest;
}

TEST_F(AnimalFurRenderTest, ASelectionFarFromTheOriginGrowsTheSameHair)
{
    // The roots repeat every 4096 pixels: the same piece of picture under the
    // same selection grows the same strands near the origin and 4096 pixels
    // to the right (both in one picture, so the reference rectangle and with
    // it the strands' lengths and widths are the same). Strands drawn from
    // absolute coordinates rounded otherwise out there: pixels on the line
    // between two of a strand's quads took the other quad's shade (up to 24
    // levels). Coat patterns are left out: their outlines wave with noise laid
    // over the whole picture, which does not repeat.
    const PixelFormat format(ColorModelRGB, 3, true);
    const int32_t pieceWidth = 300, height = 120, shift = 4096;
    for (const int32_t bytes : {1, 2}) {
        SCOPED_TRACE(bytes == 1 ? "8-bit" : "16-bit");
        const auto piece = MakeTestImage(pieceWidth, height, bytes, format, 11);
        const boost::shared_ptr<KWImageBuffer> source(
            new KWImageBuffer(Rect(0, 0, shift + pieceWidth, height), bytes, piece->channels));
        for (int32_t y = 0; y < height; ++y) {
            std::memset(source->SampleAddress(0, y), 0, static_cast<size_t>(source->Width()) * source->pixelBytes);
            for (const int32_t at : {0, shift})
                std::memcpy(source->SampleAddress(at, y), piece->SampleAddress(0, y),
                            static_cast<size_t>(pieceWidth) * piece->pixelBytes);
        }
        ParameterMap map = DefaultFurParameters();
        map[kFurPatternType] = kFurPatternOriginal;
        map[kFurWaveStrength] = 0;
        map[kFurHairLength] = effecttest::SizeValueText(kScalingModeFixed, 12);
        boost::shared_ptr<KWImageBuffer> renders[2];
        for (int32_t i = 0; i < 2; ++i) {
            RenderTestOptions o;
            o.threads = 2;
            o.selection = Rect(60 + i * shift, 20, 240 + i * shift, 100);
            o.mask = MakeEllipseMask(o.selection, bytes);
            const RenderTestResult r = RenderForTest(MakeFurFilter(), source, format, map, o);
            ASSERT_EQ(r.result.Code(), 0);
            renders[i] = r.output;
        }
        int64_t changed = 0;
        int64_t differ = 0;
        int64_t largest = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < pieceWidth; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    const int64_t near = effecttest::BufferSample(*renders[0], x, y, c);
                    const int64_t far = effecttest::BufferSample(*renders[1], x + shift, y, c);
                    changed += near != effecttest::BufferSample(*piece, x, y, c);
                    differ += near != far;
                    largest = std::max<int64_t>(largest, std::abs(near - far));
                }
        EXPECT_GT(changed, 1000);
        EXPECT_EQ(differ, 0) << "largest difference " << largest;
    }
}

TEST_F(AnimalFurRenderTest, PreviewScaleRenders)
{
    // At half size (pixel scale 2) the same stripes and hair are drawn at
    // half the coordinates; the render still finishes the same way whatever
    // the cells.
    ParameterMap map = DefaultFurParameters();
    map[kFurPatternType] = kFurPatternZebra;
    RenderTestOptions one;
    one.scale = 0.5;
    RenderTestOptions many = one;
    many.threads = 4;
    ExpectSameRender(map, one, many, 160, 120, false);
}

TEST_F(AnimalFurRenderTest, ARenderAfterAnotherOnTheSameFilterGivesWhatAFreshFilterGives)
{
    // The filter's pipeline keeps the coat pattern of every cell and the
    // strands' roots for the next render that reads the same (a mask it
    // compares, since the render's own mask is gone by then). Each case
    // renders the leopard default and
    // then `after` on one filter, at a preview's scale through a soft
    // selection: the second picture must be the one a fresh filter renders,
    // whether the patterns could be taken as they were or had to be made again.
    using Values = std::vector<std::pair<int32_t, QVariant>>;
    struct Case {
        const char* name;
        Values after;
        bool otherSelection; ///< the second render through another soft shape in the same rectangle
        bool layerTransparency;
    };
    const std::vector<Case> cases = {
        {"more speckle", {{kFurSpeckle, 80}}, false, false},
        {"stiffer hair in another direction", {{kFurStiffness, 90}, {kFurMainDirection, 20}}, false, false},
        {"more speckle, layer transparency", {{kFurSpeckle, 80}}, false, true},
        {"more speckle, another shape", {{kFurSpeckle, 80}}, true, false},
        {"longer hair", {{kFurHairLength, Size(kScalingModeFixed, 40.0)}}, false, false},
        {"larger spots", {{kFurSpotSize, 95}}, false, false},
        {"another seed", {{kFurRandomSeed, 5}}, false, false},
    };
    const PixelFormat rgba(ColorModelRGB, 3, true);
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakeTestImage(200, 150, bytes, rgba, 5);
            ParameterMap before = DefaultFurParameters();
            before[kFurPatternType] = kFurPatternLeopard;
            before[kFurPatternSpacing] = Size(kScalingModeFixed, 40.0);
            RenderTestOptions options;
            options.threads = 3;
            options.scale = 0.5;
            options.layerTransparencyIsMask = c.layerTransparency;
            if (!c.layerTransparency) {
                options.selection = Rect(20, 16, 180, 140);
                options.mask = MakeEllipseMask(options.selection, bytes);
                options.scaledMask = MakeEllipseMask(options.selection.Scaled(0.5), bytes, 4.0);
            }
            RenderTestOptions later = options;
            if (c.otherSelection)
                later.scaledMask = MakeEllipseMask(options.selection.Scaled(0.5), bytes, 12.0);
            effecttest::ExpectRenderAfterRenderAsFresh(MakeFurFilter, source, rgba, before, options,
                                                       effecttest::WithValues(before, c.after), later);
        }
    }
}

} // namespace
} // namespace didora::animalfur
