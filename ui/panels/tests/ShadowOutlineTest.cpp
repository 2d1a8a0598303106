// The shadow outline over a reference rectangle: corners of both kinds of
// shadow, corners written back (a slanted drop outline drops to zero), the
// centre offset read and set, the panel's direction and distance applied
// (also without an image), and which drag rule a handle gets.

#include "ui/panels/effects/ShadowOutline.h"

#include "ui/inpreview/QuadrilateralConstrainers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace didora {
namespace {

using shadow::ShadowGeometry;
namespace so = shadowoutline;

const Rect kRect(0, 0, 200, 100);

ShadowGeometry Drop()
{
    ShadowGeometry g;
    g.dropShadow = true;
    return g;
}

void ExpectCorners(const Quadrilateral& q, const QPointF (&e)[4], double tolerance, const std::string& what)
{
    const QPointF g[] = {q.p0, q.p1, q.p2, q.p3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(g[i].x(), e[i].x(), tolerance) << what << " p" << i;
        EXPECT_NEAR(g[i].y(), e[i].y(), tolerance) << what << " p" << i;
    }
}

bool IsDropRectangle(const ShadowGeometry& g)
{
    const MultiModeValue* o = g.dropOffsets;
    return o[1].value == o[3].value && o[0].value == o[4].value && o[2].value == o[6].value && o[5].value == o[7].value;
}

bool AllZero(const ShadowGeometry& g)
{
    for (const MultiModeValue& v : g.dropOffsets)
        if (v.value != 0.0)
            return false;
    return true;
}

bool Finite(const ShadowGeometry& g)
{
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(g.dropOffsets[i].value) || !std::isfinite(g.perspectiveFactors[i]))
            return false;
    return true;
}

TEST(ShadowOutlineTest, DefaultCornersAndCentreOffset)
{
    const QPointF perspective[4] = {{16.96658, 186}, {225.974, 186.441}, {0, 100}, {200, 100}};
    ExpectCorners(so::Corners(ShadowGeometry(), kRect), perspective, 1e-3, "perspective");
    const double sx = 4.47214, sy = 2.23607; // 2 % and 1 % of the diagonal of 223.607
    const QPointF drop[4] = {{sx, sy}, {200 + sx, sy}, {sx, 100 + sy}, {200 + sx, 100 + sy}};
    ExpectCorners(so::Corners(Drop(), kRect), drop, 1e-4, "drop");

    const so::CentreOffset d = so::CenterOffset(Drop(), kRect);
    EXPECT_NEAR(d.direction, 333.435, 1e-3);
    EXPECT_NEAR(d.distance, 2.23607, 1e-5);

    // Perspective: the corners' average moved by (0.25 (f0+f2+f4+f6) w, ...)
    // = (10.73515, 93.11025) px, reported in percent of the diagonal.
    const so::CentreOffset p = so::CenterOffset(ShadowGeometry(), kRect);
    EXPECT_NEAR(p.direction, 360.0 + std::atan2(-93.11025, 10.73515) * 57.29577951, 1e-3);
    EXPECT_NEAR(p.distance, std::hypot(10.73515, 93.11025) / 2.2360680, 1e-3);

    // No image: no corners and no offset.
    const QPointF none[4] = {};
    ExpectCorners(so::Corners(Drop(), Rect()), none, 0.0, "empty");
    EXPECT_EQ(so::CenterOffset(ShadowGeometry(), Rect()).distance, 0.0);
}

TEST(ShadowOutlineTest, CentreDistanceIsBoundedOnlyInPercent)
{
    struct Case {
        const char* name;
        int32_t mode;
        double value; // every offset, x and y alike
        double expected;
    };
    const Case cases[] = {
        {"over 100 %", kScalingModeAdaptive, 150.0, 100.0},
        {"below 100 %", kScalingModeAdaptive, 30.0, std::hypot(30.0, 30.0)},
        {"pixels unbounded", kScalingModeFixed, 5000.0 / std::sqrt(2.0), 5000.0},
    };
    for (const Case& c : cases) {
        ShadowGeometry g = Drop();
        for (MultiModeValue& v : g.dropOffsets)
            v = MultiModeValue(), v.mode = c.mode, v.value = c.value;
        EXPECT_NEAR(so::CenterOffset(g, kRect).distance, c.expected, 1e-2) << c.name;
    }
}

