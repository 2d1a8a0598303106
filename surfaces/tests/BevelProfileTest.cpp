// The bevel profile: its text form, the built-in curves, the fitted custom
// curve, point editing and the equation solver behind the fit.

#include "surfaces/BevelProfile.h"
#include "surfaces/BevelProfileCurve.h"
#include "surfaces/DynamicEquationSystem.h"

#include "image/core/FourCC.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace didora {
namespace {

// The text holds the point count, then x, y and a sharp flag for each point, then the curve type
// and the built-in curve as decimal four-character codes: 1650676784 is 0x62635430, 'bcT0', and
// 1650611504 is 0x62625530, 'bbU0'.
const char kDefaultText[] = "CustomCurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676784 1650611504";

TEST(BevelProfile, DefaultCurveText)
{
    BevelProfile profile;
    BevelProfileCurve().ToProfile(profile);
    EXPECT_EQ(profile.ToString(), QString::fromLatin1(kDefaultText));

    BevelProfile back;
    // The values read back are compared with exact floats and the text is then written again, so
    // reading must give the float nearest to each decimal and writing must print 0.66 in short
    // form, not the longer digits of the stored binary value.
    back.FromString(QString::fromLatin1(kDefaultText));
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(back.points[1].x, 0.5f);
    EXPECT_EQ(back.points[1].y, 0.66f);
    EXPECT_FALSE(back.points[1].sharp);
    EXPECT_EQ(back.curveType, CurveTypeBuiltin);
    EXPECT_EQ(back.builtinCurve, BuiltinCurveTypeButton);
    EXPECT_EQ(back.ToString(), QString::fromLatin1(kDefaultText));
}

TEST(BevelProfile, TextForms)
{
    struct Case {
        const char* text;
        const char* written; // the profile read and written again
    } cases[] = {
        {"CustomCurve: 0 1650676784 1650611504", "CustomCurve: 0 1650676784 1650611504"},
        // Sharp flags, a custom type and a general-format small number.
        {"CustomCurve: 2 0.00001 1 1 1 0 0 1650676785 1650611506",
         "CustomCurve: 2 1e-05 1 1 1 0 0 1650676785 1650611506"},
        // Letter case of the tag matters: a cleared profile.
        {"customcurve: 3 0 1 0 0.5 0.66 0 1 0 0 1650676785 1650611505", "CustomCurve: 0 1650676784 1650611504"},
        {"", "CustomCurve: 0 1650676784 1650611504"},
        // Points without the two codes keep 'bcT0' and 'bbU0'.
        {"CustomCurve: 1 0.25 0.75 0", "CustomCurve: 1 0.25 0.75 0 1650676784 1650611504"},
        // Tokens that are no numbers read as 0.
        {"CustomCurve: 1 abc  1 x y", "CustomCurve: 1 0 0 1 0 0"},
    };
    // In the last case the double space yields an empty token that still takes a place: x is
    // "abc", y is the empty token, the sharp flag is 1, and "x" and "y" fill the two codes.
    // Skipping empty tokens would shift the fields and give y = 1.
    for (const Case& c : cases) {
        BevelProfile p;
        p.FromString(QString::fromLatin1(c.text));
        EXPECT_EQ(p.ToString(), QString::fromLatin1(c.written)) << c.text;
    }
}

TEST(BevelProfile, PointCountIsBoundedByTheArrayAndTheText)
{
    // Announced counts beyond the tokens present, beyond 25, and negative.
    QString thirty = QStringLiteral("CustomCurve: 30");
    for (int i = 0; i < 30; ++i)
        thirty += QStringLiteral(" %1 %2 0").arg(i / 30.0).arg(1.0 - i / 30.0);
    // The codes follow all 30 announced points although 25 are stored, so the reader has to step
    // over the five dropped points. Taking the tokens right after the 25th point would read
    // coordinates as codes.
    thirty += QStringLiteral(" 1650676785 1650611507");

    struct Case {
        QString text;
        int32_t count;
        int32_t curveType;
    } cases[] = {
        {QStringLiteral("CustomCurve: 1000 0 1 0 1 0 0"), 2, CurveTypeBuiltin},
        {QStringLiteral("CustomCurve: 2147483647"), 0, CurveTypeBuiltin},
        {QStringLiteral("CustomCurve: -4 1650676785 1650611507"), 0, CurveTypeBuiltin},
        {QStringLiteral("CustomCurve: 2 0 1 0 1"), 1, CurveTypeBuiltin},
        {thirty, 25, CurveTypeCustom},
    };
    // Only whole groups of three tokens make a point: "2 0 1 0 1" has four tokens after the count,
    // which gives one point and one token left over. After a negative count the codes are not
    // taken either, so the type stays built-in although the text names 1650676785.
    for (const Case& c : cases) {
        BevelProfile p;
        p.FromString(c.text);
        EXPECT_EQ(p.count, c.count) << c.text.toStdString();
        EXPECT_EQ(p.curveType, c.curveType) << c.text.toStdString();
        BevelProfileCurve curve;
        curve.SetProfile(p);
        EXPECT_LE(curve.points.size(), 25u);
    }
    BevelProfile p;
    p.FromString(thirty);
    EXPECT_EQ(p.builtinCurve, BuiltinCurveTypeFlatCarve);
    EXPECT_NEAR(p.points[24].x, 24 / 30.0, 1e-6);
}

TEST(BevelProfile, BuiltinCurves)
{
    struct Case {
        int32_t code;
        float x;
        float expected;
    } cases[] = {
        {BuiltinCurveTypeButton, 0.0f, 1.0f},
        {BuiltinCurveTypeButton, 1.0f, 0.0f},
        {BuiltinCurveTypeButton, 0.6f, 0.8f},
        {BuiltinCurveTypeFlat, 0.25f, 0.75f},
        {BuiltinCurveTypeConcave, 0.5f, 0.25f},
        {BuiltinCurveTypeFlatCarve, 0.0f, 0.0f},
        {BuiltinCurveTypeFlatCarve, 1.0f, 1.0f},
        {BuiltinCurveTypeRoundedCarve, 0.6f, 0.2f},
        {BuiltinCurveTypeRoundedPeak, 0.5f, 1.0f},
        {BuiltinCurveTypeRoundedGroove, 0.5f, 0.0f},
        {BuiltinCurveTypeSharpPeak, 0.5f, 1.0f},
        {BuiltinCurveTypeSharpPeak, 0.25f, 0.5f},
        {BuiltinCurveTypeSharpGroove, 0.5f, 0.0f},
        {BuiltinCurveTypeSharpGroove, 0.0f, 1.0f},
        {BuiltinCurveTypeDoubleRounded, 0.25f, 0.875f},
        {BuiltinCurveTypeDoubleRounded, 0.75f, 0.375f},
        {BuiltinCurveTypeRolling, 0.33333334f, 2.0f / 3.0f},
        {BuiltinCurveTypeRolling, 0.6666667f, 1.0f / 3.0f},
        {BuiltinCurveTypeRolling, 1.0f, 0.0f},
        // Outside 0..1 the position is clamped.
        {BuiltinCurveTypeFlat, -0.3f, 1.0f},
        {BuiltinCurveTypeFlat, 1.7f, 0.0f},
        // Unknown codes ('bbUB', 0) evaluate as "Flat".
        {FourCC("bbUB"), 0.25f, 0.75f},
        {0, 0.25f, 0.75f},
    };
    // Many positions are picked for easy arithmetic: at 0.6 the quarter circle sqrt(1 - x^2) gives
    // 0.8, and one minus that gives the 0.2 of the rounded carve. The tolerance covers
    // single-precision rounding, such as 0.33333334 standing for a third.
    for (const Case& c : cases) {
        BevelProfileCurve curve;
        curve.curveType = CurveTypeBuiltin;
        curve.builtinCurve = c.code;
        EXPECT_NEAR(curve.Evaluate(c.x), c.expected, 2e-6f) << FourCCToString(c.code) << " at " << c.x;
    }
    // The number itself is pinned because the text form stores codes in decimal; a changed value
    // would make existing texts name another curve. 1650611521 is 'bbUA', one below the unknown
    // 'bbUB' used in the table.
    EXPECT_EQ(BuiltinCurveTypeRolling, 1650611521);
    EXPECT_EQ(BuiltinCurveDisplayName(BuiltinCurveTypeRolling), QStringLiteral("Rolling Slope"));
    EXPECT_EQ(BuiltinCurveDisplayName(BuiltinCurveTypeFlatCarve), QStringLiteral("Flat Carve"));
}

// Goes through SetProfile, so points closer together than the merge distance collapse as they do
// for a real profile. The list must fit the profile's point array, since the index is not checked
// here.
BevelProfileCurve CustomCurve(std::initializer_list<BevelProfilePoint> points)
{
    BevelProfile p;
    p.count = 0;
    for (const BevelProfilePoint& q : points)
        p.points[p.count++] = q;
    p.curveType = CurveTypeCustom;
    BevelProfileCurve curve;
    curve.SetProfile(p);
    return curve;
}

TEST(BevelProfileCurve, CustomCurvePassesThroughItsPointsWithFlatEnds)
{
    BevelProfileCurve curve;
    curve.curveType = CurveTypeCustom;
    // FitSegments is not called first: evaluating in custom mode has to bring the fit up to date
    // itself, which the fitValid check below confirms.
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.66f, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(0.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(1.0f), 0.0f, 1e-5f);
    EXPECT_TRUE(curve.fitValid);
    // Zero slope where the curve meets the plateau and the ground.
    EXPECT_NEAR((curve.Evaluate(0.01f) - curve.Evaluate(0.0f)) / 0.01f, 0.0f, 0.05f);
    // The chord from (0.5, 0.66) to (1, 0) has slope -1.32, so a limit of 0.05, a change of 0.0005
    // over this step, tells a flat end from one that runs straight into the point.
    EXPECT_NEAR((curve.Evaluate(1.0f) - curve.Evaluate(0.99f)) / 0.01f, 0.0f, 0.05f);
    // Clamped positions in custom mode too.
    EXPECT_EQ(curve.Evaluate(-0.3f), curve.Evaluate(0.0f));
    EXPECT_EQ(curve.Evaluate(1.7f), curve.Evaluate(1.0f));
}

TEST(BevelProfileCurve, CustomCurveOutsideItsPoints)
{
    BevelProfileCurve inner = CustomCurve({{0.2f, 0.5f, false}, {0.8f, 0.7f, false}});
    // Only positions outside 0..1 are clamped. Between 0 and the first point, or between the last
    // point and 1, no run covers the position and the result is 0, not the height of the nearest
    // point.
    EXPECT_EQ(inner.Evaluate(0.1f), 0.0f);
    EXPECT_EQ(inner.Evaluate(0.9f), 0.0f);
    EXPECT_NEAR(inner.Evaluate(0.5f), 0.6f, 1e-5f); // natural ends: the straight line

    BevelProfileCurve single = CustomCurve({{0.5f, 0.5f, false}});
    // One point makes no run to interpolate in, so the height is 0 even at the point's own
    // position.
    for (float x : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(single.Evaluate(x), 0.0f);
    EXPECT_TRUE(single.runs.empty());
}

TEST(BevelProfileCurve, SharpPointSplitsTheCurve)
{
    BevelProfileCurve curve = CustomCurve({{0.0f, 1.0f, false}, {0.5f, 0.5f, true}, {1.0f, 0.0f, false}});
    // The fit is made explicitly because the runs are inspected before anything is evaluated.
    curve.FitSegments();
    ASSERT_EQ(curve.runs.size(), 2u);
    EXPECT_EQ(curve.runs[0].x1, 0.5f);
    EXPECT_EQ(curve.runs[1].x0, 0.5f);
    // x = 0.5 lies on the first run.
    const BevelCurveSegment& s = curve.runs[0].segments.back();
    // The coefficients apply to the position itself, not to an offset from the segment's start.
    // The terms are nested to match Evaluate, as another order could round differently and break
    // the exact comparison below.
    const float onFirst = ((s.c3 * 0.5f + s.c2) * 0.5f + s.c1) * 0.5f + s.c0;
    EXPECT_EQ(curve.Evaluate(0.5f), std::min(1.0f, std::max(0.0f, onFirst)));
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-5f);
}

TEST(BevelProfileCurve, PointEditing)
{
    BevelProfileCurve curve;
    curve.FitSegments();
    // 0.505 lies within 0.01 of the point at 0.5, so its value is replaced while its position
    // stays 0.5. The fit made just before becomes stale and has to be marked invalid, or Evaluate
    // would go on using the old segments.
    auto near = curve.SetPoint(0.505f, {0.3f, true});
    EXPECT_EQ(curve.points.size(), 3u);
    EXPECT_EQ(near->first, 0.5f);
    EXPECT_EQ(near->second.y, 0.3f);
    EXPECT_FALSE(curve.fitValid);

    curve.SetPoint(0.52f, {0.2f, false});
    EXPECT_EQ(curve.points.size(), 4u);

    EXPECT_EQ(curve.FindPointNear(0.505f)->first, 0.5f);
    EXPECT_EQ(curve.FindPointNear(0.511f)->first, 0.52f);
    // With the point at 0.52 excluded, the next nearest is 0.5 at a distance of 0.011, just out of
    // reach. Passing End() as the exception excludes nothing.
    EXPECT_EQ(curve.FindPointNearExcept(0.511f, curve.FindPointNear(0.511f)), curve.End());
    EXPECT_EQ(curve.FindPointNearExcept(0.0f, curve.End())->first, 0.0f);
    EXPECT_EQ(curve.FindPointNear(0.3f), curve.End());

    auto first = curve.Begin();
    EXPECT_EQ(curve.PointBefore(first), curve.End());
    EXPECT_EQ(curve.PointBefore(std::next(first))->first, 0.0f);

    const BevelCurvePointValue removed = curve.ErasePoint(curve.FindPointNear(0.52f));
    EXPECT_EQ(removed.y, 0.2f);
    EXPECT_EQ(curve.points.size(), 3u);

    // Inserting a profile merges points within 0.01 of an earlier one.
    BevelProfile p;
    p.count = 3;
    p.points[0] = {0.0f, 1.0f, false};
    p.points[1] = {0.005f, 0.9f, true};
    p.points[2] = {1.0f, 0.0f, false};
    // The three points left from the edits above must go: if the old point at 0.5 survived, the
    // size would be 3. Of two merged points the later one gives the height and the sharp flag.
    curve.SetProfile(p);
    ASSERT_EQ(curve.points.size(), 2u);
    EXPECT_EQ(curve.points.begin()->second.y, 0.9f);
    EXPECT_TRUE(curve.points.begin()->second.sharp);

    // ToProfile keeps at most 25 points.
    BevelProfileCurve many;
    // Steps of 0.03 are wider than the merge distance of 0.01, so the calls leave more than 25
    // separate points.
    for (int i = 0; i < 30; ++i)
        many.SetPoint(i * 0.03f, {0.5f, false});
    BevelProfile out;
    many.ToProfile(out);
    EXPECT_EQ(out.count, 25);
}

TEST(BevelProfile, ReadBevelShapeParameters)
{
    BevelProfile p;
    ReadBevelShapeParameters(ParameterMap(), p);
    // An empty map gives codes of 0, unlike an empty text, which gives 'bcT0' and 'bbU0'. Zero is
    // no known code, so the curve evaluates as 1 - x.
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.curveType, 0);
    EXPECT_EQ(p.builtinCurve, 0);
    BevelProfileCurve curve;
    curve.SetProfile(p);
    EXPECT_NEAR(curve.Evaluate(0.25f), 0.75f, 1e-6f); // "Flat"

