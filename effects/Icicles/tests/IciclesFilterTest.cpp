// The Icicles filter: parameter declaration, identity, the render area, the
// translation of the previous version's presets, the reading of a setting and
// the factory presets.

#include "effects/Icicles/IciclesFilter.h"
#include "effects/Icicles/IciclesKernels.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::icicles {
namespace {

using effecttest::SizeValueText;

// The helper templates bound to IciclesFilter, called like plain functions. A test takes the
// defaults into its own ParameterMap before changing them, so no test sees another's values.
const auto MakeIciclesFilter = &effecttest::MakeDeclaredEffect<IciclesFilter>;
const auto DefaultIciclesParameters = &effecttest::EffectDefaults<IciclesFilter>;

TEST(IciclesFilterTest, DeclaresFourteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<IciclesFilter> filter = MakeIciclesFilter();
    // In declaration order, as presets and the panel know them.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("ICil"), kTypeString, QStringLiteral("39 1179869540"), "Maximum Length"},
        {FourCC("ICiw"), kTypeString, QStringLiteral("41 1179869540"), "Width"},
        {FourCC("ICid"), kTypeInt, 48, "Density"},
        {FourCC("ICip"), kTypeInt, 75, "Pointedness"},
        {FourCC("ICir"), kTypeInt, 12, "Icicle Regularity"},
        {FourCC("ICri"), kTypeString, QStringLiteral("16 1179869540"), "Ice Height"},
        {FourCC("ICes"), kTypeBool, false, "Ice on entire selection"},
        {FourCC("ICic"), kTypeString, QStringLiteral("RGB: 203 217 227 "), "Ice Color"},
        {FourCC("ICio"), kTypeInt, 20, "Opacity"},
        {FourCC("ICre"), kTypeInt, 75, "Refraction"},
        {FourCC("ICrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("ICli"), kTypeString, QStringLiteral("160.000000 60.000000 50.000000 80.000000 RGB: 255 255 255 "),
         "Lighting"},
        {FourCC("ICss"), kTypeInt, 100, "Shadow Strength"},
        {FourCC("ICsc"), kTypeString, QStringLiteral("RGB: 9 46 101 "), "Shadow Color"},
    };
    // Declarations() is held against this table, so a change to a parameter's code, type, default
    // or text has to be made here as well. Size defaults are text: the amount, then the number of
    // its scaling mode.
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmiC"), cases);
}

TEST(IciclesFilterTest, IdentityAndLayerMode)
{
    const boost::shared_ptr<IciclesFilter> filter = MakeIciclesFilter();
    EXPECT_EQ(IciclesFilter::kEffectCode, FourCC("lmiC"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Icicles"));
    EXPECT_TRUE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    // The mode is 4 for the defaults and for an empty map alike, so NewLayerMode must not depend
    // on a parameter being present.
    EXPECT_EQ(filter->NewLayerMode(0, DefaultIciclesParameters()), 4);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 4);
}

TEST(IciclesFilterTest, RenderAreaGrowsOnlyTheBottomByTheMaximumLength)
{
    // The reference rectangle's diagonal is 100 pixels.
    const Rect reference(0, 0, 60, 80);
    // Deliberately unlike the reference rectangle: its own diagonal is about 56.4, which would
    // give 18 rows instead of 32, so measuring the wrong rectangle fails the first case.
    const Rect r(5, 6, 50, 40);
    struct Case {
        const char* name;
        QString length;
        double scale;
        int32_t growth;
    };
    const Case cases[] = {
        {"defaults: 39 % x 0.8 of the diagonal", SizeValueText(kScalingModeAdaptive, 39), 1.0, 32},
        {"preview scale", SizeValueText(kScalingModeAdaptive, 39), 2.0, 16},
        {"pixels", SizeValueText(kScalingModeFixed, 12.5), 1.0, 13},
        {"zero", SizeValueText(kScalingModeFixed, 0), 1.0, 0},
        {"negative", SizeValueText(kScalingModeAdaptive, -20), 1.0, 0},
        {"beyond the panel", SizeValueText(kScalingModeFixed, 90000), 1.0, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultIciclesParameters();
        map[kMaximumLength] = c.length;
        // Left, top and right are expected back unchanged; icicles only hang downwards.
        EXPECT_EQ(MakeIciclesFilter()->ExpandRenderRect(r, reference, c.scale, map), Rect(5, 6, 50, 40 + c.growth));
    }
}

// Sizes are clamped on reading, and so are regularity (-16..150) and refraction (0..100). Density,
// pointedness, shadow strength and opacity arrive exactly as stored, even at the limits of
// int32_t, so the code that computes with them has to cope with any integer.
TEST(IciclesFilterTest, SettingsKeepOnlyTheHazardBounds)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // The code says where the value is stored in the map and the member pointer where Settings
    // puts it; both must name the same parameter, or the case checks a field that still holds its
    // default.
    struct SizeCase {
        const char* name;
        int32_t code;
        MultiModeValue Settings::*field;
        QString value;
        MultiModeValue expected;
    };
    const auto width = &Settings::width;
    const auto ice = &Settings::iceHeight;
    const auto length = &Settings::maximumLength;
    // Widths and ice heights below the panel render as stored down to 0
    // (nothing drawn); their upper ends stay the panel's.
    const SizeCase sizes[] = {
        {"width 0 %", kWidth, width, SizeValueText(kScalingModeAdaptive, 0), MultiModeValue(kScalingModeAdaptive, 0)},
        {"width 4 px", kWidth, width, SizeValueText(kScalingModeFixed, 4), MultiModeValue(kScalingModeFixed, 4)},
        {"width -3 px", kWidth, width, SizeValueText(kScalingModeFixed, -3), MultiModeValue(kScalingModeFixed, 0)},
        {"width unreadable", kWidth, width, QStringLiteral("wide 1179870840"), MultiModeValue(kScalingModeFixed, 0)},
        {"width huge", kWidth, width, SizeValueText(kScalingModeFixed, 1e7), MultiModeValue(kScalingModeFixed, 800)},
        {"width valid", kWidth, width, SizeValueText(kScalingModeAdaptive, 41),
         MultiModeValue(kScalingModeAdaptive, 41)},
        {"ice height 0 %", kIceHeight, ice, SizeValueText(kScalingModeAdaptive, 0),
         MultiModeValue(kScalingModeAdaptive, 0)},
        {"ice height 2 px", kIceHeight, ice, SizeValueText(kScalingModeFixed, 2), MultiModeValue(kScalingModeFixed, 2)},
        {"ice height huge", kIceHeight, ice, SizeValueText(kScalingModeFixed, 1e9),
         MultiModeValue(kScalingModeFixed, 500)},
        {"length below 0", kMaximumLength, length, SizeValueText(kScalingModeFixed, -3),
         MultiModeValue(kScalingModeFixed, 0)},
        {"length huge", kMaximumLength, length, SizeValueText(kScalingModeFixed, 9e4),
         MultiModeValue(kScalingModeFixed, 4000)},
    };
    // Clamping keeps the scaling mode: 0 % stays an adaptive 0 and does not turn into 0 pixels.
    // Text whose amount cannot be read becomes 0 pixels, not the declared default, so a damaged
    // width draws no icicles.
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        // One value is laid over the defaults for each case, so a wrong result points to that
        // parameter alone.
        const Settings s = Settings::Read(effecttest::WithValues(DefaultIciclesParameters(), {{c.code, c.value}}));
        // Member access binds tighter than the pointer-to-member operator, so this reads as
        // s.*(c.field).
        EXPECT_EQ(s.*c.field, c.expected);
    }
    struct IntCase {
        int32_t code;
        int32_t Settings::*field;
        int32_t stored;
        int32_t expected;
    };
    const auto density = &Settings::density;
    const auto pointedness = &Settings::pointedness;
    const auto regularity = &Settings::regularity;
    const auto refraction = &Settings::refraction;
    const auto shadow = &Settings::shadowStrength;
    const IntCase ints[] = {
        {kDensity, density, kMax, kMax},
        {kDensity, density, -40, -40},
        {kPointedness, pointedness, 180, 180},
        {kPointedness, pointedness, kMin, kMin},
        {kRegularity, regularity, 150, 150},
        {kRegularity, regularity, 151, 150},
        {kRegularity, regularity, -16, -16},
        {kRegularity, regularity, -17, -16},
        {kRefraction, refraction, kMax, 100},
        {kRefraction, refraction, -5, 0},
        {kShadowStrength, shadow, 250, 250},
        {kShadowStrength, shadow, -60, -60},
        {kOpacity, &Settings::opacity, kMax, kMax},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.code);
        // The code alone would not identify a failure, since several cases share one; regularity,
        // for example, is tried on both sides of each bound.
        SCOPED_TRACE(c.stored);
        const Settings s = Settings::Read(effecttest::WithValues(DefaultIciclesParameters(), {{c.code, c.stored}}));
        EXPECT_EQ(s.*c.field, c.expected);
    }
    ParameterMap map = DefaultIciclesParameters();
    map[kRefraction] = kMax;
    // The sigma follows the clamped refraction: the largest integer counts as 100 and gives 3.0,
    // against 2.5 at the default of 75. This keeps the blur, and with it the source area a render
    // asks for, bounded whatever a preset holds.
    EXPECT_DOUBLE_EQ(Settings::Read(map).BlurSigma(), 3.0);
}

