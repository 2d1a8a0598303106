// What a Squint render draws: the normalised edge map of the blurred colour
// channel 1 (against a plain model of the kernel computed here), the values
// of small worked cases, what never reaches the output, the one edge map a
// render makes whatever the threads and chunks, and single-channel images.

#include "effects/Squint/SquintFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "effects/testing/EffectTestHelpers.h"
#include "engines/MultirateGaussianBlur.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace didora::squint {
namespace {

using effecttest::BufferSample;
using effecttest::Setting;
using effecttest::SizeValueText;

const auto MakeSquintFilter = &effecttest::MakeDeclaredEffect<SquintFilter>;
const auto DefaultSquintParameters = &effecttest::EffectDefaults<SquintFilter>;

const PixelFormat kRgba(ColorModelRGB, 3, true);

class SquintRenderTest : public effecttest::RenderTestSuite {};

/// A width x height picture of `format` at 1 or 2 bytes per sample whose
/// sample c of pixel (x, y) is value(x, y, c), clamped to the channel maximum.
boost::shared_ptr<KWImageBuffer> MakePicture(int32_t width, int32_t height, int32_t bytes, const PixelFormat& format,
                                             const std::function<int64_t(int32_t, int32_t, int32_t)>& value)
{
    const int64_t maximum = bytes == 1 ? 255 : 32768;
    boost::shared_ptr<KWImageBuffer> b(new KWImageBuffer(Rect(0, 0, width, height), bytes, format.samplesPerPixel));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < format.samplesPerPixel; ++c) {
                const int64_t v = std::max<int64_t>(0, std::min(maximum, value(x, y, c)));
                if (bytes == 1)
                    *b->At<uint8_t>(x, y, c) = static_cast<uint8_t>(v);
                else
                    *b->At<uint16_t>(x, y, c) = static_cast<uint16_t>(v);
            }
    return b;
}

/// The kernel as each task of the one chunk of a render over `area` would
/// run it on its own: F over the source (the area grown by the reach, cut to
/// the image), the blur, D on the inner pixels, the normaliser, the output.
/// Returns the output's colour value at every pixel of `area` (row order).
std::vector<int64_t> ModelOutput(const KWImageBuffer& source, const ParameterMap& map, const Rect& selection)
{
    const Settings s = Settings::Read(map);
    const Rect image = source.bounds;
    const float maximum = source.bytesPerSample == 1 ? 255.0f : 32768.0f;
    // The render area and the source rectangle, worked out anew from the
    // settings rather than taken from the filter.
    const float length = MultiModeValueToPixels(image, 1.0f, 0.2f, s.streakLength);
    const float ghost = MultiModeValueToPixels(selection, 1.0f, 0.05f, s.ghostRadius);
    const int32_t growth =
        (s.drawStreaks ? static_cast<int32_t>(std::ceil(length)) : 0) + static_cast<int32_t>(std::ceil(ghost + 2.0));
    const Rect area = Rect::Intersection(selection.Inflated(growth), image);
    int32_t reach = MultirateGaussianRadius(ghost);
    if (s.drawStreaks)
        reach = std::max(reach, static_cast<int32_t>(std::ceil(length)));
    const Rect r = Rect::Intersection(area.Inflated(reach), image);

    SingleChannelImage<float> f(r);
    const float gain = static_cast<float>(s.streakBrightness) * 0.099999994f;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            *f.SampleAddress(x, y) = static_cast<float>(BufferSample(source, x, y, 1)) / maximum * gain;
    const float sigma = MultiModeValueToPixels(image, 1.0f, 0.05f, s.ghostRadius);
    if (sigma >= 0.01f) {
        MultirateGaussianBlur blur;
        blur.Init(sigma, sigma, r, 1);
        DummyAbortTester never;
        blur.Apply(f, never, nullptr, 0.0, 1.0);
    }
    SingleChannelImage<float> d(r);
    d.Fill(0.0f);
    float dmax = -1.0f;
    const Rect inner = r.Inflated(-1);
    for (int32_t y = inner.top; y < inner.bottom; ++y)
        for (int32_t x = inner.left; x < inner.right; ++x) {
            const float dx = (*f.SampleAddress(x + 1, y) - *f.SampleAddress(x - 1, y)) * 0.5f;
            const float dy = (*f.SampleAddress(x, y + 1) - *f.SampleAddress(x, y - 1)) * 0.5f;
            *d.SampleAddress(x, y) = std::sqrt(dx * dx + dy * dy);
            dmax = std::max(dmax, *d.SampleAddress(x, y));
        }
    const float n = std::max(1.0f / maximum, dmax);
    std::vector<int64_t> out;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const float v = std::floor(*d.SampleAddress(x, y) * maximum / n + 0.5f);
            out.push_back(static_cast<int64_t>(std::min(std::max(v, 0.0f), maximum)));
        }
    return out;
}