TEST(ShadowOutlineTest, WritingCornersBack)
{
    // Perspective: the fractions of the corners.
    ShadowGeometry p;
    Quadrilateral q;
    q.p0 = {20, 50}, q.p1 = {220, 25}, q.p2 = {-10, 100}, q.p3 = {200, 130};
    so::SetFromCorners(p, kRect, q);
    const double fractions[8] = {0.1, 0.5, 0.1, 0.25, -0.05, 0.0, 0.0, 0.3};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(p.perspectiveFactors[i], fractions[i]) << i;
    EXPECT_EQ(p.dropOffsets[0], ShadowGeometry().dropOffsets[0]); // the other kind untouched

    // Drop in percent: an axis-parallel outline is stored in percent of the
    // diagonal, a slanted one puts the shadow under the object.
    ShadowGeometry d = Drop();
    q.p0 = {22.3607, 0}, q.p1 = {200, 0}, q.p2 = {22.3607, 111.18034}, q.p3 = {200, 111.18034};
    so::SetFromCorners(d, kRect, q);
    EXPECT_NEAR(d.dropOffsets[0].value, 10.0, 1e-4);
    EXPECT_NEAR(d.dropOffsets[5].value, 5.0, 1e-4);
    EXPECT_TRUE(IsDropRectangle(d));
    EXPECT_FALSE(AllZero(d));
    q.p1 = {200, 0.5};
    so::SetFromCorners(d, kRect, q);
    EXPECT_TRUE(AllZero(d));
    for (const MultiModeValue& v : d.dropOffsets)
        EXPECT_EQ(v.mode, kScalingModeAdaptive);

    // Drop in pixels: stored as they are.
    ShadowGeometry fx = Drop();
    for (MultiModeValue& v : fx.dropOffsets)
        v.mode = kScalingModeFixed;
    q.p0 = {-3, 4}, q.p1 = {197, 4}, q.p2 = {-3, 104}, q.p3 = {197, 104};
    so::SetFromCorners(fx, kRect, q);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fx.dropOffsets[i].value, i % 2 == 0 ? -3.0 : 4.0) << i;
}

TEST(ShadowOutlineTest, SettingTheCentreOffsetTranslates)
{
    for (bool drop : {false, true}) {
        ShadowGeometry g = drop ? Drop() : ShadowGeometry();
        const Quadrilateral before = so::Corners(g, kRect);
        so::SetCenterOffset(g, QPointF(30, -40), kRect);
        const Quadrilateral after = so::Corners(g, kRect);
        const QPointF move = after.p0 - before.p0;
        for (const QPointF& d : {after.p1 - before.p1, after.p2 - before.p2, after.p3 - before.p3}) {
            EXPECT_NEAR(d.x(), move.x(), 1e-4) << drop;
            EXPECT_NEAR(d.y(), move.y(), 1e-4) << drop;
        }
        const so::CentreOffset c = so::CenterOffset(g, kRect);
        EXPECT_NEAR(c.direction, 53.1301, 1e-3) << drop;
        EXPECT_NEAR(c.distance, 50.0 / 2.2360680, 1e-4) << drop; // 50 px in percent
        // The same target again changes nothing.
        const ShadowGeometry once = g;
        so::SetCenterOffset(g, QPointF(30, -40), kRect);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(g.dropOffsets[i].value, once.dropOffsets[i].value, 1e-5) << drop << i;
            EXPECT_NEAR(g.perspectiveFactors[i], once.perspectiveFactors[i], 1e-12) << drop << i;
        }
    }
}

