// The Texture Noise filter: its thirteen parameters, what it answers for
// every setting, the reading of a setting, and the translation of the
// previous version's settings (texture indices to codes, fills, seeds).

#include "effects/TextureNoise/TextureNoiseFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <limits>

namespace didora::texturenoise {
namespace {

using effecttest::SizeValueText;

// Plain function pointers to the shared helpers, instantiated for this filter, so the tests below
// can call them by a short name.
const auto MakeTextureNoiseFilter = &effecttest::MakeDeclaredEffect<TextureNoiseFilter>;
const auto DefaultTextureNoiseParameters = &effecttest::EffectDefaults<TextureNoiseFilter>;

TEST(TextureNoiseFilterTest, DeclaresThirteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<TextureNoiseFilter> filter = MakeTextureNoiseFilter();
    // Each row gives the key, the stored type, the default and the label. The colour source is one
    // text holding the fill mode's number and two colours, separated by bars; the feature-size
    // test below reads this same default back as kLayerFillMode2 with only the first colour in
    // use.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("TNcs"), kTypeString, QStringLiteral("1718174258|RGB: 180 107 52 |RGB: 192 192 192 "), "Color Source"},
        {FourCC("TNhu"), kTypeInt, 3, "Hue Noise"},
        {FourCC("TNsa"), kTypeInt, 6, "Saturation Noise"},
        {FourCC("TNbr"), kTypeInt, 10, "Brightness Noise"},
        {FourCC("TNop"), kTypeInt, 0, "Opacity Noise"},
        {FourCC("TNdi"), kTypeInt, 0, "Rotate Texture"},
        {FourCC("TNpa"), kTypeInt, FourCC("TNsf"), "Texture"},
        {FourCC("TNlw"), kTypeString, QStringLiteral("5 1179869540"), "Texture Feature Width"},
        {FourCC("TNlh"), kTypeString, QStringLiteral("5 1179869540"), "Texture Feature Height"},
        {FourCC("TNro"), kTypeInt, 50, "Fractal Roughness"},
        {FourCC("TNin"), kTypeBool, false, "Invert texture"},
        {FourCC("TNst"), kTypeBool, false, "Seamless tile"},
        {FourCC("TNrs"), kTypeInt, 1, "Random Seed"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmtN"), cases);
    const EffectParameterDeclaration* texture = FindDeclaration(Declarations(), kTexture);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_TRUE(texture);
    // Vectors compare element by element, so the order of the choices is pinned as well as their
    // codes. The default, TNsf, is the second entry.
    EXPECT_EQ(texture->choices, (std::vector<int32_t>{FourCC("TNsl"), FourCC("TNsf"), FourCC("TNwf"), FourCC("TNc1"),
                                                      FourCC("TNc2"), FourCC("TNc3")}));
}

TEST(TextureNoiseFilterTest, RefusesCmykAndAnswersTheSameForEverySetting)
{
    const boost::shared_ptr<TextureNoiseFilter> filter = MakeTextureNoiseFilter();
    EXPECT_EQ(TextureNoiseFilter::kEffectCode, FourCC("lmtN"));
    EXPECT_STREQ(TextureNoiseFilter::kDisplayName, "Texture Noise");
    EXPECT_EQ(filter->InternalName(), QStringLiteral("TextureNoise"));
    EXPECT_FALSE(filter->SupportsCMYK());
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("TextureNoise")).isEmpty());
    // The full defaults and an empty map stand at the two ends: equal answers from both show that
    // the filter does not look up its parameters here.
    for (const ParameterMap& map : {DefaultTextureNoiseParameters(), ParameterMap()}) {
        EXPECT_EQ(filter->NewLayerMode(0, map), 4);
        const Rect r(3, 4, 50, 60);
        // The noise is worked out from a pixel's own position and colour without reading
        // neighbours, so the rectangle needs no margin and comes back unchanged.
        EXPECT_EQ(filter->ExpandRenderRect(r, Rect(0, 0, 100, 100), 2.0, map), r);
    }
}

TEST(TextureNoiseFilterTest, TextureCodesFromStoredValuesAndLegacyIndices)
{
    // The two ends of int32_t would expose a reader that indexes a table after checking only one
    // bound.
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t index;
        int32_t code;
    };
    // Indices 0 to 5 map to the six codes in panel order. Anything outside that range, on either
    // side, falls back to Smooth Fractal and not to the first entry, Smooth Lumps.
    const Case legacy[] = {{0, kSmoothLumps},      {1, kSmoothFractal},   {2, kWrinkledFractal}, {3, kDots},
                           {4, kCrinkles},         {5, kDiamonds},        {6, kSmoothFractal},   {-1, kSmoothFractal},
                           {kMin, kSmoothFractal}, {kMax, kSmoothFractal}};
    for (const Case& c : legacy)
        EXPECT_EQ(TextureFromLegacyIndex(c.index), c.code) << c.index;