/// Expects every pixel of `area` in `output` to carry `values` (row order) in
/// each colour sample and the maximum in alpha, and every pixel outside it to
/// be unwritten (0).
void ExpectOutput(const KWImageBuffer& output, const Rect& area, const std::vector<int64_t>& values)
{
    const int64_t maximum = output.bytesPerSample == 1 ? 255 : 32768;
    int64_t wrong = 0;
    size_t i = 0;
    for (int32_t y = 0; y < output.Height(); ++y)
        for (int32_t x = 0; x < output.Width(); ++x) {
            const bool inside = area.ContainsPoint(x, y);
            const int64_t colour = inside ? values[i++] : 0;
            for (int32_t c = 0; c < 3; ++c)
                wrong += BufferSample(output, x, y, c) != colour;
            wrong += BufferSample(output, x, y, 3) != (inside ? maximum : 0);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(SquintRenderTest, DrawsWhatEachCellWouldDrawOnItsOwnWithOneEdgeMapPerRender)
{
    // Each task of the chunk used to build F and D over the chunk's whole
    // source; now one map per render serves every cell and chunk. The
    // pictures must not change, and exactly one map is made.
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"fixed radius, no streaks", {{kGhostRadius, SizeValueText(kScalingModeFixed, 3.5)}, {kDrawStreaks, false}}},
        {"no blur", {{kGhostRadius, SizeValueText(kScalingModeFixed, 0)}}},
        {"wide blur, long streaks",
         {{kGhostRadius, SizeValueText(kScalingModeAdaptive, 100)},
          {kStreakLength, SizeValueText(kScalingModeAdaptive, 30)}}},
    };
    for (const Setting& s : settings) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(s.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const ParameterMap map = effecttest::WithValues(DefaultSquintParameters(), s);
            const auto source = MakeTestImage(120, 90, bytes, kRgba, 4);
            const Rect selection(30, 20, 95, 70);
            const std::vector<int64_t> model = ModelOutput(*source, map, selection);
            const Rect area = Rect::Intersection(
                MakeSquintFilter()->ExpandRenderRect(selection, source->bounds, 1.0, map), source->bounds);
            for (const auto& cut : {std::make_pair(1, 0), std::make_pair(6, 0), std::make_pair(5, 37)}) {
                SCOPED_TRACE(std::to_string(cut.first) + " cells, chunk edge " + std::to_string(cut.second));
                RenderTestOptions options;
                options.threads = cut.first;
                options.chunkEdge = cut.second;
                options.selection = selection;
                options.mask = MakeEllipseMask(selection, bytes);
                const int64_t before = SquintEdgeMapsMade();
                const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, kRgba, map, options);
                ASSERT_EQ(r.result.Code(), KWResult::Done);
                EXPECT_EQ(SquintEdgeMapsMade() - before, 1);
                ExpectOutput(*r.output, area, model);
            }
        }
    }
}