TEST(ShadowOutlineTest, ApplyingDirectionAndDistance)
{
    // A pixel distance of 0 on the default drop shadow: all offsets become
    // pixels with their numbers (x 2, y 1), then move so that their average
    // is 0.1 px straight up.
    ShadowGeometry g = Drop();
    so::ApplyCenterOffset(g, 90.0, MultiModeValue(kScalingModeFixed, 0.0), kRect);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.dropOffsets[i].mode, kScalingModeFixed) << i;
        EXPECT_NEAR(g.dropOffsets[i].value, i % 2 == 0 ? 0.0 : -0.1, 1e-6) << i;
    }

    // Percent, 10 % to the left (180 degrees) on the perspective default:
    // the corners' average 22.3607 px left of the rectangle's.
    ShadowGeometry p;
    so::ApplyCenterOffset(p, 180.0, MultiModeValue(kScalingModeAdaptive, 10.0), kRect);
    const so::CentreOffset c = so::CenterOffset(p, kRect);
    EXPECT_NEAR(c.direction, 180.0, 1e-4);
    EXPECT_NEAR(c.distance, 10.0, 1e-4);
    EXPECT_EQ(p.dropOffsets[0], ShadowGeometry().dropOffsets[0]);
}

TEST(ShadowOutlineTest, WithoutAnImageNothingChanges)
{
    // An empty rectangle has no width, height or diagonal to divide by: the
    // panel's direction and distance, a new centre or corners leave the value
    // exactly as it was.
    for (bool drop : {false, true}) {
        for (const Rect& empty : {Rect(), Rect(10, 10, 10, 50), Rect(0, 0, 200, 0)}) {
            const ShadowGeometry start = drop ? Drop() : ShadowGeometry();
            ShadowGeometry g = start;
            so::ApplyCenterOffset(g, 45.0, MultiModeValue(kScalingModeAdaptive, 10.0), empty);
            so::ApplyCenterOffset(g, 45.0, MultiModeValue(kScalingModeFixed, 0.0), empty);
            so::SetCenterOffset(g, QPointF(5, 5), empty);
            so::SetFromCorners(g, empty, Quadrilateral{{1, 2}, {3, 4}, {5, 6}, {7, 8}});
            EXPECT_EQ(g.ToString(), start.ToString()) << drop;
            EXPECT_TRUE(Finite(g));
        }
    }
}

TEST(ShadowOutlineTest, FarOutValuesStayFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double big = std::numeric_limits<double>::max();
    ShadowGeometry huge;
    for (double& f : huge.perspectiveFactors)
        f = 1e300;
    ShadowGeometry mixed;
    for (int i = 0; i < 8; ++i)
        mixed.perspectiveFactors[i] = i < 4 ? big : -big;
    ShadowGeometry bigDrop = Drop();
    for (MultiModeValue& v : bigDrop.dropOffsets)
        v.value = 1e300;
    for (const ShadowGeometry& start : {huge, mixed, bigDrop}) {
        const so::CentreOffset c = so::CenterOffset(start, kRect);
        EXPECT_TRUE(std::isfinite(c.direction) && std::isfinite(c.distance));
        ShadowGeometry g = start;
        so::ApplyCenterOffset(g, 30.0, MultiModeValue(kScalingModeFixed, 5000.0), kRect);
        so::ApplyCenterOffset(g, inf, MultiModeValue(kScalingModeFixed, 10.0), kRect);
        so::SetCenterOffset(g, QPointF(big, -big), kRect);
        so::SetFromCorners(g, kRect, Quadrilateral{{big, big}, {-big, 0}, {0, 0}, {1, 1}});
        EXPECT_TRUE(Finite(g)) << g.ToString().toStdString();
    }
}