    ParameterMap map;
    map.insert(FourCC("BEcc"), QString::fromLatin1(kDefaultText));
    // The separate type and curve entries win over the codes inside the text, which name the
    // built-in type and the button curve; the points still come from the text.
    map.insert(FourCC("BEct"), CurveTypeCustom);
    map.insert(FourCC("BEbt"), BuiltinCurveTypeConcave);
    ReadBevelShapeParameters(map, p);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.curveType, CurveTypeCustom);
    EXPECT_EQ(p.builtinCurve, BuiltinCurveTypeConcave);
}

TEST(DynamicEquationSystem, SolvesWithPivotingAndReportsSingularSystems)
{
    // 2x + y = 5, x + 3y = 10 -> x = 1, y = 3; the first column's larger
    // entry sits in the second row once the rows are swapped.
    DynamicEquationSystem s(2);
    // Each equation is one row, with its coefficients in the order of the unknowns. Solve leaves
    // the solution in the constants, so after the call equations[0] holds x and equations[1] holds
    // y.
    s.equations[0]->coefficients = {1.0f, 3.0f};
    s.equations[0]->constant = 10.0f;
    s.equations[1]->coefficients = {2.0f, 1.0f};
    s.equations[1]->constant = 5.0f;
    ASSERT_TRUE(s.Solve());
    EXPECT_NEAR(s.equations[0]->constant, 1.0f, 1e-6f);
    EXPECT_NEAR(s.equations[1]->constant, 3.0f, 1e-6f);

    DynamicEquationSystem singular(2);
    singular.equations[0]->coefficients = {1.0f, 2.0f};
    singular.equations[1]->coefficients = {2.0f, 4.0f};
    // The second row is twice the first, so eliminating the first column leaves 0 as the next
    // pivot. The caller has to check the result, as no usable solution exists then.
    EXPECT_FALSE(singular.Solve());
}

} // namespace
} // namespace didora