TEST_F(SquintRenderTest, WorkedValuesOfSmallPictures)
{
    // Channel 1 rises by `step` levels a column; F = s / M x g. Without the
    // blur D is step / M x g everywhere inside; with a Streak Brightness of 1
    // that is below 1 / M, so the normaliser is 1 / M and the output is
    // floor(step x g x M + 0.5): 8-bit 2 x 0.099999994 x 255 -> 51, 16-bit
    // 2 x 0.099999994 x 32768 -> 6554. A brightness of 40 lifts D above 1 / M:
    // every inner pixel is the maximum. The outer ring is 0.
    struct Case {
        int32_t bytes;
        int32_t brightness;
        int64_t inner;
    };
    const Case cases[] = {{1, 1, 51}, {2, 1, 6554}, {1, 40, 255}, {2, 40, 32768}, {1, 0, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes * 8) + "-bit, brightness " + std::to_string(c.brightness));
        const auto source = MakePicture(12, 9, c.bytes, kRgba, [](int32_t x, int32_t y, int32_t ch) {
            return ch == 1 ? 2 * x : (ch == 3 ? 7 * y : 99 - x);
        });
        ParameterMap map = DefaultSquintParameters();
        map[kGhostRadius] = SizeValueText(kScalingModeFixed, 0);
        map[kStreakBrightness] = c.brightness;
        const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, kRgba, map);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        const int64_t maximum = c.bytes == 1 ? 255 : 32768;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool ring = x == 0 || y == 0 || x == 11 || y == 8;
                for (int32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(BufferSample(*r.output, x, y, ch), ring ? 0 : c.inner) << x << ", " << y;
                ASSERT_EQ(BufferSample(*r.output, x, y, 3), maximum);
            }
    }
}

TEST_F(SquintRenderTest, UniformChannelOneGivesZeroWithFullAlpha)
{
    // Whatever the other samples and the alpha do, a uniform channel 1 has no
    // gradient: colour 0 and alpha M everywhere, with the blur skipped and
    // with it (edges replicated keep a uniform field uniform). A source of one
    // or two pixels across has no inner pixels at all.
    struct Case {
        const char* name;
        QString radius;
        int32_t width, height;
    };
    const Case cases[] = {
        {"blur skipped", SizeValueText(kScalingModeFixed, 0.005), 40, 30},
        {"blurred", SizeValueText(kScalingModeAdaptive, 50), 40, 30},
        {"one pixel high", SizeValueText(kScalingModeFixed, 0), 40, 1},
        {"two pixels wide", SizeValueText(kScalingModeFixed, 0), 2, 30},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const auto source = MakePicture(c.width, c.height, bytes, kRgba, [](int32_t x, int32_t y, int32_t ch) {
                return ch == 1 ? 120 : 13 * x + 7 * y + 31 * ch;
            });
            ParameterMap map = DefaultSquintParameters();
            map[kGhostRadius] = c.radius;
            const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, kRgba, map);
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            int64_t wrong = 0;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    for (int32_t ch = 0; ch < 4; ++ch)
                        wrong += BufferSample(*r.output, x, y, ch) != (ch == 3 ? maximum : 0);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(SquintRenderTest, SettingsThatChangeNoPixel)
{
    // The brightness cancels out in the normalisation while the largest D is
    // at least 1 / M (exactly so for powers of two: every step of F, the
    // blur and D scales exactly); the streaks only grow the rectangles, which here are
    // the whole picture either way; the unread parameters read nothing.
    const std::vector<Setting> settings = {
        {"brightness doubled", {{kStreakBrightness, 80}}},
        {"brightness four times", {{kStreakBrightness, 160}}},
        {"no streaks", {{kDrawStreaks, false}}},
        {"unread parameters",
         {{kGhostSegments, 9},
          {kGhostRotation, 45},
          {kStreakOpacity, 5},
          {kStreakThreshold, 1},
          {kStreakCount, 12},
          {kStreakVariation, 99},
          {kStreakRotation, 270},
          {kRandomSeed, 77}}},
    };
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        const auto source = MakeTestImage(70, 50, bytes, kRgba, 9);
        const RenderTestResult base = RenderForTest(MakeSquintFilter(), source, kRgba, DefaultSquintParameters());
        ASSERT_EQ(base.result.Code(), KWResult::Done);
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(s.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const RenderTestResult r =
                RenderForTest(MakeSquintFilter(), source, kRgba, effecttest::WithValues(DefaultSquintParameters(), s));
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const ImageComparison c = CompareImages(*base.output, *r.output);
            EXPECT_TRUE(c.Identical()) << c.Describe();
        }
    }
}

