// The Ripples filter: parameter declaration, what it answers for every
// setting, the translation of the previous version's settings, the render
// area, and the reading of a setting with its ranges.

#include "effects/Ripples/RipplesFilter.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::ripples {
namespace {

using effecttest::SizeValueText;

const auto MakeRipplesFilter = &effecttest::MakeDeclaredEffect<RipplesFilter>;
const auto DefaultRipplesParameters = &effecttest::EffectDefaults<RipplesFilter>;

// Holds the declaration table against the expected code, type, default and label of the saved
// parameters, so a changed default or text has to be changed here as well. The last check pins the
// factor that scales an adaptive wavelength; SizesOfARender computes with the same 0.07.
TEST(RipplesFilterTest, DeclaresElevenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<RipplesFilter> filter = MakeRipplesFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("RIpm"), kTypeInt, FourCC("RIpu"), "Ripple Generator"},
        {FourCC("RInr"), kTypeInt, 3, "Number of Raindrops"},
        {FourCC("RIfs"), kTypeString, QStringLiteral("34 1179869540"), "Ripple Wavelength"},
        {FourCC("RIti"), kTypeDouble, 1.0, "Time"},
        {FourCC("RIla"), kTypeInt, 6, "Random Wave Amplitude"},
        {FourCC("RIls"), kTypeDouble, 1.5, "Random Wave Wavelength"},
        {FourCC("RIre"), kTypeInt, 100, "Refraction"},
        {FourCC("RIdo"), kTypeBool, true, "Draw outside selection"},
        {FourCC("RIra"), kTypeInt, 1, "Random Seed"},
        {FourCC("RIli"), kTypeString, QStringLiteral("60.000000 60.000000 50.000000 30.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("RIrm"), kTypeString, QStringLiteral("1*^*1*^*25*^*0*^*Nature - Beach.jpg"), "Reflection Map"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmrI"), cases);
    EXPECT_FLOAT_EQ(AdaptiveScaleFactor(kWavelength), 0.07f);
}

