// The Swirl filter: parameter declaration, identity, legacy reading and
// upgrade, the settings' tiling and smear length, the turned flow vectors and
// the colour layer.

#include "effects/Swirl/SwirlFilter.h"
#include "effects/Swirl/SwirlLayers.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didora::swirl {
namespace {

const auto MakeFilter = &effecttest::MakeDeclaredEffect<SwirlFilter>;
const auto Defaults = &effecttest::EffectDefaults<SwirlFilter>;

// Compares codes, types, defaults and labels with the declaration table; saved presets rely on the
// codes and types staying as they are.
TEST(SwirlFilterTest, DeclaresEightSavedParametersWithTheirDefaults)
{
    const boost::shared_ptr<SwirlFilter> filter = MakeFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SWcs"), kTypeString, QStringLiteral("1718174256|RGB: 198 233 118 |RGB: 192 192 192 "), "Color Source"},
        {FourCC("SWmo"), kTypeInt, FourCC("SWra"), "Swirl Pattern"},
        {FourCC("SWws"), kTypeString, QStringLiteral("40 1179869540"), "Feature Size"},
        {FourCC("SWsl"), kTypeString, QStringLiteral("60 1179869540"), "Smear Length"},
        {FourCC("SWtw"), kTypeInt, 100, "Twist"},
        {FourCC("SWde"), kTypeInt, 75, "Streak Detail"},
        {FourCC("SWst"), kTypeBool, false, "Seamless tile"},
        {FourCC("SWrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsL"), cases);
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Swirl"));
    // The mode is 4 for the defaults and for an empty map alike, so it must not depend on a
    // parameter being present.
    EXPECT_EQ(filter->NewLayerMode(0, Defaults()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
    EXPECT_FALSE(filter->RequiresShape());
    // Reading the defaults back checks that the stored colour text parses to its mode and first
    // colour.
    const Settings s = Settings::Read(Defaults());
    EXPECT_EQ(s.colorSource.mode, kLayerFillMode0);
    EXPECT_EQ(s.colorSource.color0.ToString(), KWColor(198, 233, 118).ToString());
}

// Each block keeps the order an old preset goes through: ReadSettingsXml fills the legacy keys,
// then UpgradeParameters derives the current ones from them.
TEST(SwirlFilterTest, LegacySettingsAreReadAndUpgradedWithoutRemovingKeys)
{
    const boost::shared_ptr<SwirlFilter> filter = MakeFilter();
    // Without 'Fl  ' and 'FlCl': a solid colour of grey 192.
    {
        ParameterMap map = NewParameterMap();
        QString log;
        EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({}), QString(), map, log));
        EXPECT_EQ(map.value(kLegacyTile).toBool(), false);
        filter->UpgradeParameters(map, QString());
        const LayerFillValue fill(map.value(kColorSource).toString(), true);
        EXPECT_EQ(fill.mode, kLayerFillMode0);
        EXPECT_EQ(fill.color0.ToString(), KWColor(192, 192, 192).ToString());
        // Two separators mean three fields, the mode and two colours, so the upgrade has written
        // the full two-colour text.
        EXPECT_EQ(map.value(kColorSource).toString().count(QLatin1Char('|')), 2);
    }
    // 'TIle' true and 'RndS' 7, the image as colour source.
    {
        ParameterMap map = NewParameterMap();
        QString log;
        const QString xml = effecttest::LegacySettingXml({{kLegacyTile, QStringLiteral("true")},
                                                          {kLegacyFillMode, QString::number(kLayerFillMode2)},
                                                          {kLegacyFillColor, QStringLiteral("RGB: 1 2 3 ")}});
        EXPECT_TRUE(filter->ReadSettingsXml(xml, QString(), map, log));
        // The seed is put into the map by hand, so this block tests its upgrade, not its reading
        // from XML.
        map[kLegacySeed] = 7;
        filter->UpgradeParameters(map, QString());
        EXPECT_EQ(map.value(kSeamless).toBool(), true);
        EXPECT_EQ(map.value(kRandomSeed).toInt(), 7);
        EXPECT_TRUE(map.contains(kLegacyTile));
        EXPECT_TRUE(map.contains(kLegacySeed));
        const LayerFillValue fill(map.value(kColorSource).toString(), true);
        // The legacy colour has to survive the upgrade even though this fill mode takes the image.
        EXPECT_EQ(fill.mode, kLayerFillMode2);
        EXPECT_EQ(fill.color0.ToString(), KWColor(1, 2, 3).ToString());
    }
}

TEST(SwirlFilterTest, TilingSmearLengthAndStreakAmplitude)
{
    struct Case {
        int32_t pattern;
        bool seamless;
        bool tile;
    };
    // Tiling needs the seamless flag and a pattern other than kPatternImage; the unknown code XXxx
    // keeps it.
    const Case cases[] = {{kPatternRandom, true, true},
                          {kPatternImage, true, false},
                          {FourCC("XXxx"), true, true},
                          {kPatternRandom, false, false}};
    for (const Case& c : cases) {
        ParameterMap map = Defaults();
        map[kPattern] = c.pattern;
        map[kSeamless] = c.seamless;
        EXPECT_EQ(Settings::Read(map).tile, c.tile) << c.pattern;
    }
    ParameterMap map = Defaults();
    // 3 percent of the diagonal (60 x 0.05): 500 x 0.03 = 15 steps.
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 1.0), 15);
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 2.0), 8); // 7.5 rounds up
    map[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, 2.0);
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 8.0), 1); // 0.25 pixels: one step
    map[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, 1e9);
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 1.0), 600); // kept to the slider's end
    // Below the slider's 2 px the length is read as stored: one step.
    map[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, 0.6);
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 1.0), 1);
    // A negative length is raised to 0 on reading, and SmearSteps still returns 1, so even a zero
    // length gives one step.
    map[kSmearLength] = effecttest::SizeValueText(kScalingModeFixed, -3);
    EXPECT_EQ(Settings::Read(map).smearLength.value, 0.0);
    EXPECT_EQ(SmearSteps(Settings::Read(map), Rect(0, 0, 400, 300), 1.0), 1);
    map[kFeatureSize] = effecttest::SizeValueText(kScalingModeFixed, 3);
    EXPECT_EQ(Settings::Read(map).featureSize.value, 3.0);
    // The amplitude: 'SWde' / 100 x 90 + 10 for a solid colour, else 'SWde'.
    Settings s = Settings::Read(Defaults());
    // The same detail of 75 gives 75 / 100 x 90 + 10 = 77.5 for the solid colour and plain 75 once
    // the mode changes.
    EXPECT_DOUBLE_EQ(StreakAmplitude(s), 77.5);
    s.colorSource.mode = kLayerFillMode2;
    EXPECT_DOUBLE_EQ(StreakAmplitude(s), 75.0);
    // With no detail the formula leaves its constant, 0 / 100 x 90 + 10 = 10, so a solid colour
    // still has some streaks for the smear to show.
    s.detail = 0;
    s.colorSource.mode = kLayerFillMode0;
    EXPECT_DOUBLE_EQ(StreakAmplitude(s), 10.0);
}