    // A stored value other than the six codes reads as Smooth Fractal.
    for (int32_t code : {kSmoothLumps, kSmoothFractal, kWrinkledFractal, kDots, kCrinkles, kDiamonds})
        EXPECT_EQ(TextureFromStored(code), code);
    // 3 is the legacy index of Dots but no stored code, so it must fall back here. The two readers
    // are not interchangeable: an index has to be translated before it is read as a stored value.
    for (int32_t odd : {0, 3, -1, FourCC("TNc4"), kMax})
        EXPECT_EQ(TextureFromStored(odd), kSmoothFractal) << odd;
    ParameterMap map = DefaultTextureNoiseParameters();
    // A text that is no number has to end in the fallback too, since Settings::Read passes a
    // usable code on to the render.
    map[kTexture] = QStringLiteral("diamonds");
    EXPECT_EQ(Settings::Read(map).texture, kSmoothFractal);
    // A valid code through the same path shows that Read does not simply answer Smooth Fractal for
    // everything.
    map[kTexture] = kDots;
    EXPECT_EQ(Settings::Read(map).texture, kDots);
}

TEST(TextureNoiseFilterTest, SeamlessTilesSnapTheRotationToHalfTurns)
{
    struct Case {
        int32_t degrees;
        bool seamless;
        double used;
    };
    // The seamless results agree with floor(degrees / 180 + 0.5) x 180, so halves go upwards: 90
    // gives 180, -90 gives 0, 270 gives 360, and -91 gives -180. The largest int32_t lands on
    // 11930465 x 180 = 2147483700, which no longer fits an int32_t; the result therefore has to be
    // a double. Without seamless the angle passes through untouched.
    const Case cases[] = {
        {89, true, 0.0},     {90, true, 180.0},
        {-90, true, 0.0},    {270, true, 360.0},
        {-91, true, -180.0}, {89, false, 89.0},
        {-90, false, -90.0}, {std::numeric_limits<int32_t>::max(), true, 2147483700.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureRotationDegrees(c.degrees, c.seamless), c.used)
            << c.degrees << (c.seamless ? " seamless" : "");
}

TEST(TextureNoiseFilterTest, SettingsKeepTheFeatureSizesToTheirHardRanges)
{
    struct Case {
        const char* name;
        QString size;
        MultiModeValue expected;
    };
    // Fixed sizes are held to 0..1000 without rounding: -2 becomes 0, 1e12 becomes 1000, and 0.5
    // stays 0.5.
    const Case cases[] = {
        {"in range", SizeValueText(kScalingModeFixed, 250), MultiModeValue(kScalingModeFixed, 250)},
        // The fields keep their cells above 0: below the panel, as stored.
        {"zero pixels", SizeValueText(kScalingModeFixed, 0), MultiModeValue(kScalingModeFixed, 0)},
        {"half a pixel", SizeValueText(kScalingModeFixed, 0.5), MultiModeValue(kScalingModeFixed, 0.5)},
        {"negative pixels", SizeValueText(kScalingModeFixed, -2), MultiModeValue(kScalingModeFixed, 0)},
        {"huge pixels", SizeValueText(kScalingModeFixed, 1e12), MultiModeValue(kScalingModeFixed, 1000)},
        {"zero percent", SizeValueText(kScalingModeAdaptive, 0), MultiModeValue(kScalingModeAdaptive, 0)},
        {"missing: 50 %", QString(), MultiModeValue(kScalingModeAdaptive, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultTextureNoiseParameters();
        // Width and height get the same text, so one table covers both and a limit applied to only
        // one of them would show.
        map[kFeatureWidth] = c.size;
        map[kFeatureHeight] = c.size;
        const Settings s = Settings::Read(map);
        EXPECT_EQ(s.featureWidth, c.expected);
        EXPECT_EQ(s.featureHeight, c.expected);
    }
    // The colour source is read with one colour; an empty text is a grey fill.
    ParameterMap map = DefaultTextureNoiseParameters();
    // The saved default holds two colours, yet twoColors must read false: the render asks for
    // colour 0 alone.
    Settings s = Settings::Read(map);
    EXPECT_EQ(s.colorSource.mode, kLayerFillMode2);
    EXPECT_EQ(s.colorSource.Color(0).ToString(), QStringLiteral("RGB: 180 107 52 "));
    EXPECT_FALSE(s.colorSource.twoColors);
    map[kColorSource] = QString();
    s = Settings::Read(map);
    EXPECT_EQ(s.colorSource.mode, kLayerFillMode0);
    EXPECT_EQ(s.colorSource.Color(0).ToString(), QStringLiteral("RGB: 192 192 192 "));
}

TEST(TextureNoiseFilterTest, PreviousVersionSettingsAreTranslated)
{
    const boost::shared_ptr<TextureNoiseFilter> filter = MakeTextureNoiseFilter();
    struct Case {
        const char* name;
        // Key and text pairs as the old setting stores them; numbers and booleans are texts there
        // as well.
        std::vector<std::pair<int32_t, QString>> params;
        int32_t seed;
        bool seamless;
        int32_t rotation;
        QString colorSource;
        int32_t texture;
    };
    // The fill expected whenever the old setting gives no usable one: a mode number followed by
    // grey in both colour places.
    const QString grey = QStringLiteral("1718174256|RGB: 192 192 192 |RGB: 192 192 192 ");
    // In the full case, index 3 becomes Dots, the old fill colour takes the first colour place and
    // the second is filled with grey. An unknown fill mode such as 77 does not fail the upgrade
    // but gives the grey fill, and a missing texture counts as index 0, Smooth Lumps, while index
    // 6 and -1 give Smooth Fractal.
    const Case cases[] = {
        {"everything",
         {{kLegacySeed, QStringLiteral("5")},
          {kLegacyTile, QStringLiteral("true")},
          {kLegacyRotation, QStringLiteral("45")},
          {kLegacyFillMode, QString::number(kLayerFillMode2)},
          {kLegacyFillColor, QStringLiteral("RGB: 10 20 30 ")},
          {kTexture, QStringLiteral("3")},
          {kHueNoise, QStringLiteral("12")}},
         5,
         true,
         45,
         QStringLiteral("1718174258|RGB: 10 20 30 |RGB: 192 192 192 "),
         kDots},
        // No fill keys: a solid grey fill; no texture: index 0.
        {"no fill, no texture", {{kLegacySeed, QStringLiteral("2")}}, 2, false, 0, grey, kSmoothLumps},
        {"odd fill mode, texture 6",
         {{kLegacyFillMode, QStringLiteral("77")}, {kTexture, QStringLiteral("6")}},
         0,
         false,
         0,
         grey,
         kSmoothFractal},
        {"negative texture", {{kTexture, QStringLiteral("-1")}}, 0, false, 0, grey, kSmoothFractal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultTextureNoiseParameters();
        // Preset to the opposite of what the cases without a tile key expect, so a value that
        // survived the reading would be noticed.
        map[kLegacyTile] = true; // overwritten before the old setting is read
        map[kTexture] = 0;       // where the old setting keeps its index
        map[kLegacySeed] = 0;    // the common seed, as the composite's map holds it
        QString log;
        // Reading must come first: it puts the old values under their legacy keys, where the
        // upgrade finds them. It is a fatal check, since a failed read would leave the comparisons
        // below without meaning.
        ASSERT_TRUE(
            filter->ReadSettingsXml(effecttest::LegacySettingXml(c.params), QStringLiteral("TextureNoise"), map, log))
            << log.toStdString();
        // Seed, tiling and rotation move from a legacy key to a new one, but the texture keeps its
        // key: kTexture holds an index before this call and a code after it.
        filter->UpgradeParameters(map, QStringLiteral("TextureNoise"));
        EXPECT_EQ(ParameterValueAsInt(map, kRandomSeed), c.seed);
        EXPECT_EQ(ParameterValueAsBool(map, kSeamless), c.seamless);
        EXPECT_EQ(ParameterValueAsInt(map, kRotation), c.rotation);
        EXPECT_EQ(map.value(kColorSource).toString(), c.colorSource);
        // Read as a plain integer and not through Settings::Read, whose fallback would hide an
        // index left untranslated.
        EXPECT_EQ(map.value(kTexture).toInt(), c.texture);
        // Nothing is removed.
        for (int32_t key : {kLegacySeed, kLegacyTile, kLegacyRotation, kLegacyFillMode, kLegacyFillColor})
            EXPECT_TRUE(map.contains(key)) << key;
    }
    // A map that lacks the keys altogether gets them, empty, through the
    // index reads; the texture reads 0 and becomes Smooth Lumps.
    ParameterMap bare;
    filter->UpgradeParameters(bare, QStringLiteral("TextureNoise"));
    EXPECT_TRUE(bare.contains(kLegacySeed));
    // There was no old seed to carry over, so no number is invented for the new one.
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
    EXPECT_EQ(bare.value(kTexture).toInt(), kSmoothLumps);
    // A map with neither fill mode nor fill colour gets the same grey fill as an old setting
    // without them.
    EXPECT_EQ(bare.value(kColorSource).toString(), grey);
}

} // namespace
} // namespace didora::texturenoise