TEST(IciclesFilterTest, SetUpReadsTheRenderAreaGrownByTheBlurReach)
{
    // Refraction 75: sigma 2.5, reach 30 + ceil(7.5) + 2 = 40 around the area
    // (the selection grown below by the maximum length), within the frame.
    RenderContext<unsigned char> context;
    ParameterMap map = DefaultIciclesParameters();
    // A length in pixels keeps the frame out of the sum: the default 39 % would come to 156 rows
    // here, as the diagonal of 400 x 300 is 500.
    map[kMaximumLength] = SizeValueText(kScalingModeFixed, 20);
    // The context holds only the map's address, so the map has to outlive the calls below.
    context.parameters = &map;
    context.imageRect = Rect(0, 0, 400, 300);
    context.referenceRect = context.imageRect;
    context.scaledFilterRect = context.imageRect;
    context.outputRect = context.imageRect;
    context.scaledSelectionRect = Rect(100, 50, 200, 150);
    // The selection's bottom goes from 150 to 170 by the length, then every side moves out by 40:
    // 100 - 40 = 60, 50 - 40 = 10, 200 + 40 = 240 and 170 + 40 = 210. Growing by the length on all
    // sides would fail here.
    EXPECT_EQ(IciclesSourceRect(context), Rect(60, 10, 240, 210));
    context.scaledSelectionRect = Rect(10, 5, 390, 290);
    // Here the grown area would run from -30, -35 to beyond 400 and 300, so all four sides are cut
    // back to the frame.
    EXPECT_EQ(IciclesSourceRect(context), Rect(0, 0, 400, 300));
}