TEST(SwirlFilterTest, FlowVectorsAreTheTurnedUnitGradient)
{
    struct Case {
        int32_t twist;
        double gx, gy;
        float x, y;
    };
    // The expected vectors fit (x cos + y sin, y cos - x sin) applied to the unit gradient: (3, 4)
    // has length 5 and gives (0.6, 0.8) unturned, while (1, 0) after a quarter turn gives (0, -1).
    const Case cases[] = {
        {0, 3.0, 4.0, 0.6f, 0.8f},    // along the gradient
        {100, 1.0, 0.0, 0.0f, -1.0f}, // a quarter turn: along the contour
        {200, 0.0, 2.0, 0.0f, -1.0f}, // reversed
        {0, 0.0, 0.0, 1.0f, 0.0f},    // no gradient: (1, 0), then turned
        {100, 1e-11, 0.0, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // A twist of 100 makes a quarter turn: 100 x 0.0157079628 = 1.57079628, close to pi / 2.
        // TurnedFlow takes the cosine and sine, so the caller works out the angle.
        const double t = c.twist * 0.0157079628;
        const Vector2<float> v = TurnedFlow(c.gx, c.gy, std::cos(t), std::sin(t));
        // The factor is only nearly pi / 200, so a half turn misses by about 1e-7; the tolerance
        // of 1e-6 covers that and the float result.
        EXPECT_NEAR(v.x, c.x, 1e-6) << c.twist;
        EXPECT_NEAR(v.y, c.y, 1e-6) << c.twist;
    }
}

using Task = SwirlRenderStageTask<unsigned char>;

// Calls MakePreparedSwirl directly, without the task, so the colour layer is seen before any
// smear.
TEST(SwirlFilterTest, ColourLayerWithoutDetailIsTheSourceOrTheColour)
{
    const Rect area(0, 0, 24, 16);
    ParameterMap map = Defaults();
    map[kColorSource] = QStringLiteral("%1|RGB: 10 20 30 |RGB: 192 192 192 ").arg(kLayerFillMode2);
    map[kStreakDetail] = 0;
    effecttest::ContextFixture<unsigned char, Task> fixture(map, area, PixelFormat(ColorModelRGB, 3, false));
    // A step right adds 7, a step down 13 and the next channel 50, modulo 256, so a layer shifted
    // by one pixel or channel would not match.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            for (int c = 0; c < 3; ++c)
                fixture.source->PixelAddress(x, y)[c] = static_cast<unsigned char>((7 * x + 13 * y + 50 * c) % 256);
    DummyAbortTester abort;
    ResolutionIndependence::DummyProgressUpdateSink progress;
    // Runs the work items one after another in index order on the calling thread, in line with the
    // thread count of 1 passed below.
    const SwirlParallelFor serial = [](int count, const std::function<void(int)>& body) {
        for (int i = 0; i < count; ++i)
            body(i);
    };
    const auto image = MakePreparedSwirl<unsigned char>(Settings::Read(fixture.parameters), fixture.context, 1.0, abort,
                                                        progress, 1, serial);
    // The loops dereference this pointer, so a null result must end the test here.
    ASSERT_TRUE(image);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image->colorLayer.PixelAddress(x, y)[c], fixture.source->PixelAddress(x, y)[c]);
    // A solid colour without detail still gets noise of amplitude 0.075.
    fixture.parameters[kColorSource] = QStringLiteral("%1|RGB: 100 100 100 |RGB: 192 192 192 ").arg(kLayerFillMode0);
    // Only the settings are read anew; the context and its source picture are reused.
    const auto solid = MakePreparedSwirl<unsigned char>(Settings::Read(fixture.parameters), fixture.context, 1.0, abort,
                                                        progress, 1, serial);
    int varied = 0;
    for (int32_t x = 0; x < 24; ++x) {
        const int v = solid->colorLayer.PixelAddress(x, 3)[0];
        // 0.075 of the 255 range is about 19 levels, so 20 bounds the swing around 100, a value
        // far enough from both ends not to be clipped.
        EXPECT_LE(std::abs(v - 100), 20);
        varied += v != 100 ? 1 : 0;
    }
    // Noise may round to no change at a pixel, so more than 10 of the row's 24 have to differ
    // rather than all of them.
    EXPECT_GT(varied, 10);
}

