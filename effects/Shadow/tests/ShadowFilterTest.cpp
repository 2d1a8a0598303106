// The Shadow filter and its geometry value: the geometry text and its
// parsing, corners and bounds with the worked values, the blur reach and the
// render area (including empty and far-out values), the new-layer answer, the
// inverse map, and the translation of the previous version's settings.

#include "effects/Shadow/ShadowFilter.h"
#include "effects/Shadow/ShadowGeometry.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/testing/EffectTestHelpers.h"
#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace didora::shadow {
namespace {

using effecttest::SizeValueText;

const auto MakeShadowFilter = &effecttest::MakeDeclaredEffect<ShadowFilter>;
const auto DefaultShadowParameters = &effecttest::EffectDefaults<ShadowFilter>;

// Seventeen fields divided by bars: the kind (0 is perspective), eight drop offsets as x and y
// pairs, each written as a value and a scaling mode number, then eight perspective factors as x
// and y pairs. 1179869540 is the number of kScalingModeAdaptive. A default-built ShadowGeometry
// has to write exactly this text.
const QString kDefaultText = QStringLiteral(
    "0|2 1179869540|1 1179869540|2 1179869540|1 1179869540|2 1179869540|1 1179869540|2 1179869540|1 1179869540|"
    "0.0848329|1.86|0.12987|1.86441|0|0|0|0");

/// A drop geometry with the same fixed offsets on every corner.
QString DropText(double dx, double dy)
{
    // Kind 1 selects the drop shadow. The four equal pairs fill the eight offset fields, and the
    // eight zeros stand for the perspective factors, because a text with fewer than 17 fields is
    // not taken at all.
    QString text = QStringLiteral("1");
    for (int i = 0; i < 4; ++i)
        text += QLatin1Char('|') + SizeValueText(kScalingModeFixed, dx) + QLatin1Char('|') +
                SizeValueText(kScalingModeFixed, dy);
    return text + QStringLiteral("|0|0|0|0|0|0|0|0");
}

TEST(ShadowGeometryTest, TextFormRoundTripsAndParsesLeniently)
{
    const ShadowGeometry standard;
    EXPECT_EQ(standard.ToString(), kDefaultText);
    EXPECT_EQ(ShadowGeometry(standard.ToString()).ToString(), kDefaultText);
    EXPECT_FALSE(standard.dropShadow);

    // Six significant digits: the surplus is lost.
    ShadowGeometry precise;
    precise.perspectiveFactors[0] = 0.08483291;
    EXPECT_EQ(ShadowGeometry(precise.ToString()).perspectiveFactors[0], 0.0848329);

    // Checks one field from each section of the text: the kind, the first factor and the last
    // offset. A reader that slips by a field gets at least one of them wrong.
    struct Case {
        const char* name;
        QString text;
        bool drop;
        double factor0;
        MultiModeValue offset7;
    };
    // The default text without its kind digit, so that a case can put another kind in front and
    // leave the other 16 fields intact.
    const QString tail = kDefaultText.mid(1);
    // The fallbacks differ by what is broken. A text that is too short is dropped as a whole, so
    // its kind 1 does not count either and the perspective default stays. In a text of full length
    // each field falls back alone: an unreadable offset becomes adaptive 50, and a factor that is
    // no finite number becomes 0.
    const Case cases[] = {
        {"kind 2 is a drop shadow", QStringLiteral("2") + tail, true, 0.0848329, {kScalingModeAdaptive, 1.0}},
        {"a kind that is no integer", QStringLiteral("x") + tail, false, 0.0848329, {kScalingModeAdaptive, 1.0}},
        {"an 18th field is ignored", DropText(-3, 4.5) + QStringLiteral("|77"), true, 0.0, {kScalingModeFixed, 4.5}},
        {"16 fields keep the default",
         kDefaultText.section(QLatin1Char('|'), 0, 15).replace(0, 1, QStringLiteral("1")),
         false,
         0.0848329,
         {kScalingModeAdaptive, 1.0}},
        {"empty", QString(), false, 0.0848329, {kScalingModeAdaptive, 1.0}},
        {"unreadable numbers",
         QStringLiteral("1|a|b|c|d|e|f|g|h|nan|inf|x||0|0|0|0"),
         true,
         0.0,
         {kScalingModeAdaptive, 50.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShadowGeometry g(c.text);
        EXPECT_EQ(g.dropShadow, c.drop);
        EXPECT_EQ(g.perspectiveFactors[0], c.factor0);
        EXPECT_EQ(g.dropOffsets[7], c.offset7);
    }
    // The table sees only the first factor, which is "nan" in this text; the second one is "inf"
    // and must become 0 as well.
    EXPECT_EQ(ShadowGeometry(QStringLiteral("1|a|b|c|d|e|f|g|h|nan|inf|x||0|0|0|0")).perspectiveFactors[1], 0.0);

    // FromString keeps the control's bound for adaptive distances.
    ShadowGeometry g;
    g.maxAdaptiveDistance = 40.0f;
    g.FromString(DropText(1, 1));
    EXPECT_EQ(g.maxAdaptiveDistance, 40.0f);
}

TEST(ShadowGeometryTest, CornersAndBoundsOfTheWorkedExamples)
{
    const Rect base(0, 0, 100, 50);
    const ShadowGeometry standard;
    // Each top corner is the base corner plus its factors times the base's width and height: the
    // left one is at 0.0848329 x 100 = 8.48329 and 1.86 x 50 = 93, the right one at 100 + 0.12987
    // x 100 = 112.987. The bottom factors are 0, so the shadow stays attached to the base's lower
    // edge.
    const ShadowQuad q = standard.Corners(base, base, 1.0);
    EXPECT_DOUBLE_EQ(q.topLeft.x, 8.48329);
    EXPECT_DOUBLE_EQ(q.topLeft.y, 93.0);
    EXPECT_DOUBLE_EQ(q.topRight.x, 112.987);
    EXPECT_DOUBLE_EQ(q.topRight.y, 93.2205);
    EXPECT_EQ(q.bottomLeft, DoublePoint(0, 50));
    EXPECT_EQ(q.bottomRight, DoublePoint(100, 50));
    // Bounds round outwards to whole pixels: 112.987 becomes 113 and 93.2205 becomes 94.
    EXPECT_EQ(standard.ShadowBounds(base, base, base, 1.0), Rect(0, 50, 113, 94));

    // At pixel scale 1 the base simply moves by (10, 5). At scale 2 the offsets are 5 and 2.5, and
    // the vertical edges 2.5 and 52.5 round outwards to 2 and 53, so the bounds are one pixel
    // taller than the base.
    const ShadowGeometry drop(DropText(10, 5));
    EXPECT_EQ(drop.ShadowBounds(base, base, base, 1.0), Rect(10, 5, 110, 55));
    // Fixed offsets are divided by the pixel scale; adaptive ones are percent
    // of the reference's diagonal (500 here) times 1.0.
    EXPECT_EQ(drop.ShadowBounds(base, base, base, 2.0), Rect(5, 2, 105, 53));
    // With a 300 x 400 reference, 2 % of the diagonal 500 is 10 pixels and 1 % is 5, which gives
    // the same bounds as the fixed drop above.
    const ShadowGeometry adaptive(
        QStringLiteral("1|2 1179869540|1 1179869540|2 1179869540|1 1179869540|"
                       "2 1179869540|1 1179869540|2 1179869540|1 1179869540|0|0|0|0|0|0|0|0"));
    EXPECT_EQ(adaptive.ShadowBounds(base, Rect(0, 0, 300, 400), base, 1.0), Rect(10, 5, 110, 55));

    // An empty base has no map: the base itself.
    for (const Rect& empty : {Rect(5, 5, 5, 40), Rect(5, 5, 60, 5), Rect()})
        EXPECT_EQ(standard.ShadowBounds(empty, base, empty, 1.0), empty);
}

TEST(ShadowGeometryTest, FarOutValuesStayInsideTheIntegerRange)
{
    // Corners this far out must be limited before they become integers, since converting a double
    // beyond the integer range is undefined. The bounds must also keep left below right.
    const ShadowGeometry far(QStringLiteral("0|0 0|0 0|0 0|0 0|0 0|0 0|0 0|0 0|1e300|-1e300|1e300|1e300|0|0|0|0"));
    const Rect bounds = far.ShadowBounds(Rect(0, 0, 100, 50), Rect(0, 0, 100, 50), Rect(0, 0, 100, 50), 1.0);
    EXPECT_LT(bounds.left, bounds.right);
    EXPECT_LE(bounds.right, std::numeric_limits<int32_t>::max());
    const ShadowGeometry wide(DropText(1e15, -1e15));
    const Rect moved = wide.ShadowBounds(Rect(0, 0, 100, 50), Rect(0, 0, 100, 50), Rect(0, 0, 100, 50), 1.0);
    // A drop offset is held to 2^30 in either direction. That leaves about as much room again
    // below the 32-bit limit, so the base's size and a blur margin can still be added without
    // overflow.
    EXPECT_EQ(moved.left, 1 << 30);
    EXPECT_EQ(moved.top, -(1 << 30));
}

TEST(ShadowGeometryTest, InverseMapReturnsTheBaseCornersAndRejectsBeyondCrossings)
{
    // The base does not start at (0, 0), so a map that forgets to add the base's origin fails
    // here.
    const Rect base(20, 10, 120, 60);
    const ShadowGeometry standard;
    const ShadowQuad q = standard.Corners(base, base, 1.0);
    const ShadowInverseMap map(base, q);
    struct Case {
        DoublePoint at;
        DoublePoint expected;
    } cases[] = {{q.bottomLeft, {20, 60}}, {q.bottomRight, {120, 60}}, {q.topLeft, {20, 10}}, {q.topRight, {120, 10}}};
    for (const Case& c : cases) {
        double sx = 0;
        double sy = 0;
        ASSERT_TRUE(map.SourcePoint(c.at.x, c.at.y, sx, sy));
        EXPECT_NEAR(sx, c.expected.x, 1e-9);
        EXPECT_NEAR(sy, c.expected.y, 1e-9);
    }
    // The default geometry's top corners lie below its bottom ones; points
    // near the shadow map normally.
    double sx = 0;
    double sy = 0;
    // The shadow spans y from 60, the base's bottom, to about 103. The first point lies inside it;
    // the second, at y = 55, lies just outside on the side of the shape and still has to map.
    EXPECT_TRUE(map.SourcePoint(70, 75, sx, sy));
    EXPECT_TRUE(map.SourcePoint(70, 55, sx, sy));

    // A trapezoid whose left and right edges meet above it at (50, 0): points
    // beyond that crossing are rejected and return the origin.
    ShadowQuad narrowing;
    narrowing.bottomLeft = DoublePoint(0, 100);
    narrowing.bottomRight = DoublePoint(100, 100);
    narrowing.topLeft = DoublePoint(25, 50);
    narrowing.topRight = DoublePoint(75, 50);
    // The left edge runs from (0, 100) through (25, 50) and the right one from (100, 100) through
    // (75, 50), so both reach (50, 0). By symmetry a point on x = 50 maps back to x = 50.
    const ShadowInverseMap toward(Rect(0, 0, 100, 100), narrowing);
    EXPECT_TRUE(toward.SourcePoint(50, 75, sx, sy));
    EXPECT_NEAR(sx, 50.0, 1e-9);
    EXPECT_FALSE(toward.SourcePoint(50, -20, sx, sy));
    // The origin returned with a rejection is the base's bottom left corner, (0, 100), and not (0,
    // 0). Callers have to go by the returned bool, because these values look like a valid point.
    EXPECT_EQ(sx, 0.0);
    EXPECT_EQ(sy, 100.0);
}

TEST(ShadowFilterTest, DeclaresSevenSavedParametersWithTheirDefaults)
{
    const boost::shared_ptr<ShadowFilter> filter = MakeShadowFilter();
    // The geometry's declared default is the same text that a default-built ShadowGeometry writes,
    // so a change to that type's initial values has to be made in the declaration as well.
    const std::vector<effecttest::DeclarationCase> cases = {
        {FourCC("SHip"), kTypeString, kDefaultText, "Shadow In-Preview"},
        {FourCC("sdwO"), kTypeInt, 90, "Overall Opacity"},
        {FourCC("PSob"), kTypeString, QStringLiteral("0 1179869540"), "Overall Blur"},
        {FourCC("PSpb"), kTypeString, QStringLiteral("33.8 1179869540"), "Perspective Blur"},
        {FourCC("PSfo"), kTypeInt, 40, "Fade Out"},
        {FourCC("PSsc"), kTypeString, QStringLiteral("RGB: 0 0 0 "), "Shadow Color"},
        {FourCC("PSrs"), kTypeBool, false, "Reflect selection color"},
    };
    effecttest::ExpectDeclarationTable(Declarations(), FourCC("lmsH"), cases);
    EXPECT_TRUE(filter->RequiresShape());
    EXPECT_EQ(filter->InternalName(), QStringLiteral("Shadow"));
}

TEST(ShadowFilterTest, NewLayerModeFollowsReflectSelectionColor)
{
    const boost::shared_ptr<ShadowFilter> filter = MakeShadowFilter();
    ParameterMap map = DefaultShadowParameters();
    EXPECT_EQ(filter->NewLayerMode(0, map), 2);
    map[kReflect] = true;
    EXPECT_EQ(filter->NewLayerMode(0, map), 4);
    // The answer depends on the reflect parameter alone, although the renderer ignores reflection
    // for a drop shadow.
    map[kInPreview] = DropText(3, 3); // a drop shadow too
    EXPECT_EQ(filter->NewLayerMode(0, map), 4);
    map.remove(kReflect);
    EXPECT_EQ(filter->NewLayerMode(0, map), 2);
    // A bool stored as text counts by its meaning: "false" is not true merely because the text is
    // not empty. A missing key counts as false.
    map[kReflect] = QStringLiteral("false");
    EXPECT_EQ(filter->NewLayerMode(0, map), 2);
    map[kReflect] = QStringLiteral("true");
    EXPECT_EQ(filter->NewLayerMode(0, map), 4);
}

TEST(ShadowFilterTest, BlurReachAndRenderArea)
{
    const boost::shared_ptr<ShadowFilter> filter = MakeShadowFilter();
    const Rect area(0, 0, 100, 50);
    ParameterMap map = DefaultShadowParameters();
    map[kInPreview] = DropText(10, 5);
    map[kOverallBlur] = SizeValueText(kScalingModeFixed, 0);
    // The result is the area united with the shadow at (10, 5, 110, 55). The offsets are not
    // divided by the 3.0 passed here, and the larger second rectangle does not widen the result.
    EXPECT_EQ(filter->ExpandRenderRect(area, Rect(0, 0, 999, 999), 3.0, map), Rect(0, 0, 110, 55));

    // Drop: the overall blur alone (2.5 px, n = 3): shadow (10, 5, 110, 55) grown by 9.
    map[kOverallBlur] = SizeValueText(kScalingModeFixed, 2.5);
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 40);
    EXPECT_DOUBLE_EQ(ShadowBlurRadius(Settings::Read(map), area, 1.0), 2.5);
    // Growing the shadow by 9 gives (1, -4, 119, 64); the left edge 0 comes from the area itself,
    // which is always part of the result. The perspective blur of 40 adds nothing to a drop
    // shadow.
    EXPECT_EQ(filter->ExpandRenderRect(area, area, 1.0, map), Rect(0, -4, 119, 64));

    // Perspective: overall plus perspective; adaptive blurs are percent of
    // the reference diagonal (500) times 0.1.
    map[kInPreview] = kDefaultText;
    EXPECT_DOUBLE_EQ(ShadowBlurRadius(Settings::Read(map), area, 1.0), 42.5);
    map[kOverallBlur] = SizeValueText(kScalingModeAdaptive, 10);
    map[kPerspectiveBlur] = SizeValueText(kScalingModeAdaptive, 4);
    // 10 % and 4 % of 500 x 0.1 are 5 and 2 pixels, 7 together; pixel scale 2 halves the sum.
    EXPECT_NEAR(ShadowBlurRadius(Settings::Read(map), Rect(0, 0, 300, 400), 1.0), 7.0, 1e-5);
    EXPECT_NEAR(ShadowBlurRadius(Settings::Read(map), Rect(0, 0, 300, 400), 2.0), 3.5, 1e-5);

    // The blurs are kept to 0 .. the panel's 750 px / 100 %.
    map[kOverallBlur] = SizeValueText(kScalingModeFixed, -30);
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 1e12);
    // Each blur is limited before the two are added: -30 counts as 0 and does not reduce the other
    // blur's 750.
    EXPECT_DOUBLE_EQ(ShadowBlurRadius(Settings::Read(map), area, 1.0), 750.0);
    map[kPerspectiveBlur] = QStringLiteral("-1e308 1179869540");
    EXPECT_DOUBLE_EQ(ShadowBlurRadius(Settings::Read(map), area, 1.0), 0.0);

    // An empty area stays empty; far-out geometry saturates.
    EXPECT_TRUE(filter->ExpandRenderRect(Rect(7, 7, 7, 30), area, 1.0, map).IsEmpty());
    map[kInPreview] = DropText(1e15, 1e15);
    map[kPerspectiveBlur] = SizeValueText(kScalingModeFixed, 750);
    // The left edge is still the area's 0, while the right edge is the limited offset of 2^30 plus
    // the width of the base.
    const Rect far = filter->ExpandRenderRect(area, area, 1.0, map);
    EXPECT_EQ(far.left, 0);
    EXPECT_GT(far.right, 1 << 30);
}

TEST(ShadowFilterTest, OldSettingsTranslate)
{
    const boost::shared_ptr<ShadowFilter> filter = MakeShadowFilter();
    // Every old key: a drop shadow with its eight offsets and factors.
    std::vector<std::pair<int32_t, QString>> params = {{kLegacyColor, QStringLiteral("RGB: 10 20 30 ")},
                                                       {kLegacyMode, QStringLiteral("1")}};
    // Every offset and factor gets a different value, so that two swapped keys would show in the
    // upgraded text. The old keys are consecutive from their first one.
    for (int32_t i = 0; i < 8; ++i) {
        params.push_back({kLegacyOffset0 + i, SizeValueText(kScalingModeFixed, i + 1)});
        params.push_back({kLegacyFactor0 + i, QString::number(0.25 * i)});
    }
    ParameterMap map = DefaultShadowParameters();
    QString log;
    ASSERT_TRUE(filter->ReadSettingsXml(effecttest::LegacySettingXml(params), QStringLiteral("Shadow"), map, log))
        << log.toStdString();
    // Upgrading comes after reading, because it builds the new geometry text and colour from the
    // old keys that reading has put into the map.
    filter->UpgradeParameters(map, QStringLiteral("Shadow"));
    EXPECT_EQ(map.value(kShadowColor).toString(), QStringLiteral("RGB: 10 20 30 "));
    EXPECT_EQ(map.value(kInPreview).toString(),
              QStringLiteral("1|1 1179870840|2 1179870840|3 1179870840|4 1179870840|5 1179870840|6 1179870840|"
                             "7 1179870840|8 1179870840|0|0.25|0.5|0.75|1|1.25|1.5|1.75"));

    // None of them: a perspective shadow, factors 0, every offset the size
    // reader's fallback; the colour is copied empty. Nothing is removed.
    ParameterMap bare;
    filter->UpgradeParameters(bare, QStringLiteral("Shadow"));
    const ShadowGeometry g(bare.value(kInPreview).toString());
    EXPECT_FALSE(g.dropShadow);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.perspectiveFactors[i], 0.0);
        EXPECT_EQ(g.dropOffsets[i], MultiModeValue(kScalingModeAdaptive, 50.0));
    }
    // The map began empty, so these entries come from the upgrade itself: it leaves an entry for
    // an old key even where no value existed.
    EXPECT_TRUE(bare.contains(kLegacyColor));
    EXPECT_TRUE(bare.contains(kShadowColor));
    EXPECT_FALSE(bare.value(kShadowColor).isValid());
    EXPECT_TRUE(bare.contains(kLegacyFactor0 + 7));
}

} // namespace
} // namespace didora::shadow