TEST_F(SquintRenderTest, ImageBorderRingIsZeroAndNeitherAlphaNorSelectionReachTheOutput)
{
    // Where the render area reaches the image border, the outermost pixels
    // come out 0 (the gradient is not taken there). Inside the area every
    // pixel is written with alpha M, whatever the source's alpha and the
    // selection mask.
    for (int32_t bytes = 1; bytes <= 2; ++bytes) {
        SCOPED_TRACE(bytes * 8);
        const auto source = MakeTestImage(60, 44, bytes, kRgba, 2);
        RenderTestOptions options;
        options.threads = 3;
        options.selection = Rect(2, 2, 58, 42);
        options.mask = MakeEllipseMask(options.selection, bytes);
        const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, kRgba, DefaultSquintParameters(), options);
        ASSERT_EQ(r.result.Code(), KWResult::Done);
        const int64_t maximum = bytes == 1 ? 255 : 32768;
        int64_t ringLit = 0, innerLit = 0, notOpaque = 0;
        for (int32_t y = 0; y < 44; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const bool ring = x == 0 || y == 0 || x == 59 || y == 43;
                const int64_t v = BufferSample(*r.output, x, y, 0);
                (ring ? ringLit : innerLit) += v != 0;
                notOpaque += BufferSample(*r.output, x, y, 3) != maximum;
                EXPECT_EQ(BufferSample(*r.output, x, y, 1), v);
                EXPECT_EQ(BufferSample(*r.output, x, y, 2), v);
            }
        EXPECT_EQ(ringLit, 0);
        EXPECT_GT(innerLit, 1000);
        EXPECT_EQ(notOpaque, 0);
    }
}

TEST_F(SquintRenderTest, SingleChannelImagesReadTheirOnlyColourChannel)
{
    // A grey picture has no colour channel 1: its grey channel is read (and
    // not its alpha, nor the next pixel's sample). A step from 40 to 200
    // between columns 5 and 6 gives the maximum in both columns and 0
    // elsewhere; the alpha varies and must not matter.
    struct Case {
        const char* name;
        PixelFormat format;
    };
    const Case cases[] = {
        {"grey with alpha", PixelFormat(ColorModelGray, 1, true)},
        {"grey", PixelFormat(ColorModelGray, 1, false)},
        {"grey with alpha first", PixelFormat(ColorModelGray, 1, true, 1, 0)},
    };
    for (const Case& c : cases) {
        for (int32_t bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + (bytes == 1 ? ", 8-bit" : ", 16-bit"));
            const PixelFormat& format = c.format;
            const int32_t grey = format.FirstColorIndex();
            const auto source = MakePicture(12, 8, bytes, format, [&](int32_t x, int32_t y, int32_t ch) {
                return ch == grey ? (x <= 5 ? 40 : 200) : 10 + 20 * y + 3 * x;
            });
            ParameterMap map = DefaultSquintParameters();
            map[kGhostRadius] = SizeValueText(kScalingModeFixed, 0);
            const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, format, map);
            ASSERT_EQ(r.result.Code(), KWResult::Done);
            const int64_t maximum = bytes == 1 ? 255 : 32768;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 12; ++x) {
                    const bool edge = (x == 5 || x == 6) && y > 0 && y < 7;
                    ASSERT_EQ(BufferSample(*r.output, x, y, grey), edge ? maximum : 0) << x << ", " << y;
                    if (format.hasAlpha) {
                        ASSERT_EQ(BufferSample(*r.output, x, y, format.AlphaIndex()), maximum);
                    }
                }
        }
    }
}