// The streak noise is clipped at black and white: a colour near either end
// loses much of the noise's swing on one side. The layer of a scaled copy must
// keep the full picture's mean in every channel (a preview at Fit is drawn
// from it), with a grain about as much finer as the copy is smaller.
TEST(SwirlFilterTest, ColourLayerOfAScaledCopyKeepsTheMeanOfTheClippedNoise)
{
    // Gives 128 x 128 = 16384 samples per channel, so that the means are steady enough to compare
    // within 1.5 levels.
    const Rect area(0, 0, 128, 128);
    struct Case {
        const char* colour;
        int32_t detail;
    };
    // In the last case red 250 has 5 levels left above it and green 5 has 5 below, so they clip on
    // opposite sides, while blue 128 has room both ways.
    const Case cases[] = {{"RGB: 198 233 118 ", 75}, {"RGB: 40 70 160 ", 100}, {"RGB: 250 5 128 ", 30}};
    const SwirlParallelFor serial = [](int count, const std::function<void(int)>& body) {
        for (int i = 0; i < count; ++i)
            body(i);
    };
    for (const Case& c : cases) {
        ParameterMap map = Defaults();
        map[kColorSource] = QStringLiteral("%1|%2|RGB: 192 192 192 ").arg(kLayerFillMode0).arg(c.colour);
        map[kStreakDetail] = c.detail;
        effecttest::ContextFixture<unsigned char, Task> fixture(map, area, PixelFormat(ColorModelRGB, 3, false));
        DummyAbortTester abort;
        ResolutionIndependence::DummyProgressUpdateSink progress;
        // The first index is the scale, the second the channel; row 0 is the full picture that row
        // 1 is measured against.
        double mean[2][3] = {};
        double spread[2][3] = {};
        const double scales[2] = {1.0, 2.0};
        for (int k = 0; k < 2; ++k) {
            // The context covers the same area for both scales, so the two layers have equally
            // many samples and only the scale argument differs.
            const auto layer = MakePreparedSwirl<unsigned char>(Settings::Read(map), fixture.context, scales[k], abort,
                                                                progress, 1, serial);
            ASSERT_TRUE(layer);
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0.0, squares = 0.0;
                for (int32_t y = 0; y < area.bottom; ++y)
                    for (int32_t x = 0; x < area.right; ++x) {
                        const double v = layer->colorLayer.PixelAddress(x, y)[ch];
                        sum += v;
                        squares += v * v;
                    }
                const double n = static_cast<double>(area.Area());
                mean[k][ch] = sum / n;
                // The standard deviation, as the root of the mean square less the squared mean. In
                // a flat channel rounding can push that difference just below 0, where sqrt would
                // give NaN, so it is held at 0.
                spread[k][ch] = std::sqrt(std::max(0.0, squares / n - mean[k][ch] * mean[k][ch]));
            }
        }
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(std::string(c.colour) + " channel " + std::to_string(ch));
            EXPECT_NEAR(mean[1][ch], mean[0][ch], 1.5);
            // Where the full layer hardly varies, a ratio of spreads says little, so it is tested
            // only above 5 levels.
            if (spread[0][ch] > 5.0) {
                // Averaging four independent samples, such as a 2 x 2 block, halves the spread, so
                // the ratio should lie near 0.5: a full spread of 40 must come down to between 14
                // and 26.
                EXPECT_GT(spread[1][ch], 0.35 * spread[0][ch]);
                EXPECT_LT(spread[1][ch], 0.65 * spread[0][ch]);
            }
        }
    }
}

} // namespace
} // namespace didora::swirl
