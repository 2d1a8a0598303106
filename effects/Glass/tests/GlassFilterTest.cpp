// The Glass filter: its declaration table and default texts, the values it
// reads from a setting, the previous version's settings, how far its render
// area reaches, and the record its cells hand to the glass shader.

#include "effects/Glass/GlassFilter.h"
#include "effects/testing/EffectTestHelpers.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "surfaces/BevelSettings.h"

#include <gtest/gtest.h>

#include <QString>

namespace didora::glass {
namespace {

const auto SizeText = &effecttest::SizeValueText;
const auto Defaults = &effecttest::EffectDefaults<GlassFilter>;

// Compares the declared parameters with a table of key, type, default and display name. Settings
// are stored under these keys, so changing a key or a default text here changes how existing
// settings are read.
TEST(GlassFilterTest, DeclaresItsFifteenParametersInOrder)
{
    const auto filter = effecttest::MakeDeclaredEffect<GlassFilter>();
    effecttest::ExpectDeclarationTable(
        Declarations(), GlassFilter::kEffectCode,
        {
            {kWidth, kTypeString, QStringLiteral("50 1179869540"), "Bevel Width"},
            {kSmoothness, kTypeDouble, 10.0, "Smoothness"},
            {kRoundCorners, kTypeInt, 0, "Round Corners"},
            {kPlacement, kTypeInt, FourCC("beT0"), "Bevel Placement"},
            {kGlassColor, kTypeString, QStringLiteral("RGB: 94 240 242 "), "Glass Color"},
            {kOpacity, kTypeInt, 10, "Opacity"},
            {kTinting, kTypeInt, 30, "Tinting"},
            {kRefraction, kTypeInt, 100, "Refraction"},
            {kInnerShadowOpacity, kTypeInt, 75, "Inner Shadow Opacity"},
            {kDropShadowOpacity, kTypeInt, 75, "Drop Shadow Opacity"},
            {kShadowOffset, kTypeString, QStringLiteral("30 1179869540"), "Shadow Offset"},
            {kShadowGlow, kTypeInt, 0, "Shadow Glow"},
            {kLighting, kTypeString, QStringLiteral("90.000000 50.000000 75.000000 75.000000 RGB: 255 255 255 "),
             "Lighting"},
            {kReflectionMap, kTypeString, QStringLiteral("0*^*1*^*47*^*0*^*Abstract - Penny.jpg"), "Reflection Map"},
            {kProfile, kTypeString, QStringLiteral("CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504"),
             "Bevel Profile"},
        });
    // The trailing space is part of the code: a four-character code needs all four characters.
    EXPECT_EQ(kInnerShadowOpacity, FourCC("Fcs "));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Glass"));
    EXPECT_EQ(GlassFilter::kEffectCode, FourCC("lmgS"));
    EXPECT_EQ(filter->NewLayerMode(GlassFilter::kEffectCode, ParameterMap()), 4);
    EXPECT_TRUE(filter->PrefersShape());
}

// Covers two ways of treating bad input: a colour that can't be read is replaced by a fixed
// fallback, while a number out of range is either clamped (the sizes) or passed through (the round
// corners).
TEST(GlassFilterTest, ReadsTheGlassColourOverItsFallback)
{
    ParameterMap map = Defaults();
    // Component 1 is the second number of the default text "RGB: 94 240 242 ", which shows that
    // the text is parsed and the fallback is not used.
    EXPECT_EQ(Settings::Read(map).glassColor.components[1], 240);
    // Three kinds of unreadable value: text that is no colour, a null variant and a variant of
    // another type. Each must give the whole fallback 128, 128, 255 and not keep the default's 94,
    // 240, 242.
    for (const QVariant& unreadable : {QVariant(QStringLiteral("aqua")), QVariant(), QVariant(7)}) {
        map[kGlassColor] = unreadable;
        const KWColor c = Settings::Read(map).glassColor;
        EXPECT_EQ(c.components[0], 128);
        EXPECT_EQ(c.components[1], 128);
        EXPECT_EQ(c.components[2], 255);
    }
    // Sizes stay within their hard ranges; the round corners are read as
    // stored.
    map[kShadowOffset] = SizeText(kScalingModeFixed, 400);
    // Together with the offset above this checks the upper limit in both scaling modes: 400 in
    // fixed mode and 250 in adaptive mode both read back as 100.
    map[kWidth] = SizeText(kScalingModeAdaptive, 250);
    map[kRoundCorners] = -9;
    const Settings s = Settings::Read(map);
    EXPECT_EQ(s.shadowOffset.value, 100);
    EXPECT_EQ(s.width.value, 100);
    EXPECT_EQ(s.roundCorners, -9);
}

// Reading an old setting first writes a neutral value for the legacy keys and then applies what
// the XML holds. A key absent from the XML therefore ends with its seed, not with whatever the map
// held before the call.
TEST(GlassFilterTest, ReadingAnOldSettingSeedsTheLegacyKeysFirst)
{
    const auto filter = effecttest::MakeDeclaredEffect<GlassFilter>();
    ParameterMap map = Defaults();
    map[kLegacyReflectionOn] = true; // replaced by the seeded value
    QString log;
    filter->ReadSettingsXml(effecttest::LegacySettingXml({{kLegacyReflectionStrength, QStringLiteral("65")}}),
                            filter->InternalName(), map, log);
    // Only the strength 65 comes from the XML; the other twelve entries are seeds. The expected
    // variants also carry the type, so the strength given as text "65" has to arrive as a number.
    const std::vector<std::pair<int32_t, QVariant>> seeded = {
        {kLegacyBrightness, 0.0},    {kLegacySharpness, 0.0},         {kLegacyDirection, 0.0},
        {kLegacyInclination, 0.0},   {kLegacyColor, QString()},       {kLegacyCurveText, QString()},
        {kLegacyCurveType, 0},       {kLegacyBuiltinCurve, 0},        {kLegacyReflectionOn, false},
        {kLegacyMapName, QString()}, {kLegacyReflectionStrength, 65}, {kLegacyReflectionBlur, 0},
        {kLegacyFactoryMap, false},
    };
    for (const auto& s : seeded) {
        SCOPED_TRACE(s.first);
        // Checked apart from the value, because value() on a missing key returns an invalid
        // variant, and the failure would then not tell an absent key from a wrong one.
        ASSERT_TRUE(map.contains(s.first));
        EXPECT_EQ(map.value(s.first), s.second);
    }
}

// Runs the upgrade twice: on a setting whose legacy keys were seeded while reading XML, and on a
// map filled by hand with distinct numbers, which shows the place each legacy value takes in the
// new texts.
TEST(GlassFilterTest, UpgradeRebuildsLightingProfileAndMap)
{
    const auto filter = effecttest::MakeDeclaredEffect<GlassFilter>();
    ParameterMap seeded = NewParameterMap();
    QString log;
    filter->ReadSettingsXml(effecttest::LegacySettingXml({{kLegacyMapName, QStringLiteral("Sky - Dusk.jpg")}}),
                            filter->InternalName(), seeded, log);
    filter->UpgradeParameters(seeded, filter->InternalName());
    // The seeded zeros are read as present values; a map switched off stays
    // off whatever it names.
    EXPECT_EQ(seeded.value(kLighting).toString(),
              QStringLiteral("0.000000 0.000000 0.000000 0.000000 RGB: 192 192 192 "));
    // The flags, strength and blur are all seeded zeros, yet the name from the XML is carried
    // over, so the text still names a map that is switched off.
    EXPECT_EQ(seeded.value(kReflectionMap).toString(), QStringLiteral("0*^*0*^*0*^*0*^*Sky - Dusk.jpg"));
    EXPECT_EQ(seeded.value(kProfile).toString(), QStringLiteral("CustomCurve: 0 0 0"));

    ParameterMap old = NewParameterMap();
    old[kLegacyDirection] = 45.0;
    old[kLegacyInclination] = 60.0;
    old[kLegacyBrightness] = 70.0;
    old[kLegacySharpness] = -5.0; // clamped to 0
    old[kLegacyReflectionOn] = true;
    old[kLegacyMapName] = QStringLiteral("Sky - Dusk.jpg");
    old[kLegacyReflectionStrength] = 60;
    old[kLegacyReflectionBlur] = 5;
    old[kLegacyFactoryMap] = true;
    filter->UpgradeParameters(old, filter->InternalName());
    // The lighting text holds direction, inclination, brightness and sharpness in that order,
    // whatever order the keys were set in. No legacy colour is set here, and the result is the
    // same 192 grey that the empty seeded colour gave above.
    EXPECT_EQ(old.value(kLighting).toString(),
              QStringLiteral("45.000000 60.000000 70.000000 0.000000 RGB: 192 192 192 "));
    // Strength 60 comes before blur 5, and the name is last.
    EXPECT_EQ(old.value(kReflectionMap).toString(), QStringLiteral("1*^*1*^*60*^*5*^*Sky - Dusk.jpg"));
    // The upgrade adds the new values and leaves the legacy map name in place.
    EXPECT_TRUE(old.contains(kLegacyMapName));
}

// The growth is the sum of two independent parts, the reach of an outside bevel and the reach of
// the drop shadow. Too small a result would cut the effect off at the border of the render area.
TEST(GlassFilterTest, RenderAreaGrowsByTheOutsideBevelAndTheDropShadow)
{
    const auto filter = effecttest::MakeDeclaredEffect<GlassFilter>();
    // The sides 400 and 300 make the diagonal exactly 500, so adaptive sizes come out as whole
    // pixels: a tenth of it is 50, and 30 % of that is 15.
    const Rect reference(0, 0, 400, 300); // diagonal 500
    const Rect selection(100, 80, 200, 160);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, QVariant>> values;
        Rect rect;
        int32_t grow;
    };
    const QVariant outside = BevelPlacementOutside;
    // Each case lists only what differs from the defaults. The 17 + 29 case shows that both
    // reaches add up. When the selection equals the reference, outside placement adds nothing and
    // 29 remains. At offset 0 the shadow still needs ceil(2 + 0 + 1 x 3) = 5.
    const Case cases[] = {
        // 30 % of 0.1 x 500 = 15 pixels: ceil(2 + 15 + 4 x 3) = 29 = ceil(5 + 1.6 x 0.03 x 500)
        {"defaults", {}, selection, 29},
        {"inside, no drop shadow", {{kDropShadowOpacity, 0}}, selection, 0},
        {"outside 10 px, smoothness 60, no drop shadow",
         {{kPlacement, outside},
          {kWidth, SizeText(kScalingModeFixed, 10)},
          {kSmoothness, 60.0},
          {kDropShadowOpacity, 0}},
         selection,
         17},
        {"outside 10 px and the drop shadow",
         {{kPlacement, outside}, {kWidth, SizeText(kScalingModeFixed, 10)}, {kSmoothness, 60.0}},
         selection,
         17 + 29},
        {"whole image: the drop shadow only", {{kPlacement, outside}}, reference, 29},
        // An unreadable width is 50 %: 0.5 x 0.1 x 500 = 25 pixels, 25 + 0 + 1.
        {"unreadable width",
         {{kPlacement, outside}, {kWidth, QStringLiteral("wide")}, {kDropShadowOpacity, 0}},
         selection,
         26},
        {"shadow offset 0 px", {{kShadowOffset, SizeText(kScalingModeFixed, 0)}}, selection, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from the defaults, so no value leaks from one case into the
        // next.
        const ParameterMap map = effecttest::WithValues(Defaults(), c.values);
        EXPECT_EQ(filter->ExpandRenderRect(c.rect, reference, 1.0, map), c.rect.Inflated(c.grow));
    }
}

/// A context over a 120 x 90 area selected whole (no mask) at scale 1.
using Fixture = effecttest::ContextFixture<unsigned char, GlassRenderStageTask<unsigned char>>;

// Prepares a render without running a cell and checks the shader record field by field, then the
// rectangles and a few samples of the images it points to.
TEST(GlassFilterTest, HandsTheShaderTheValuesOfTheSetting)
{
    effecttest::MakeDeclaredEffect<GlassFilter>();
    ParameterMap map = Defaults();
    map[kWidth] = SizeText(kScalingModeFixed, 10);
    map[kShadowOffset] = SizeText(kScalingModeFixed, 20);
    // The leading 0 switches the map off but leaves its strength at 47. The record therefore still
    // gets 47 / 200 = 0.235, and it is the map without levels that prevents the reflection.
    map[kReflectionMap] = QStringLiteral("0*^*1*^*47*^*0*^*Abstract - Penny.jpg");
    map[kShadowGlow] = 35;
    Fixture f(map, Rect(0, 0, 120, 90));
    ResolutionIndependence::DummyProgressUpdateSink progress;
    // With a null cache the map is prepared for this call alone. The result must stay alive while
    // s is used, since s and the images its pointers refer to belong to it.
    const auto prepared = PrepareGlass<unsigned char>(Settings::Read(map), f.context, nullptr, f.abort, progress);
    const GlassShader<unsigned char>& s = prepared->shader;
    EXPECT_FLOAT_EQ(prepared->bevelWidth, 10.0f);
    EXPECT_FLOAT_EQ(s.maxHeight, 6.0f);              // (0.1 + 0.5) x 10
    EXPECT_EQ(s.reflectionStrength, 47.0f / 200.0f); // the map's strength / 200
    EXPECT_EQ(s.shadowBlur, 5.0f);                   // 1 + 20 / 5
    EXPECT_EQ(s.shadowOffset, 5.0f);
    EXPECT_EQ(s.refraction, 1.0f);
    // Exact comparison works because the percentage is scaled in double and rounded to float once:
    // 10 x 0.01 gives the float nearest to 0.1.
    EXPECT_EQ(s.opacity, 0.1f);
    EXPECT_EQ(s.tinting, 0.3f);
    EXPECT_EQ(s.innerShadowOpacity, 0.75f);
    EXPECT_EQ(s.dropShadowOpacity, 0.75f);
    EXPECT_EQ(s.shadowGlow, 0.35f);
    EXPECT_EQ(s.highlightSharpness, 0.5f);
    EXPECT_EQ(s.glassColor.components[0], 94);
    EXPECT_FALSE(s.shapeFromTransparency);
    ASSERT_TRUE(s.reflectionMap);
    EXPECT_EQ(s.reflectionMap->levelCount, 0); // source 0: nothing reflected
    // Placement is inside by default, so the reflection rectangle is the selection itself, with no
    // outside reach added.
    EXPECT_EQ(s.reflectRect, Rect(0, 0, 120, 90));
    // The edge mask covers the selection grown by the drop shadow (ceil(2 +
    // 20 + 5 x 3) = 37) and the bevel's own margin (ceil(0 + 2 + 10) = 12);
    // what only the cells read is kept over the output (and 2 pixels around
    // it for the heights).
    EXPECT_EQ(s.edgeMask->Bounds(), Rect(0, 0, 120, 90).Inflated(49));
    EXPECT_EQ(s.heights->Bounds(), Rect(0, 0, 120, 90).Inflated(2));
    EXPECT_EQ(prepared->shadows->drop.Bounds(), Rect(0, 0, 120, 90));
    EXPECT_EQ(prepared->shadows->inner.Bounds(), Rect(0, 0, 120, 90));
    // Deep inside the glass is full and at its top; far outside it is empty.
    EXPECT_EQ(*s.edgeMask->SampleAddress(60, 45), 255);
    // The point is 45 pixels from the nearest edge, far more than the bevel width of 10, so the
    // height has reached its maximum of 6.
    EXPECT_FLOAT_EQ(*s.heights->SampleAddress(60, 45), 6.0f);
    // x = -30 lies outside the selection but within the 49-pixel margin, so this reads a stored
    // sample of the mask and not its outside value.
    EXPECT_EQ(*s.edgeMask->SampleAddress(-30, 45), 0);
}

// Feeds hand-made distances to the mask function to pin its ramp, which is linear up to 1.5 pixels
// and full beyond, and its rounding at both depths.
TEST(GlassFilterTest, EdgeMaskFollowsTheDistanceToTheShapesFoot)
{
    SingleChannelImage<float> distance(Rect(0, 0, 5, 1));
    const float d[] = {0.0f, 0.75f, 1.0f, 1.5f, 7.0f};
    for (int32_t x = 0; x < 5; ++x)
        *distance.SampleAddress(x, 0) = d[x];
    DummyAbortTester never;
    const auto e8 = GlassShader<unsigned char>::MakeEdgeMask(distance, never);
    const auto e16 = GlassShader<unsigned short>::MakeEdgeMask(distance, never);
    // Products are truncated, not rounded: 0.75 / 1.5 x 255 = 127.5 gives 127, and 1 / 1.5 x 32768
    // = 21845.3 gives 21845. The distance 7 is clamped to full.
    const int expected8[] = {0, 127, 170, 255, 255};
    const int expected16[] = {0, 16384, 21845, 32768, 32768};
    for (int32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(*e8->SampleAddress(x, 0), expected8[x]) << x;
        EXPECT_EQ(*e16->SampleAddress(x, 0), expected16[x]) << x;
    }
    // Reads beyond the mask's rectangle must count as no glass.
    EXPECT_EQ(e8->outsideValue, 0);
}

} // namespace
} // namespace didora::glass