// Drawing outside the selection or rippling from its edge moves each side of the render rectangle
// out by 1000000 pixels; otherwise the rectangle comes back as given. For r the left side goes
// from 3 to -999997 and the right from 50 to 1000050.
TEST(RipplesFilterTest, AnswersNewLayerModeFourAndGrowsWhereTheWaterLiesEverywhere)
{
    const boost::shared_ptr<RipplesFilter> filter = MakeRipplesFilter();
    EXPECT_EQ(RipplesFilter::kEffectCode, FourCC("lmrI"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Ripples"));
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_TRUE(filter->SupportsCMYK());
    const Rect r(3, 4, 50, 60);
    const Rect all(3 - 1000000, 4 - 1000000, 50 + 1000000, 60 + 1000000);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        Rect expected;
    };
    // The two unreadable cases store a value that converts to neither a flag nor a number: the
    // result must be the unexpanded rectangle, as for false and for generator 0.
    const Case cases[] = {
        {"inside the selection, raindrops", {{kDrawOutside, false}, {kGenerator, kRaindrop}}, r},
        {"inside the selection, no generator", {{kDrawOutside, false}, {kGenerator, kNoGenerator}}, r},
        {"edge ripples lie outside", {{kDrawOutside, false}, {kGenerator, kSelectionEdge}}, all},
        {"drawn outside", {{kDrawOutside, true}, {kGenerator, kRaindrop}}, all},
        {"unreadable flag counts as false", {{kDrawOutside, QVariantMap()}}, r},
        {"unreadable generator counts as 0", {{kDrawOutside, false}, {kGenerator, QStringLiteral("x")}}, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterMap map = effecttest::WithValues(DefaultRipplesParameters(), c.values);
        // Neither the scale of 2.0 nor the 100 x 100 rectangle shows in the expected result: the
        // growth is a fixed distance that is not scaled with the preview and not clipped.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), c.expected);
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
    }
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
}

// Takes legacy settings through ReadSettingsXml, then UpgradeParameters, then Settings::Read, and
// compares the seed and the two composed texts. The old lighting numbers are carried over
// unchanged, while the map strength is halved: 80 becomes 40 and 50 becomes 25.
TEST(RipplesFilterTest, OlderSettingsTranslate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QString>> params;
        int32_t seed;
        QString lighting;
        QString map;
    };
    const Case cases[] = {
        // Without lighting or map keys: zeros and the grey of an empty colour
        // text, and a map from the factory list with no name.
        {"no old keys",
         {{kRaindrops, QStringLiteral("5")}},
         0,
         QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "),
         QStringLiteral("1*^*1*^*0*^*0*^*")},
        // A legacy strength of 80 becomes 40.
        {"all old keys",
         {{kLegacySeed, QStringLiteral("12")},
          {FourCC("Drct"), QStringLiteral("30")},
          {FourCC("INcl"), QStringLiteral("70")},
          {FourCC("Brgh"), QStringLiteral("40")},
          {FourCC("Shrp"), QStringLiteral("60")},
          {FourCC("Clr "), QStringLiteral("RGB: 255 250 200 ")},
          {kLegacyUseMap, QStringLiteral("1")},
          {kLegacyMapFile, QStringLiteral("Sky - Dusk.jpg")},
          {kLegacyMapStrength, QStringLiteral("80")},
          {kLegacyMapBlur, QStringLiteral("30")},
          {kLegacyFactoryMap, QStringLiteral("false")}},
         12,
         QStringLiteral("30.000000 70.000000 40.000000 60.000000 RGB: 255 250 200 "),
         QStringLiteral("1*^*0*^*40*^*30*^*Sky - Dusk.jpg")},
        {"map switched off",
         {{kLegacyUseMap, QStringLiteral("0")}, {kLegacyMapStrength, QStringLiteral("50")}},
         0,
         QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "),
         QStringLiteral("0*^*1*^*25*^*0*^*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::shared_ptr<RipplesFilter> filter = MakeRipplesFilter();
        ParameterMap map = DefaultRipplesParameters();
        map[kLegacySeed] = 0;
        // A strength that the setting text does not mention must not survive from the map: kept,
        // this 66 would be halved to 33, where the case without old keys expects 0.
        map[kLegacyMapStrength] = 66;
        QString log;
        // Reading has to come before the upgrade, which builds the new texts from the legacy keys
        // in the map. Map flags that the text lacks end at 1 on this path, whereas upgrading a
        // bare map gives 0 for both.
        ASSERT_TRUE(
            filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("Ripples"), map, log))
            << log.toStdString();
        filter->UpgradeParameters(map, QStringLiteral("Ripples"));
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.seed, c.seed);
        EXPECT_EQ(s.lighting, c.lighting);
        EXPECT_EQ(s.reflectionMap, c.map);
        // The upgrade leaves the legacy map keys in the parameter map beside the new text instead
        // of removing them.
        for (int32_t code : {kLegacyUseMap, kLegacyMapFile, kLegacyMapStrength, kLegacyMapBlur, kLegacyFactoryMap})
            EXPECT_TRUE(map.contains(code));
    }
}

// With neither defaults nor old values the upgrade still adds the legacy seed key, yet the new
// seed ends as an invalid QVariant, which Settings::Read turns into 0. The reflection map text
// comes out with both flags, strength and blur at 0 and an empty name.
TEST(RipplesFilterTest, UpgradeOfABareMapLeavesTheSeedEmpty)
{
    const boost::shared_ptr<RipplesFilter> filter = MakeRipplesFilter();
    ParameterMap map;
    filter->UpgradeParameters(map, QStringLiteral("Ripples"));
    EXPECT_TRUE(map.contains(kLegacySeed));
    EXPECT_FALSE(map.value(kRandomSeed).isValid());
    EXPECT_EQ(Settings::Read(map).seed, 0);
    EXPECT_EQ(ParameterValueAsString(map, kReflectionMap), QStringLiteral("0*^*0*^*0*^*0*^*"));
}

// Settings::Read limits what a stored value can ask for: raindrops to 0..10, amplitude and
// refraction to 0..100 and the random waves' wavelength to 0..5. The cases go past both ends of
// these ranges to show that a value is cut to the nearer end rather than rejected or wrapped.
TEST(RipplesFilterTest, SettingsKeepCountsSizesAndDivisorsToTheirRanges)
{
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t code;
        QVariant value;
        double expected;
    };
    const Case cases[] = {
        // A negative count cannot size the drops; a huge one costs its work at
        // every pixel.
        {"raindrops negative", kRaindrops, -5, 0},
        {"raindrops huge", kRaindrops, kMax, 10},
        {"raindrops 7", kRaindrops, 7, 7},
        {"amplitude negative", kWaveAmplitude, kMin, 0},
        {"amplitude huge", kWaveAmplitude, 5000, 100},
        // The random waves' wavelength: 0 gives them no height (and the
        // noise field keeps its cell above 0).
        {"wave wavelength 0", kWaveWavelength, 0.0, 0.0},
        {"wave wavelength below the panel", kWaveWavelength, 0.05, 0.05},
        {"wave wavelength negative", kWaveWavelength, -2.0, 0.0},
        {"wave wavelength huge", kWaveWavelength, 1e300, 5.0},
        {"refraction huge", kRefraction, 1000, 100},
        {"refraction negative", kRefraction, -1, 0},
        // Time is not a size: kept as stored.
        {"time 250", kTime, 250.0, 250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = Settings::Read(effecttest::WithValues(DefaultRipplesParameters(), {{c.code, c.value}}));
        // Picks the field that belongs to the case's code; any code not named here falls through
        // to the time, so a case for another parameter needs its own branch.
        const double got = c.code == kRaindrops        ? s.raindrops
                           : c.code == kWaveAmplitude  ? s.waveAmplitude
                           : c.code == kWaveWavelength ? s.waveWavelength
                           : c.code == kRefraction     ? s.refraction
                                                       : s.time;
        EXPECT_DOUBLE_EQ(got, c.expected);
    }
    // A wavelength of 0 would make the wave number 2 pi / 0: the panel's
    // smallest wavelength is 1 (pixel or percent).
    for (const QString& text : {SizeValueText(kScalingModeFixed, 0), SizeValueText(kScalingModeAdaptive, 0),
                                QStringLiteral("nan 1179870840"), SizeValueText(kScalingModeFixed, -50)}) {
        SCOPED_TRACE(text.toStdString());
        const Settings s = Settings::Read(effecttest::WithValues(DefaultRipplesParameters(), {{kWavelength, text}}));
        // Zero in either scaling mode, a value that is no number and a negative one all end at the
        // floor of 1. NaN is worth its own case because it fails every ordered comparison and
        // would slip through a plain `<` test.
        EXPECT_EQ(s.wavelength.value, 1.0);
    }
}

// Follows the sizes from the setting to the values the kernel uses. At scale 1 a wavelength of 7
// gives B = 0.6 x 7 = 4.2, C = 2 x 4.2 x 50 / 100 = 4.2 and H = 8.4; at scale 2 w is 3.5, and B, C
// and H are half as large.
TEST(RipplesFilterTest, SizesOfARender)
{
    // A 600 x 800 reference has a diagonal of 1000: 10 % at the factor 0.07
    // is 7 full-resolution pixels.
    const Settings s = Settings::Read(effecttest::WithValues(
        DefaultRipplesParameters(),
        {{kWavelength, SizeValueText(kScalingModeAdaptive, 10)}, {kWaveAmplitude, 50}, {kWaveWavelength, 2.0}}));
    struct Case {
        double scale;
        int32_t Q;
    };
    // The pixel scale is rounded to an integer for the waves' points (kept
    // as it is at scales such as 1.5); zoomed in beyond 2:1 it stays 1.
    for (const Case& c : {Case{1.0, 1}, Case{2.0, 2}, Case{1.5, 2}, Case{2.4, 2}, Case{3.5, 4}, Case{0.3, 1}}) {
        SCOPED_TRACE(c.scale);
        const RippleSizes z = SizesOf(s, Rect(0, 0, 600, 800), c.scale);
        EXPECT_FLOAT_EQ(z.lambda, 7.0f);
        EXPECT_FLOAT_EQ(z.w, static_cast<float>(7.0 / c.scale));
        EXPECT_DOUBLE_EQ(z.B, 0.6 * z.w);
        EXPECT_DOUBLE_EQ(z.C, 2.0 * z.B * 50 / 100.0);
        EXPECT_DOUBLE_EQ(z.H, z.B + z.C);
        // Plain rounding would turn 0.3 into 0 and bring all the waves' points together at the
        // origin, hence the floor of 1; 2.4 goes down to 2 and 3.5 up to 4.
        EXPECT_EQ(z.Q, c.Q);
    }
    // An empty reference makes no wavelength: flat water, no reach.
    const RippleSizes none = SizesOf(s, Rect(), 1.0);
    EXPECT_EQ(none.lambda, 0.0f);
    // The reach does not drop to 0 with flat water: a chunk's input is still grown by 3 pixels.
    EXPECT_EQ(RefractionReach(none), 3);
}

} // namespace
} // namespace didora::ripples