// Translation takes two steps in a fixed order: ReadSettingsXml brings the old codes into the map,
// then UpgradeParameters carries them over to the present ones. Three old values move to one
// parameter each, while the light's separate values are joined into the single lighting text.
TEST(IciclesFilterTest, OldSettingsTranslate)
{
    const boost::shared_ptr<IciclesFilter> filter = MakeIciclesFilter();
    ParameterMap map = DefaultIciclesParameters();
    // These placeholders differ from the values in the XML below, so 7, 55 and the colour 1 2 3
    // can only come from reading it. They also differ from the declared defaults 1, 100 and 9 46
    // 101, so an upgrade that did nothing would be noticed.
    map[FourCC("RndS")] = 1;
    map[FourCC("ICdl")] = 0;
    map[FourCC("ICdc")] = QString();
    QString log;
    ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({{FourCC("RndS"), QStringLiteral("7")},
                                                   {FourCC("ICdl"), QStringLiteral("55")},
                                                   {FourCC("ICdc"), QStringLiteral("RGB: 1 2 3 ")},
                                                   {FourCC("Drct"), QStringLiteral("200")},
                                                   {FourCC("INcl"), QStringLiteral("40")},
                                                   {FourCC("Brgh"), QStringLiteral("60")},
                                                   {FourCC("Clr "), QStringLiteral("RGB: 10 20 30 ")}}),
                                        QStringLiteral("Icicles"), map, log))
        << log.toStdString();
    filter->UpgradeParameters(map, QStringLiteral("Icicles"));
    EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), 7);
    EXPECT_EQ(ParameterValueAsInt(map, kShadowStrength), 55);
    EXPECT_EQ(map.value(kShadowColor).toString(), QStringLiteral("RGB: 1 2 3 "));
    // 'Shrp' absent from the old setting: the seeded 0.0.
    EXPECT_EQ(map.value(kLighting).toString(), QStringLiteral("200.000000 40.000000 60.000000 0.000000 RGB: 10 20 30 "));
}

// Without old values the upgrade does not fall back to the defaults: seed, shadow strength and
// shadow colour are overwritten with invalid values although the map held valid ones. Anyone
// making the upgrade skip missing codes changes this pinned behaviour.
TEST(IciclesFilterTest, UpgradeOfABareMapCarriesEmptyOldValues)
{
    const boost::shared_ptr<IciclesFilter> filter = MakeIciclesFilter();
    ParameterMap map = DefaultIciclesParameters();
    map.remove(FourCC("RndS"));
    filter->UpgradeParameters(map, QStringLiteral("Icicles"));
    for (int32_t code : {FourCC("RndS"), FourCC("ICdl"), FourCC("ICdc"), kRandomSeed, kShadowStrength,
                         kShadowColor}) {
        // Presence is checked first because value() also returns an invalid QVariant for a missing
        // key; the second check alone could not tell an empty entry from none.
        ASSERT_TRUE(map.contains(code)) << code;
        EXPECT_FALSE(map.value(code).isValid()) << code;
    }
}

TEST(IciclesFilterTest, FactoryPresetsReadBackAndRender)
{
    // The preset directory is a macro that must expand to a string literal, as QStringLiteral
    // accepts nothing else.
    effecttest::ExpectFactoryPresets(MakeIciclesFilter(), kIdentity.code, Declarations(),
                                     QStringLiteral(DIDORA_PRESET_SOURCE_DIR), 3);
}

} // namespace
} // namespace didora::icicles
