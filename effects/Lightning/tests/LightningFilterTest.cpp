// The Lightning filter: parameter declaration, the end-point text, identity,
// render area, the translation of the previous version's seed, the points in
// pixels and the arc thickness.

#include "effects/Lightning/LightningFilter.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora::lightning {
namespace {

using effecttest::SizeValueText;

// Pointers to the shared helper templates, instantiated for this effect, so that the tests below
// call them like plain functions.
const auto MakeLightningFilter = &effecttest::MakeDeclaredEffect<LightningFilter>;
const auto DefaultLightningParameters = &effecttest::EffectDefaults<LightningFilter>;

// Spells out codes, types, defaults and names as literals instead of reading them from the table,
// so that a changed code or default, which would alter how saved settings are read, fails here.
TEST(LightningFilterTest, DeclaresThirteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<LightningFilter> filter = MakeLightningFilter();
    // The rows follow the declaration order. The 1 for 'LIrs' comes from SeedParameter, as its row
    // in the table names no default.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("LIip"), kTypeString, QStringLiteral("10 1179869540|10 1179869540|90 1179869540|90 1179869540"),
         "Start/End Points"},
        {FourCC("LItm"), kTypeBool, true, "Taper main arc"},
        {FourCC("LIth"), kTypeInt, 16, "Arc Thickness"},
        {FourCC("LIja"), kTypeInt, 92, "Jaggedness"},
        {FourCC("LIbr"), kTypeInt, 90, "Branching"},
        {FourCC("LIbs"), kTypeInt, 36, "Branch Spread"},
        {FourCC("LIrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("LIfs"), kTypeInt, 50, "Flash Size"},
        {FourCC("LIfp"), kTypeInt, 20, "Flash Perspective"},
        {FourCC("LIgw"), kTypeInt, 25, "Glow Width"},
        {FourCC("LIop"), kTypeInt, 73, "Glow Opacity"},
        {FourCC("LIic"), kTypeString, QStringLiteral("RGB: 255 255 255 "), "Inner Color"},
        {FourCC("LIoc"), kTypeString, QStringLiteral("RGB: 211 251 255 "), "Outer Color"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmLi"), cases);
}

// The render area is asked for with differing output rectangles, scales and maps, to show that
// only the reference rectangle counts.
TEST(LightningFilterTest, IdentityCapabilitiesAndTheWholeImageAsRenderArea)
{
    const boost::shared_ptr<LightningFilter> filter = MakeLightningFilter();
    EXPECT_EQ(LightningFilter::kEffectCode, FourCC("lmLi"));
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Lightning"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultLightningParameters()), 1);
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 1);
    EXPECT_TRUE(filter->PrefersInPreviewTool());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_FALSE(filter->PrefersShape());
    // The image rectangle grown by a million, whatever else is passed.
    const Rect image(0, 0, 640, 480);
    // 0 - 1,000,000 on the left and top, 640 + 1,000,000 and 480 + 1,000,000 on the right and
    // bottom.
    const Rect expected(-1000000, -1000000, 1000640, 1000480);
    EXPECT_EQ(filter->ExpandRenderRect(Rect(10, 20, 30, 40), image, 1.0, DefaultLightningParameters()), expected);
    EXPECT_EQ(filter->ExpandRenderRect(Rect(), image, 4.0, ParameterMap()), expected);
    // The right edge would be 2147483600 + 1,000,000, beyond the int32_t range, so it stops at
    // 2147483647; a wrapped sum would give a negative edge and an inverted rectangle. The other
    // three edges have room and move by the full million.
    EXPECT_EQ(filter->ExpandRenderRect(Rect(0, 0, 5, 5), Rect(2147483000, 0, 2147483600, 10), 1.0, ParameterMap()),
              Rect(2146483000, -1000000, 2147483647, 1000010));
}

/// A coordinate in percent or in pixels, without the constructor's bounds.
MultiModeValue Ad(double v)
{
    MultiModeValue m;
    m.mode = kScalingModeAdaptive;
    m.value = v;
    return m;
}

// The pixel counterpart of Ad: the value is stored as given, which lets the cases below use 9000
// or 1e300.
MultiModeValue Px(double v)
{
    MultiModeValue m;
    m.mode = kScalingModeFixed;
    m.value = v;
    return m;
}

// Covers reading the text, the state of a new object and the trip through text and back. In the
// texts 1179869540 is the adaptive mode (Ad) and 1179870840 the fixed one (Px).
TEST(LightningFilterTest, EndpointTexts)
{
    struct Case {
        const char* name;
        QString text;
        MultiModeValue sx, sy, ex, ey;
    };
    // Two levels of fallback are told apart here. Too few parts replace all four coordinates by 0,
    // 0, 100, 100, even if the parts present are well formed. With four or more parts a bad one
    // affects only itself: "7" and the empty part become 50 percent, while "1 12345" keeps its
    // value 1 and changes only the mode.
    const Case cases[] = {
        {"empty", QString(), Ad(0), Ad(0), Ad(100), Ad(100)},
        {"three parts", QStringLiteral("1 1179869540|2 1179869540|3 1179869540"), Ad(0), Ad(0), Ad(100), Ad(100)},
        {"four parts", QStringLiteral("10 1179869540|20 1179870840|30 1179869540|40 1179870840"), Ad(10), Px(20),
         Ad(30), Px(40)},
        {"five parts: the first four",
         QStringLiteral("1 1179869540|2 1179869540|3 1179869540|4 1179869540|5 1179869540"), Ad(1), Ad(2), Ad(3),
         Ad(4)},
        {"a part without a space", QStringLiteral("7|2 1179869540|3 1179869540|4 1179869540"), Ad(50), Ad(2), Ad(3),
         Ad(4)},
        {"an empty part", QStringLiteral("|2 1179869540|3 1179869540|4 1179869540"), Ad(50), Ad(2), Ad(3), Ad(4)},
        {"an unknown mode", QStringLiteral("1 12345|2 1179869540|3 1179869540|4 1179869540"), Ad(1), Ad(2), Ad(3),
         Ad(4)},
        {"beyond the usual range, kept", QStringLiteral("-20 1179869540|250 1179869540|9000 1179870840|4 1179869540"),
         Ad(-20), Ad(250), Px(9000), Ad(4)},
    };
    // The trace puts the case's name into a failure message, since the expectations share their
    // lines between all cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightningEndpoints points;
        points.FromString(c.text);
        EXPECT_EQ(points.startX, c.sx);
        EXPECT_EQ(points.startY, c.sy);
        EXPECT_EQ(points.endX, c.ex);
        EXPECT_EQ(points.endY, c.ey);
    }

    LightningEndpoints fresh;
    EXPECT_EQ(fresh.ToString(), QStringLiteral("50 1179869540|50 1179869540|50 1179869540|50 1179869540"));
    // Dimension 0 goes with the width and 1 with the height; swapped, a mode change would convert
    // x by the height.
    EXPECT_EQ(fresh.xScaler.dimension, 0);
    EXPECT_EQ(fresh.yScaler.dimension, 1);
    EXPECT_EQ(fresh.xScaler.key, FourCC("LIip"));
    // Six significant digits survive the round trip.
    fresh.startX = Ad(12.3456789);
    // One changed coordinate in each mode shows that the mode travels with its own value; the two
    // left at 50 percent show that the parts keep their order.
    fresh.endY = Px(20);
    LightningEndpoints back;
    back.FromString(fresh.ToString());
    EXPECT_EQ(back.startX, Ad(12.3457));
    EXPECT_EQ(back.endY, Px(20));
    // Precision is lost only in the first writing: 12.3457 already has six digits, so writing it
    // again gives the same text.
    EXPECT_EQ(back.ToString(), QStringLiteral("12.3457 1179869540|50 1179869540|50 1179869540|20 1179870840"));
}

// Two maps are upgraded: one that holds the older seed, and one with neither seed key.
TEST(LightningFilterTest, UpgradeCopiesTheGenericSeed)
{
    const boost::shared_ptr<LightningFilter> filter = MakeLightningFilter();
    ParameterMap map;
    map[kLegacySeed] = 7;
    filter->UpgradeParameters(map, QStringLiteral("Lightning"));
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 7);
    EXPECT_EQ(map.value(kLegacySeed).toInt(), 7);
    // The map began with one entry; the upgrade added 'LIrs' and left 'RndS' in place.
    EXPECT_EQ(map.size(), 2);