TEST(ShadowOutlineTest, DropCornerDragsKeepARectangle)
{
    // The aspect rule scales the outline about the opposite corner: equal
    // coordinates stay equal, so the offsets are stored, also when the
    // pointer passes the opposite corner and the outline flips.
    const QPointF targets[] = {{300, 180}, {100, 40}, {-150, -90}, {4.47214, 2.23607}};
    for (int handle : {TopRightCorner, TopLeftCorner, BottomLeftCorner, BottomRightCorner}) {
        for (const QPointF& to : targets) {
            ShadowGeometry g = Drop();
            const Quadrilateral c = so::DraggedCorners(g, kRect, Quadrilateral(), handle, to, Qt::NoModifier);
            so::SetFromCorners(g, kRect, c);
            EXPECT_TRUE(IsDropRectangle(g)) << handle;
            EXPECT_FALSE(AllZero(g)) << handle << " " << to.x();
        }
    }
}

TEST(ShadowOutlineTest, TheDragRuleFollowsKindHandleAndKeys)
{
    // Each row: the corners of the control's drag against the rule applied
    // directly to its base (drop: the current corners; perspective: those
    // at the press, here not the current ones).
    const ShadowGeometry drop = Drop();
    const ShadowGeometry perspective;
    Quadrilateral press;
    press.p0 = {10, 150}, press.p1 = {230, 140}, press.p2 = {0, 100}, press.p3 = {200, 100};
    const QPointF to(260, 190);
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, control = Qt::ControlModifier;
    const Qt::KeyboardModifiers both = shift | control;
    auto rule = [&](auto constrainer, const Quadrilateral& base, int handle) {
        ConstrainedDragQuadrilateral<decltype(constrainer)> q(base);
        return q.Drag(QuadrilateralDrag{handle, to});
    };
    const Quadrilateral dropBase = so::Corners(drop, kRect);
    struct Case {
        const char* name;
        const ShadowGeometry* g;
        Qt::KeyboardModifiers keys;
        int handle;
        Quadrilateral expected;
    };
    const Case cases[] = {
        {"drop corner", &drop, none, TopRightCorner, rule(AspectRatioConstrainerWithCorner(), dropBase, 16)},
        {"drop corner, keys", &drop, both, BottomLeftCorner, rule(AspectRatioConstrainerWithCorner(), dropBase, 18)},
        {"drop side", &drop, none, RightSide, dropBase},
        {"drop side, shift", &drop, shift, TopSide, dropBase},
        {"drop side, control", &drop, control, BottomSide, dropBase},
        {"shift+control corner", &perspective, both, TopLeftCorner, rule(PredominantDirectionConstrainer(), press, 17)},
        {"shift+control side", &perspective, both, LeftSide, rule(PredominantDirectionConstrainer(), press, 21)},
        {"shift side", &perspective, shift, TopSide, rule(SideDragNormalDirectionOnlyConstrainer(), press, 23)},
        {"shift corner", &perspective, shift, BottomRightCorner, rule(AspectRatioConstrainerWithCorner(), press, 19)},
        {"control", &perspective, control, TopRightCorner, rule(BothEndsGetLongerConstrainer(), press, 16)},
        {"none corner", &perspective, none, TopRightCorner, rule(NullConstrainer(), press, 16)},
        {"none side", &perspective, none, TopSide, rule(NullConstrainer(), press, 23)},
    };
    for (const Case& c : cases) {
        const Quadrilateral got = so::DraggedCorners(*c.g, kRect, press, c.handle, to, c.keys);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // The rules differ where the table says they do: a free side follows the
    // pointer, the side-normal one keeps the opposite side.
    const Quadrilateral free = so::DraggedCorners(perspective, kRect, press, TopSide, to, none);
    const Quadrilateral normal = so::DraggedCorners(perspective, kRect, press, TopSide, to, shift);
    EXPECT_NE(free, normal);
    EXPECT_EQ(free.p0 + free.p1, 2 * to);
    EXPECT_EQ(normal.p2, press.p2);
}

} // namespace
} // namespace didora