TEST_F(SquintRenderTest, AlphaFirstPicturesReadChannelOneAfterTheAlpha)
{
    const PixelFormat format(ColorModelRGB, 3, true, 1, 0);
    // Channel 1 is sample 2; samples 1 and 3 carry a step that must be ignored.
    const auto source = MakePicture(10, 6, 1, format, [](int32_t x, int32_t, int32_t ch) {
        return ch == 2 ? 50 : (ch == 0 ? 255 : (x < 5 ? 0 : 250));
    });
    ParameterMap map = DefaultSquintParameters();
    map[kGhostRadius] = SizeValueText(kScalingModeFixed, 0);
    const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, format, map);
    ASSERT_EQ(r.result.Code(), KWResult::Done);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            EXPECT_EQ(BufferSample(*r.output, x, y, 0), 255);
            for (int32_t ch = 1; ch < 4; ++ch)
                EXPECT_EQ(BufferSample(*r.output, x, y, ch), 0) << x << ", " << y;
        }
}

TEST_F(SquintRenderTest, OtherSettingsAndPreviewScalesRenderAlike)
{
    const std::vector<Setting> settings = {
        {"fixed radius, no streaks", {{kGhostRadius, SizeValueText(kScalingModeFixed, 6)}, {kDrawStreaks, false}}},
        {"no blur", {{kGhostRadius, SizeValueText(kScalingModeFixed, 0)}}},
        {"widest", {{kGhostRadius, SizeValueText(kScalingModeAdaptive, 100)}}},
        {"dim", {{kStreakBrightness, 1}}},
    };
    effecttest::ExpectSettingsRenderInvariant<SquintFilter>(settings, Rect(20, 15, 130, 95));
    for (const ParameterMap& map :
         {DefaultSquintParameters(), effecttest::WithValues(DefaultSquintParameters(), settings[0])})
        effecttest::ExpectScaledRenderInvariance(MakeSquintFilter(), map, 0.5, 24);
}

/// The mean of colour channel 0 over the whole output.
double MeanColour(const KWImageBuffer& output)
{
    double sum = 0.0;
    for (int32_t y = 0; y < output.Height(); ++y)
        for (int32_t x = 0; x < output.Width(); ++x)
            sum += static_cast<double>(BufferSample(output, x, y, 0));
    return sum / (static_cast<double>(output.Width()) * output.Height());
}

TEST_F(SquintRenderTest, AGentleFieldIsAsDimInAScaledRenderAsOnTheFullPicture)
{
    // A slow ramp under a wide blur: on the full picture no gradient reaches
    // the normaliser's floor, so the map is drawn dim. A render of a copy a
    // quarter the size (the preview at Fit) has gradients four times steeper
    // per pixel and must draw the same dim map, not one stretched to white.
    const auto ramp = [](int32_t x, int32_t y, int32_t c) -> int64_t {
        return c == 1 ? 60 + (x + y) / 15 : (c == 3 ? 255 : 90);
    };
    const auto source = MakePicture(320, 240, 1, kRgba, ramp);
    ParameterMap map = DefaultSquintParameters();
    SetParameterValue(map, kGhostRadius, SizeValueText(kScalingModeFixed, 40));
    struct Case {
        const char* name;
        double scale;
    };
    const Case cases[] = {{"full picture", 1.0}, {"half", 0.5}, {"quarter", 0.25}};
    double full = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestOptions o;
        o.scale = c.scale;
        o.threads = 2;
        const RenderTestResult r = RenderForTest(MakeSquintFilter(), source, kRgba, map, o);
        ASSERT_EQ(r.result.Code(), 0);
        const double mean = MeanColour(*r.output);
        if (c.scale == 1.0) {
            full = mean;
            // The floor holds on the full picture: well below white.
            EXPECT_LT(mean, 160.0);
            EXPECT_GT(mean, 60.0);
        } else {
            EXPECT_NEAR(mean, full, 0.1 * full + 1.0);
        }
    }
}

TEST(SquintEdgeMapTest, CancellationEndsThePreparation)
{
    effecttest::ContextFixture<unsigned char, SquintRenderStageTask<unsigned char>> f(DefaultSquintParameters(),
                                                                                      Rect(0, 0, 30, 20));
    effecttest::AlwaysAborted aborted;
    f.context.abortTester = &aborted;
    EXPECT_THROW(f.MakeTask(f.output->Bounds())->Run(), RenderAbortException);
}

} // namespace
} // namespace didora::squint