    ParameterMap bare;
    bare[kGlowWidth] = 3;
    filter->UpgradeParameters(bare, QStringLiteral("Lightning"));
    ASSERT_TRUE(bare.contains(kRandomSeed));
    ASSERT_TRUE(bare.contains(kLegacySeed));
    // The keys are present but their values are invalid, so contains() alone can't tell a copied
    // seed from a missing one.
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
    EXPECT_FALSE(bare.value(kLegacySeed).isValid());
    // The glow width set above plus the two keys that indexing added.
    EXPECT_EQ(bare.size(), 3);
    EXPECT_EQ(Settings::Read(bare).seed, 0);
}

// Checks single points first, then the thickness, which is derived from the distance between two
// such points.
TEST(LightningFilterTest, PointsInPixelsAndTheArcThickness)
{
    struct Case {
        const char* name;
        MultiModeValue x, y;
        Rect reference;
        double px, py;
    };
    // In the second case the reference is 200 x 100 at (40, 30): 50 percent of 200 plus 40 is 140,
    // and 25 percent of 100 plus 30 is 55. In the far case it is 100 x 50 at (10, 20), so x stops
    // at 10 + 2 x 100 = 210 and y at 20 - 50 = -30. NaN takes the low end on both axes, 10 - 100 =
    // -90 and -30.
    const Case cases[] = {
        {"percent of the width and height", Ad(10), Ad(90), Rect(0, 0, 1000, 1000), 100.0, 900.0},
        {"from the selection's corner", Ad(50), Ad(25), Rect(40, 30, 240, 130), 140.0, 55.0},
        {"pixels", Px(12.5), Px(7), Rect(40, 30, 240, 130), 52.5, 37.0},
        // The x value's mode decides for both coordinates.
        {"x in pixels, y in percent", Px(20), Ad(30), Rect(0, 0, 500, 500), 20.0, 30.0},
        {"x in percent, y in pixels", Ad(20), Px(30), Rect(0, 0, 500, 500), 100.0, 150.0},
        // Stored points are kept within the reference grown by its own size.
        {"far outside", Px(1e300), Px(-1e300), Rect(10, 20, 110, 70), 210.0, -30.0},
        {"not a number", Ad(std::nan("")), Ad(std::nan("")), Rect(10, 20, 110, 70), -90.0, -30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoublePoint p = LightningPointToPixels(c.x, c.y, c.reference, 1.0);
        // A tolerance is needed because the percentage path passes the side lengths and the scale
        // in single precision.
        EXPECT_NEAR(p.x, c.px, 1e-4);
        EXPECT_NEAR(p.y, c.py, 1e-4);
    }

    // The default points on a 1000 x 1000 selection run from (100, 100) to
    // (900, 900): 1131.4 pixels, 0.0004 x 16 x 1131.4 = 7.24 pixels thick.
    const Rect square(0, 0, 1000, 1000);
    EXPECT_NEAR(LightningArcThickness(DefaultLightningParameters(), square), 7.2408, 1e-4);
    // The corner cancels out; a short arc keeps 2 pixels; 'LIth' 0 or absent too.
    EXPECT_NEAR(LightningArcThickness(DefaultLightningParameters(), Rect(300, 200, 1300, 1200)), 7.2408, 1e-4);
    ParameterMap map = DefaultLightningParameters();
    map[kEndpoints] = QStringLiteral("5 1179870840|5 1179870840|5 1179870840|5 1179870840");
    // Both ends are at (5, 5), so the distance is 0 and the floor of 2 is returned unchanged; that
    // allows an exact comparison.
    EXPECT_EQ(LightningArcThickness(map, square), 2.0);
    map = DefaultLightningParameters();
    // An absent thickness reads as 0, not as the declared default 16, which makes the product 0
    // and leaves the floor.
    map.remove(kArcThickness);
    EXPECT_EQ(LightningArcThickness(map, square), 2.0);
    map[kArcThickness] = std::numeric_limits<int32_t>::max(); // kept to 100
    // 0.0004 x 100 = 0.04 per pixel of length; the default points are 800 apart on each axis, so
    // the result is about 45.25.
    EXPECT_NEAR(LightningArcThickness(map, square), 0.04 * 800.0 * std::sqrt(2.0), 1e-3);
}

// Takes three maps through Settings::Read: an empty one, one with values at the top of the int32_t
// range and one with negative values.
TEST(LightningFilterTest, SettingsOfAnEmptyMapAndOutOfRangeValues)
{
    // The declared defaults don't stand in for missing keys: the taper reads false though its
    // default is true, and the colours are KWColor's own instead of the declared ones.
    const Settings empty = Settings::Read(ParameterMap());
    EXPECT_EQ(empty.inner.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(empty.outer.ToString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_FALSE(empty.taper);
    EXPECT_EQ(empty.points.ToString(), QStringLiteral("0 1179869540|0 1179869540|100 1179869540|100 1179869540"));

    ParameterMap map = DefaultLightningParameters();
    for (int32_t code : {kArcThickness, kJaggedness, kBranching, kBranchSpread, kFlashSize, kFlashPerspective,
                         kGlowWidth, kGlowOpacity})
        map[code] = std::numeric_limits<int32_t>::max();
    const Settings high = Settings::Read(map);
    for (int32_t v : {high.thickness, high.jaggedness, high.branching})
        EXPECT_EQ(v, 100);
    // The glow opacity and width, the branches' spread and the flashes'
    // shape render as stored: the bolt's levels keep to the sample range,
    // the glow's blur is capped, the flashes are clipped to the picture.
    for (int32_t v : {high.glowOpacity, high.glowWidth, high.branchSpread, high.flashSize, high.flashPerspective})
        EXPECT_EQ(v, std::numeric_limits<int32_t>::max());
    // Branching and glow opacity are left out, so they still hold the maximum from the loop above
    // and aren't checked below.
    for (int32_t code : {kArcThickness, kJaggedness, kFlashPerspective, kFlashSize, kBranchSpread, kGlowWidth})
        map[code] = -5;
    const Settings low = Settings::Read(map);
    // The glow width has a lower bound only, which is why it is kept as stored at the high end but
    // raised to 0 here.
    for (int32_t v : {low.thickness, low.jaggedness, low.glowWidth})
        EXPECT_EQ(v, 0);
    for (int32_t v : {low.flashPerspective, low.flashSize, low.branchSpread})
        EXPECT_EQ(v, -5);
}

} // namespace
} // namespace didora::lightning
