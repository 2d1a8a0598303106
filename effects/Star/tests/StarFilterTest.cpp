// The Star filter: its parameter declaration and default texts, identity,
// the geometry value's text form and clamping, the render square, the
// number of sides kept to 3..50, and the translation of the previous
// version's settings.

#include "effects/Star/StarFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

namespace didora::star {
namespace {

using effecttest::SizeValueText;

const auto MakeStarFilter = &effecttest::MakeDeclaredEffect<StarFilter>;
const auto DefaultStarParameters = &effecttest::EffectDefaults<StarFilter>;

// Builds a size without clamping it, so that the tests can state values outside the ranges, such
// as 9000 px or the unknown mode 4, and then check what Clamp() makes of them.
MultiModeValue Size(int32_t mode, double value)
{
    MultiModeValue v;
    v.mode = mode;
    v.value = value;
    return v;
}

StarGeometry Geometry(double angle, MultiModeValue offset, double rotation, MultiModeValue radius)
{
    StarGeometry g;
    g.offsetAngle = angle;
    g.offsetDistance = offset;
    g.rotation = rotation;
    g.radius = radius;
    return g;
}

const QString kDefaultGradient =
    QStringLiteral("ColorStops: 6 0 38677 0 255 0 0 0 0 23040 32768 0 255 0 0 0 0 27136 32768 0 255 255 255 0 0 "
                   "43521 32768 0 255 255 255 0 0 46337 32768 0 0 34 255 0 0 65536 32768 0 0 34 255 0 0 "
                   "|OpacityStops: 2 0 32768 65536 65536 32768 65536 |0");

TEST(StarFilterTest, DeclaresFifteenSavedParametersWithTheirTextsAndDefaults)
{
    const boost::shared_ptr<StarFilter> filter = MakeStarFilter();
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("STst"), kTypeInt, FourCC("STcm"), "Star Type"},
        {FourCC("STip"), kTypeString, QStringLiteral("0|0 1179869540|18|21 1179869540"), "Star In-Preview"},
        {FourCC("STsi"), kTypeInt, 5, "Number of Sides"},
        {FourCC("STin"), kTypeInt, 70, "Indentation"},
        {FourCC("STbu"), kTypeInt, 0, "Side Bulge"},
        {FourCC("STsq"), kTypeInt, 0, "Flatten Tips"},
        {FourCC("STga"), kTypeInt, 0, "Gap"},
        {FourCC("STir"), kTypeInt, 0, "Spike Irregularity"},
        {FourCC("STal"), kTypeInt, 0, "Alternating Spikes"},
        {FourCC("STrs"), kTypeInt, 1, "Random Seed"},
        {FourCC("STsc"), kTypeBool, false, "Single color"},
        {FourCC("STcl"), kTypeString, QStringLiteral("RGB: 221 180 32 "), "Star Color"},
        {FourCC("STge"), kTypeString, kDefaultGradient, "Gradient Editor"},
        {FourCC("STfc"), kTypeBool, false, "Radiate from center"},
        {FourCC("STop"), kTypeInt, 100, "Overall Opacity"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsT"), cases);
    const EffectParameterDeclaration* type = FindDeclaration(Declarations(), kStarType);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->choices, (std::vector<int32_t>{FourCC("STcm"), FourCC("STco"), FourCC("STim")}));
}

TEST(StarFilterTest, Identity)
{
    const boost::shared_ptr<StarFilter> filter = MakeStarFilter();
    EXPECT_EQ(StarFilter::kEffectCode, FourCC("lmsT"));
    EXPECT_STREQ(StarFilter::kDisplayName, "Star");
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Super Star"));
    EXPECT_EQ(filter->NewLayerMode(0, DefaultStarParameters()), 1);
    // An empty map has to give the same mode as the defaults, so the answer must not depend on a
    // stored value being there.
    EXPECT_EQ(filter->NewLayerMode(0, ParameterMap()), 1);
    EXPECT_FALSE(filter->PrefersShape());
    EXPECT_FALSE(filter->RequiresShape());
    EXPECT_STREQ(filter->IdentifierString(), "");
    EXPECT_EQ(filter->EffectCount(), 1);
    EXPECT_TRUE(filter->LegacySettingsList(QStringLiteral("Super Star")).isEmpty());
}

TEST(StarFilterTest, GeometryTextsReadAndWrite)
{
    const StarGeometry written = Geometry(45.5, Size(kScalingModeFixed, 12.25), 90.0, Size(kScalingModeFixed, 300.0));
    EXPECT_EQ(written.ToString(), QStringLiteral("45.5|12.25 1179870840|90|300 1179870840"));
    EXPECT_EQ(StarGeometry(written.ToString()), written);

    struct Case {
        const char* name;
        QString text;
        StarGeometry expected;
    };
    // What a text gives depends on where it fails. With fewer than four parts none of them is used
    // and the defaults stand: 0, 0 %, 18, 20 %. With four parts each is read by itself: an
    // unreadable angle gives 0, an unreadable size 50 %, and a size with an unknown mode keeps its
    // number as a percentage. Values out of range pass unchanged, since reading does not clamp.
    const Case cases[] = {
        {"defaults of a short text", QStringLiteral("1|2 1179870840|3"),
         Geometry(0, Size(kScalingModeAdaptive, 0), 18, Size(kScalingModeAdaptive, 20))},
        {"empty text", QString(), Geometry(0, Size(kScalingModeAdaptive, 0), 18, Size(kScalingModeAdaptive, 20))},
        {"letters", QStringLiteral("a|b|c|d"),
         Geometry(0, Size(kScalingModeAdaptive, 50), 0, Size(kScalingModeAdaptive, 50))},
        {"parts after the fourth ignored", QStringLiteral("10|5 1179869540|20|30 1179870840|junk|more"),
         Geometry(10, Size(kScalingModeAdaptive, 5), 20, Size(kScalingModeFixed, 30))},
        {"unknown mode reads as percent", QStringLiteral("0|7 12345|0|9 1179869540"),
         Geometry(0, Size(kScalingModeAdaptive, 7), 0, Size(kScalingModeAdaptive, 9))},
        {"out of range kept", QStringLiteral("370|150 1179869540|-20|0 1179869540"),
         Geometry(370, Size(kScalingModeAdaptive, 150), -20, Size(kScalingModeAdaptive, 0))},
        {"not finite reads 0", QStringLiteral("nan|1 1179869540|inf|2 1179869540"),
         Geometry(0, Size(kScalingModeAdaptive, 1), 0, Size(kScalingModeAdaptive, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StarGeometry(c.text), c.expected) << StarGeometry(c.text).ToString().toStdString();
    }

    // Clamping: angles to 0..360, sizes by mode.
    StarGeometry g(QStringLiteral("370|150 1179869540|-20|0 1179869540"));
    // Four limits are met at once: the angle of 370 falls to 360, the distance of 150 % to 100 %,
    // the rotation of -20 rises to 0, and the radius of 0 % rises to its lower limit of 1 %.
    g.Clamp();
    EXPECT_EQ(g, Geometry(360, Size(kScalingModeAdaptive, 100), 0, Size(kScalingModeAdaptive, 1)));
    StarGeometry fixed = Geometry(10, Size(kScalingModeFixed, 9000), 20, Size(kScalingModeFixed, 1));
    // Fixed sizes stop at 5000 px and the radius starts at 3 px, so 9000 becomes 5000 and 1
    // becomes 3.
    fixed.Clamp();
    EXPECT_EQ(fixed, Geometry(10, Size(kScalingModeFixed, 5000), 20, Size(kScalingModeFixed, 3)));
    StarGeometry odd = Geometry(10, Size(4, 30), 20, Size(4, 30));
    // Mode 4 is neither percent nor pixels. Clamp() drops the number along with the mode: the 30
    // is lost, the offset becomes 0 % and the radius 50 %. Reading a text with an unknown mode
    // differs, as it keeps the number.
    odd.Clamp();
    EXPECT_EQ(odd, Geometry(10, Size(kScalingModeAdaptive, 0), 20, Size(kScalingModeAdaptive, 50)));
}

TEST(StarFilterTest, RenderSquareOfTheWorkedExamples)
{
    const boost::shared_ptr<StarFilter> filter = MakeStarFilter();
    const Rect selection(0, 0, 101, 101);
    const Rect reference(0, 0, 600, 800); // diagonal 1000
    struct Case {
        const char* name;
        int32_t sides;
        QString geometry;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        // R = 100 / cos(pi / 4) = 141.42, centre (50, 50).
        {"square, 100 px", 4, QStringLiteral("0|0 1179869540|0|100 1179870840"), 1.0, Rect(-91, -91, 191, 191)},
        // Moved up by 50 px (y points down on the image); the angle factor,
        // slightly below pi / 180, leaves sin just under 1: 49 after truncation.
        {"offset up", 4, QStringLiteral("90|50 1179870840|0|100 1179870840"), 1.0, Rect(-91, -140, 191, 142)},
        // 21 % of 1000 = 210 px, / cos(36 degrees) = 259.57.
        {"defaults", 5, QStringLiteral("0|0 1179869540|18|21 1179869540"), 1.0, Rect(-210, -210, 310, 310)},
        // Half the render pixels: 50 px, R = 70.71.
        {"preview scale", 4, QStringLiteral("0|0 1179869540|0|100 1179870840"), 2.0, Rect(-21, -21, 121, 121)},
        // The radius is kept to 3..5000 px and 1..100 %.
        {"huge radius", 4, QStringLiteral("0|0 1179869540|0|1e9 1179870840"), 1.0, Rect(-7021, -7021, 7121, 7121)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterMap map = DefaultStarParameters();
        map[kSides] = c.sides;
        map[kGeometry] = c.geometry;
        // The expected squares are the centre plus and minus R, to the nearest pixel: 50 - 259.57
        // = -209.57 gives -210, and 50 + 259.57 = 309.57 gives 310. With the offset up, the
        // centre's y is 50 - 49 = 1, hence -140 and 142. The scale of 2 halves the radius but not
        // the selection, so the centre stays at 50. The radius of 1e9 is first cut to 5000, which
        // makes R 7071.07.
        EXPECT_EQ(filter->ExpandRenderRect(selection, reference, c.scale, map), c.expected);
    }
}

TEST(StarFilterTest, SidesAreKeptToThreeToFifty)
{
    // Fewer than 3 sides divided by 2n (a NaN cast to int at 0) and a huge
    // count built edges without bound: the count is kept to the panel's range.
    const boost::shared_ptr<StarFilter> filter = MakeStarFilter();
    const Rect selection(0, 0, 101, 101);
    const Rect reference(0, 0, 600, 800);
    auto area = [&](const QVariant& sides) {
        ParameterMap map = DefaultStarParameters();
        map[kSides] = sides;
        return filter->ExpandRenderRect(selection, reference, 1.0, map);
    };
    struct Case {
        QVariant stored;
        int32_t kept;
    };
    // Both limits are tried from either side: 2 and 3, 50 and 51. A text without a number ends at
    // 3, like a count that is too low.
    const Case cases[] = {{0, 3}, {1, 3},   {2, 3},   {-7, 3},  {QStringLiteral("x"), 3},
                          {3, 3}, {17, 17}, {50, 50}, {51, 50}, {2000000000, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ParameterMap map = DefaultStarParameters();
        map[kSides] = c.stored;
        // Settings::Read shows the count itself. The square on the next line cannot tell 51 from
        // 50: the default radius of 210 px gives R = 210 / cos(pi / 50) = 210.4, and about the
        // same for 51. At 3 sides R is 420, so there the square does depend on the kept count.
        EXPECT_EQ(Settings::Read(map).sides, c.kept);
        EXPECT_EQ(area(c.stored), area(c.kept));
    }
}

TEST(StarFilterTest, PreviousVersionSettingsAreTranslated)
{
    const boost::shared_ptr<StarFilter> filter = MakeStarFilter();
    QString log;
    ParameterMap map = DefaultStarParameters();
    // The old keys have to be in the map before UpgradeParameters runs, since it builds the new
    // geometry, seed and gradient from them.
    EXPECT_TRUE(filter->ReadSettingsXml(
        effecttest::LegacySettingXml({{kLegacyOffsetDistance, SizeValueText(kScalingModeAdaptive, 25)},
                                      {kLegacyOffsetAngle, QStringLiteral("90")},
                                      {kLegacyRotation, QStringLiteral("400")},
                                      {kLegacyRadius, SizeValueText(kScalingModeFixed, 1)},
                                      {FourCC("GRcs"), QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 0")},
                                      {FourCC("GRos"), QStringLiteral("OpacityStops: 1 0 32768 65536")},
                                      {kLegacySeed, QStringLiteral("33")}}),
        QStringLiteral("Super Star"), map, log));
    map.insert(kLegacySeed, 33); // the common seed, as an older setting holds it
    filter->UpgradeParameters(map, QStringLiteral("Super Star"));
    // The upgraded geometry is clamped: the rotation of 400 becomes 360 and the radius of 1 px
    // becomes 3 px. The distance and the offset angle are in range and pass unchanged.
    EXPECT_EQ(StarGeometry(map.value(kGeometry).toString()),
              Geometry(90, Size(kScalingModeAdaptive, 25), 360, Size(kScalingModeFixed, 3)));
    EXPECT_EQ(map.value(kRandomSeed).toInt(), 33);
    // Two old texts become one: the colour stops, the opacity stops and a final 0, parted by " |".
    EXPECT_EQ(map.value(kGradient).toString(),
              QStringLiteral("ColorStops: 1 0 32768 0 10 20 30 0 0 |OpacityStops: 1 0 32768 65536 |0"));
    EXPECT_TRUE(map.contains(kLegacyOffsetDistance)); // the old keys stay

    // Without the old geometry keys: angles 0, both sizes 50 %; without
    // 'RndS' the seed is empty.
    ParameterMap bare = DefaultStarParameters();
    EXPECT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml({}), QStringLiteral("Super Star"), bare, log));
    EXPECT_EQ(bare.value(kLegacyOffsetAngle), QVariant(0.0));
    EXPECT_EQ(bare.value(kLegacyRadius), QVariant(QString()));
    // The old distance is now missing altogether, while the old radius is there as an empty text.
    // Both cases have to end at 50 %.
    bare.remove(kLegacyOffsetDistance);
    bare.remove(kLegacySeed);
    filter->UpgradeParameters(bare, QStringLiteral("Super Star"));
    EXPECT_EQ(StarGeometry(bare.value(kGeometry).toString()),
              Geometry(0, Size(kScalingModeAdaptive, 50), 0, Size(kScalingModeAdaptive, 50)));
    // The upgrade puts the removed key back. The new seed loses its default of 1 and holds an
    // invalid value, which toInt() would read as 0.
    EXPECT_TRUE(bare.contains(kLegacySeed));
    EXPECT_FALSE(bare.value(kRandomSeed).isValid());
}

} // namespace
} // namespace didora::star
