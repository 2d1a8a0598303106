// The Extrude and Backlight, Lightning, Motion Trail, Star and Shadow controls over a
// scene of a 1000 x 800 image, driven with synthetic mouse events and
// pushed values, checked against the texts they emit and where their
// handles stand.

#include "effects/catalog/testing/EffectsBridgeTest.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"
#include "ui/panels/effects/LightningInPreviewControl.h"
#include "ui/panels/effects/MotionTrailInPreviewControl.h"
#include "ui/panels/effects/ShadowInPreviewControl.h"
#include "ui/panels/effects/ShadowOutline.h"
#include "ui/panels/effects/StarInPreviewControl.h"
#include "ui/panels/tests/InPreviewControlsSupport.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QLineF>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <memory>

namespace didora {
namespace {

using testing::HostRects;
using testing::SceneMouse;
using testing::ShadowText;

constexpr int32_t kExtrudeKey = FourCC("EXip");
constexpr int32_t kBacklightKey = FourCC("BLip");
constexpr int32_t kLightningKey = FourCC("LIip");
constexpr int32_t kMotionTrailKey = FourCC("MTip");
// A percentage suffix, with the space that parts it from its number; kFx does the same for pixels.
// Both must stay above kStandardOffsets, which is built from kAd when the program starts.
const QString kAd = QStringLiteral(" 1179869540");
const QString kFx = QStringLiteral(" 1179870840");

// Compares each axis by itself, so a failure names the coordinate that is off. The tolerance is in
// scene pixels.
void ExpectNear(const QPointF& got, const QPointF& expected, double tolerance = 0.01)
{
    EXPECT_NEAR(got.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(got.y(), expected.y(), tolerance) << "y";
}

/// The emitted texts of a log, without the "QString " prefix; "undo" stays.
QStringList Texts(const QStringList& entries)
{
    // Keeps the order of the entries, so one list comparison checks the values, their number and
    // the place of the undo request among them. The 8 cut off is the length of "QString ".
    QStringList out;
    for (const QString& e : entries)
        out << (e.startsWith(QLatin1String("QString ")) ? e.mid(8) : e);
    return out;
}

// Shared stage of the tests: a host image, a window, a scene and a mouse acting on that scene.
// Controls are created and owned by the tests, which must let go of them before these members are
// destroyed.
class InPreviewControlTest : public testing::EffectsBridgeTest {
protected:
    // The window has to know its scene before a test builds a control with it, so derived fixtures
    // call this first.
    void SetUp() override { window.scene = &scene; }
    /// Registers the control with the window as the window does, puts its
    /// item into the scene and chooses its effect.
    void Place(InPreviewParameterControl* control, int effect)
    {
        // Registration comes first, so that the effect chosen at the end reaches a control that is
        // both registered and in the scene.
        window.RegisterParameterControl(control, ControlBinding::Replace);
        scene.addItem(control);
        window.FilterModeChanged(effect);
    }
    /// Press on a handle's centre, moves to each point, release at the last.
    void DragHandle(InPreviewGrabPoint* handle, const QList<QPointF>& path) { mouse.Drag(handle->Position(), path); }

    // The image all positions are measured against. A test or derived fixture may create another
    // HostRects later, and that one then holds, as the star and shadow tests do.
    HostRects host{Rect(0, 0, 1000, 800)};
    TestWindowServices window;
    // The scene rectangle equals the image, so scene coordinates can be read as image pixels.
    QGraphicsScene scene{0, 0, 1000, 800};
    SceneMouse mouse{scene};
};

// --- Extrude and Backlight ---

TEST_F(InPreviewControlTest, ExtrudeDragsWriteDirectionAndDistance)
{
    auto* control = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    // A local owner dies before the fixture's scene, so the control takes itself out of the scene
    // first and is deleted once. The tests below do the same.
    std::unique_ptr<ExtrudeInPreviewControl> owner(control);
    Place(control, testing::kExtrude);
    ControlSignalLog log(control);
    struct Case {
        const char* name;
        QString pushed;
        QPointF to;
        QString text;
        // Differs from the drop point where the distance is limited: 2000 pixels would be 156 % of
        // the diagonal, so the text says 100 and the handle stands 1280.625 pixels from the
        // centre.
        QPointF handle; ///< where the handle stands afterwards
    };
    // Centre (499.5, 399.5), diagonal 1280.625: 200 pixels are 15.6174 %.
    const Case cases[] = {
        {"up", "0|10" + kAd, {499.5, 199.5}, "90|15.6174" + kAd, {499.5, 199.5}},
        {"left", "0|10" + kAd, {299.5, 399.5}, "180|15.6174" + kAd, {299.5, 399.5}},
        {"down", "0|10" + kAd, {499.5, 599.5}, "270|15.6174" + kAd, {499.5, 599.5}},
        // Along the centre's own row the direction is -0, written as 0.
        {"along the centre row", "45|10" + kAd, {699.5, 399.5}, "0|15.6174" + kAd, {699.5, 399.5}},
        {"onto the centre", "45|10" + kAd, {499.5, 399.5}, "0|0" + kAd, {499.5, 399.5}},
        {"past the diagonal", "0|10" + kAd, {499.5 + 2000, 399.5}, "0|100" + kAd, {499.5 + 1280.625, 399.5}},
        {"pixels", "0|10" + kFx, {499.5, 199.5}, "90|200" + kFx, {499.5, 199.5}},
        {"past 5000 pixels", "0|10" + kFx, {499.5 - 6000, 399.5}, "180|5000" + kFx, {499.5 - 5000, 399.5}},
    };
    // Each case pushes its own start value, so none depends on the drag before it. Angles run
    // counter-clockwise although scene y grows downwards, hence "up" is 90.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kExtrudeKey, c.pushed);
        EXPECT_TRUE(log.Take().isEmpty());
        DragHandle(control->GrabPoint(), {c.to});
        // A drag with one move reports at the move and again at the release, and asks for the undo
        // step last, once the value is final.
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.text, c.text, "undo"}));
        ExpectNear(control->GrabPoint()->Position(), c.handle, 0.02);
    }
    // The dial shows whole degrees, the slider the distance.
    window.Push(kExtrudeKey, QString("400|12.5" + kAd));
    // The dial wraps the pushed 400 to 400 - 360 = 40.
    EXPECT_EQ(control->Rotation()->Value(), 40);
    EXPECT_EQ(control->DistanceSlider()->Value().value, 12.5);
    EXPECT_EQ(control->ValueText(), "400|12.5" + kAd); // stored as it came
    const QPointF c(499.5, 399.5);
    // 12.5 % of the diagonal is 160.078 pixels. At 40 degrees that puts the handle 122.63 pixels
    // right of the centre and 102.90 above it; the sine is negated because y grows downwards.
    const double d = 0.125 * 1280.625;
    ExpectNear(control->GrabPoint()->Position(),
               c + QPointF(std::cos(40 * M_PI / 180) * d, -std::sin(40 * M_PI / 180) * d), 0.05);
    control->OnDistanceChanged(0, QString("12.5" + kAd)); // a panel change keeps the direction
    // Once the control writes the value itself, the stored 400 is limited to 360 and not wrapped
    // to 40 as on the dial. A panel change brings no undo request of its own.
    EXPECT_EQ(Texts(log.Take()), QStringList{"360|12.5" + kAd});
}

// The switch must change the unit of the distance and leave the shadow of it on screen, the
// handle, where it was.
TEST_F(InPreviewControlTest, AScalingModeSwitchEmitsOneValueAndNoUndoStep)
{
    auto* control = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    std::unique_ptr<ExtrudeInPreviewControl> owner(control);
    Place(control, testing::kExtrude);
    ControlSignalLog log(control);
    window.Push(kExtrudeKey, QString("30|10" + kAd));
    const QPointF before = control->GrabPoint()->Position();
    // The diagonal is 1280.6248, so 10 % is 128.06248 pixels, which the text carries with six
    // significant digits as 128.062.
    window.ScalingModeChanged(kScalingModeFixed);
    // 10 % of the 1280.625-pixel diagonal.
    EXPECT_EQ(Texts(log.Take()), QStringList{"30|128.062" + kFx});
    ExpectNear(control->GrabPoint()->Position(), before, 0.01);
}

// One class serves several effects; the effect passed to the constructor selects the wording.
TEST_F(InPreviewControlTest, ExtrudeAndBacklightTextsFollowTheEffect)
{
    struct Case {
        int key;
        int effect;
        const char* direction;
        const char* adaptive;
        const char* adaptiveTooltip;
    };
    // The last row gives the class an effect that is neither of its two, which must fall back to
    // the neutral captions.
    const Case cases[] = {
        {kExtrudeKey, testing::kExtrude, "Extrude Direction", "Extrude Distance (%)",
         "Distance in the extrude travels as a percentage of image size"},
        {kBacklightKey, testing::kBacklight, "Backlight Direction", "Backlight Distance (%)",
         "Distance the light rays travel as a percentage of image size"},
        {kExtrudeKey, testing::kLightning, "Direction", "Distance (%)",
         "Distance the effect extends as a percentage of image size"},
    };
    for (const Case& c : cases) {
        // Neither registered nor put into a scene: the texts, the mode and the key must be in
        // place after construction alone.
        ExtrudeInPreviewControl control(&window, c.key, c.effect);
        EXPECT_EQ(control.Rotation()->Caption()->text(), c.direction);
        EXPECT_EQ(control.Text("Distance adaptive"), c.adaptive);
        EXPECT_EQ(control.Text("Distance adaptive tooltip"), c.adaptiveTooltip);
        EXPECT_EQ(control.ActiveMode(), c.effect);
        EXPECT_EQ(control.ParameterKeys(), QVector<int>{c.key});
    }
}

// Handles are scene items of their own, so deleting a control has to take them along. A leftover
// handle would stay in the scene without the control it reports to.
TEST_F(InPreviewControlTest, TheHandleLeavesTheSceneWithItsControl)
{
    // Plain pointers without an owner, because the test deletes the controls itself while the
    // scene still lives.
    auto* extrude = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    auto* trail = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    auto* bolt = new LightningInPreviewControl(&window, kLightningKey);
    Place(extrude, testing::kExtrude);
    Place(bolt, testing::kLightning);
    Place(trail, testing::kMotionTrail); // the trail's handles enter when it is shown
    window.Push(kExtrudeKey, QString("0|10" + kAd));
    window.Push(kLightningKey, ParameterDefault(kLightningKey));
    // Three controls, one extrude handle, two lightning handles and two trail handles, 8 items.
    // Extrude and lightning handles are counted although the trail's effect is the one chosen
    // last.
    EXPECT_EQ(scene.items().size(), 3 + 1 + 2 + 2);
    delete extrude;
    delete bolt;
    delete trail;
    EXPECT_TRUE(scene.items().isEmpty());
}

// --- Motion Trail ---

TEST_F(InPreviewControlTest, MotionTrailHandlesStandOnTheTrail)
{
    auto* control = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    std::unique_ptr<MotionTrailInPreviewControl> owner(control);
    Place(control, testing::kMotionTrail);
    // 60 degrees and 20 % of the diagonal, 256.125 pixels: the end lies 128.06 right of the centre
    // (499.5, 399.5) and 221.81 above it. The last two fields place the bend halfway along and not
    // aside.
    window.Push(kMotionTrailKey, QString("60|20" + kAd + "|0.5|0"));
    ExpectNear(control->Handle(2)->Position(), QPointF(627.56, 177.69));
    // Handle 1 is the bend. With 0.5 along and 0 aside it stands on the midpoint between the
    // centre and the end handle, which is handle 2.
    ExpectNear(control->Handle(1)->Position(), QPointF(563.53, 288.59));
    EXPECT_EQ(control->Rotation()->Value(), 60);
    // The curve runs from the centre to the end about 5 pixels a step.
    const QPolygonF curve = control->CurvePoints();
    ExpectNear(curve.first(), QPointF(499.5, 399.5), 1e-9);
    // 256.125 / 5 is about 51 points; the tolerance leaves room for how the first and last steps
    // are counted.
    EXPECT_NEAR(curve.size(), 256.125 / 5, 1.5);
    // The last sample may stop short of the end, but by no more than one step.
    EXPECT_LT(QLineF(curve.last(), QPointF(627.56, 177.69)).length(), 5.01);
    // The rectangle from (499, 177.5) to (627, 399.5) encloses the trail from end to centre;
    // bounds smaller than that would leave parts of it unpainted.
    EXPECT_TRUE(control->boundingRect().contains(QRectF(499, 177.5, 128, 222)));
}

TEST_F(InPreviewControlTest, MotionTrailDragsWriteTheTrail)
{
    auto* control = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    std::unique_ptr<MotionTrailInPreviewControl> owner(control);
    Place(control, testing::kMotionTrail);
    ControlSignalLog log(control);
    struct Case {
        const char* name;
        QString pushed;
        int handle;
        QPointF to;
        QString moved;    ///< the text of the move
        QString released; ///< of the release, from the handle where the move left it
        QPointF curvatureHandle;
    };
    // The handle's position is rounded to whole pixels; the centre is at
    // (499.5, 399.5), so a clamped handle put back between pixels can round
    // half a pixel differently at the release.
    const QString straight = "0|100" + kFx + "|0.5|0";
    // Along and aside are fractions of the trail's length. (550.2, 369.7) rounds to (550, 370),
    // giving 50.5 / 100 = 0.505 and -29.5 / 100 = -0.295. Along stops at 1.2, aside at 0.6 either
    // way. For "far up", -0.6 puts the handle at y 339.5, which rounds to 340, so the release
    // reads -0.595.
    const Case cases[] = {
        {"end",
         "60|20" + kAd + "|0.5|0",
         2,
         {800, 400},
         "359|23.4651" + kAd + "|0.5|0",
         "359|23.4651" + kAd + "|0.5|0",
         {649.75, 399.76}},
        {"curvature",
         straight,
         1,
         {550.2, 369.7},
         "0|100" + kFx + "|0.505|-0.295",
         "0|100" + kFx + "|0.505|-0.295",
         {550, 370}},
        {"curvature far along",
         straight,
         1,
         {2000, 400},
         "0|100" + kFx + "|1.2|0.005",
         "0|100" + kFx + "|1.2|0.005",
         {619.5, 400}},
        {"curvature far down",
         straight,
         1,
         {550, 2000},
         "0|100" + kFx + "|0.505|0.6",
         "0|100" + kFx + "|0.505|0.6",
         {550, 459.5}},
        {"curvature far up",
         straight,
         1,
         {550, -2000},
         "0|100" + kFx + "|0.505|-0.6",
         "0|100" + kFx + "|0.505|-0.595",
         {550, 340}},
        {"end past 5000 pixels",
         straight,
         2,
         {6500, 400},
         "359|5000" + kFx + "|0.5|0",
         "359|4999.5" + kFx + "|0.5|0",
         {2999.5, 399.7}},
        {"end past the diagonal",
         "0|10" + kAd + "|0.5|0",
         2,
         {499, -5000},
         "90|100" + kAd + "|0.5|0",
         "90|99.9903" + kAd + "|0.5|0",
         {499.45, -240.81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kMotionTrailKey, c.pushed);
        DragHandle(control->Handle(c.handle), {c.to});
        // The release is compared apart from the move because it measures the handle afresh. A
        // direction just below a full turn, such as 359.9 for the end at (800, 400), is cut to
        // 359.
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.moved, c.released, "undo"}));
        // Checked for end drags too, as the bend follows the end: halfway to (800, 400) is
        // (649.75, 399.76).
        ExpectNear(control->Handle(1)->Position(), c.curvatureHandle, 0.3);
    }
    // A trail of no length keeps its bend (both handles stand on the
    // centre; the curvature handle's drag arrives as the handle reports it).
    window.Push(kMotionTrailKey, QString("0|0" + kFx + "|0.7|0.3"));
    // With length 0 the bend cannot be computed as a fraction of it, so the stored 0.7 and 0.3
    // must come out unchanged.
    control->GrabPointMoved(1, QPointF(600, 300));
    control->GrabPointReleased(1, QPointF(600, 300));
    EXPECT_EQ(Texts(log.Take()), (QStringList{"0|0" + kFx + "|0.7|0.3", "0|0" + kFx + "|0.7|0.3", "undo"}));
    ExpectNear(control->Handle(1)->Position(), QPointF(499.5, 399.5));
    // Three moves: four values (three moves and the release), one undo step.
    window.Push(kMotionTrailKey, straight);
    // The release falls on the last of the three points.
    DragHandle(control->Handle(2), {{700, 399.5}, {650, 300}, {600, 200}});
    const QStringList three = Texts(log.Take());
    EXPECT_EQ(three.size(), 5);
    EXPECT_EQ(three.count("undo"), 1);
    EXPECT_EQ(three.last(), "undo");
}

TEST_F(InPreviewControlTest, MotionTrailPanelAndPushedValues)
{
    auto* control = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    std::unique_ptr<MotionTrailInPreviewControl> owner(control);
    Place(control, testing::kMotionTrail);
    ControlSignalLog log(control);
    // Values pushed in are shown, never emitted, and kept as they come.
    const QString pushed[] = {"10|5" + kFx + "|2|0", "359.99|20" + kAd + "|0.5|0", "1|2", QString()};
    // Among these are a bend beyond its limit, a text with too few fields and a null string; none
    // may provoke an answer from the control.
    for (const QString& text : pushed)
        window.Push(kMotionTrailKey, text);
    // Pushes under two other keys must stay silent as well.
    window.Push(FourCC("MTdr"), 45);
    window.Push(FourCC("MTds"), QString("3" + kFx));
    EXPECT_TRUE(log.Take().isEmpty());
    window.Push(kMotionTrailKey, QString("10|5" + kFx + "|2|0"));
    // The limit of 1.2 along applies when the control changes the value; a pushed 2 is kept.
    EXPECT_EQ(control->Geometry().middleAlong, 2.0);
    // The dial wraps: 359.99 shows as 0, and its own changes are clamped.
    window.Push(kMotionTrailKey, QString("359.99|20" + kAd + "|0.5|0"));
    EXPECT_EQ(control->Rotation()->Value(), 0);
    // The dial rounds 359.99 to a full turn and shows 0, while the text cuts the fraction off and
    // says 359.
    EXPECT_EQ(control->Geometry().ToString(), "359|20" + kAd + "|0.5|0");
    // -5 becomes 0 and 400 becomes 360: the rotation is limited at both ends and not wrapped
    // around.
    control->OnRotationChanged(0, -5);
    control->OnRotationChanged(0, 400);
    EXPECT_EQ(Texts(log.Take()), (QStringList{"0|20" + kAd + "|0.5|0", "360|20" + kAd + "|0.5|0"}));
    // A length change applies every limit.
    window.Push(kMotionTrailKey, QString("10|5" + kFx + "|2|0"));
    // Only the length is given anew, yet the bend pushed as 2 comes out as 1.2, because a change
    // by the control brings the whole value within its limits.
    control->OnDistanceChanged(0, QString("7" + kFx));
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|7" + kFx + "|1.2|0"});
}

TEST_F(InPreviewControlTest, MotionTrailHandlesFollowTheItemOnlyForItsEffect)
{
    auto* control = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    std::unique_ptr<MotionTrailInPreviewControl> owner(control);
    // Placed with another effect chosen, so the trail's handles have had no reason to enter the
    // scene.
    Place(control, testing::kExtrude);
    control->QGraphicsItem::setVisible(true); // shown while another effect is chosen
    // Just the control itself: being visible is not enough to bring its handles in.
    EXPECT_EQ(scene.items().size(), 1);
    EXPECT_FALSE(control->Handle(1)->isVisible());
    window.FilterModeChanged(testing::kMotionTrail);
    // The control and its two handles, which enter now that their effect is chosen.
    EXPECT_EQ(scene.items().size(), 3);
    EXPECT_TRUE(control->Handle(1)->isVisible());
    EXPECT_TRUE(control->Handle(2)->isEnabled());
    window.FilterModeChanged(testing::kExtrude);
    EXPECT_FALSE(control->Handle(2)->isVisible());
}

// --- Lightning ---

TEST_F(InPreviewControlTest, LightningHandlesAndEndDrags)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    ControlSignalLog log(control);
    // Before anything is pushed the bolt runs from corner to corner of the image; the registered
    // default pushed next starts and ends 10 % further in.
    EXPECT_EQ(control->Endpoints().ToString(), "0" + kAd + "|0" + kAd + "|100" + kAd + "|100" + kAd);
    window.Push(kLightningKey, ParameterDefault(kLightningKey));
    // Percentages here count per axis and from the image's origin, not along the diagonal from its
    // centre: 10 % of 1000 is 100 and 10 % of 800 is 80.
    ExpectNear(control->StartHandle()->Position(), QPointF(100, 80));
    ExpectNear(control->EndHandle()->Position(), QPointF(900, 720));
    struct Case {
        const char* name;
        QString pushed;
        bool start;
        QPointF to;
        QString text;
    };
    const QString pixels = "10" + kFx + "|10" + kFx + "|900" + kFx + "|700" + kFx;
    // (250, 600) reads as 250 / 1000 = 25 % and 600 / 800 = 75 %. Each drag keeps the unit that
    // was pushed, and a point outside the image, such as (-100, 1000), is taken as it is.
    const Case cases[] = {
        {"start",
         ParameterDefault(kLightningKey).toString(),
         true,
         {250, 600},
         "25" + kAd + "|75" + kAd + "|90" + kAd + "|90" + kAd},
        {"end",
         ParameterDefault(kLightningKey).toString(),
         false,
         {500, 400},
         "10" + kAd + "|10" + kAd + "|50" + kAd + "|50" + kAd},
        {"end in pixels", pixels, false, {500, 400}, "10" + kFx + "|10" + kFx + "|500" + kFx + "|400" + kFx},
        {"start outside", pixels, true, {-100, 1000}, "-100" + kFx + "|1000" + kFx + "|900" + kFx + "|700" + kFx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kLightningKey, c.pushed);
        DragHandle(c.start ? control->StartHandle() : control->EndHandle(), {c.to});
        // The dragged point alone changes; the other two fields come back as pushed. One move
        // gives two equal texts, for the move and the release.
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.text, c.text, "undo"}));
    }
}

TEST_F(InPreviewControlTest, ABoltDragMovesBothPointsAndEmitsOnceAtTheEnd)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    ControlSignalLog log(control);
    // The two ends use different units on purpose, so the drag must convert the same shift
    // separately for each of them.
    window.Push(kLightningKey, QString("10" + kAd + "|10" + kAd + "|500" + kFx + "|400" + kFx));
    // (100, 80) to (500, 400); a press on the axis between them.
    mouse.Press(QPointF(300, 240));
    mouse.Move(QPointF(310, 240));
    mouse.Move(QPointF(320, 250));
    mouse.Move(QPointF(330, 260));
    // Reads the log without emptying it. Unlike a handle, the bolt stays silent while it is being
    // moved.
    EXPECT_TRUE(log.Entries().isEmpty());
    mouse.Release(QPointF(330, 260));
    // The shift is (30, 20): the start goes to (130, 100), which is 13 % of 1000 and 12.5 % of
    // 800, and the end to (530, 420) pixels.
    EXPECT_EQ(Texts(log.Take()), (QStringList{"13" + kAd + "|12.5" + kAd + "|530" + kFx + "|420" + kFx, "undo"}));
    ExpectNear(control->StartHandle()->Position(), QPointF(130, 100));
    ExpectNear(control->EndHandle()->Position(), QPointF(530, 420));

    // Beside the band (more than 7 screen pixels off the axis) or on the
    // axis within a handle's outer radius, the bolt is not taken.
    for (const QPointF& p : {QPointF(330 - 8, 260 + 8), QPointF(530 - 8, 420 - 6)}) {
        mouse.Drag(p, {p + QPointF(40, 0)});
        const QStringList got = Texts(log.Take());
        // One value followed by "undo" is the mark of a bolt drag. A handle drag gives two values
        // before the undo request, and a press that hits nothing gives no entry at all.
        EXPECT_FALSE(got.size() == 2 && got.last() == "undo") << p.x();
    }
    // At zoom 0.5 the band is 14 scene pixels on either side.
    window.zoom = 0.5;
    const QPolygonF band = control->BoltPolygon();
    // The polygon's first side runs across the bolt, so its length is the band's full width: twice
    // 7 screen pixels, divided by the zoom of 0.5.
    const QLineF side(band[0], band[1]);
    EXPECT_NEAR(side.length(), 28.0, 1e-6);
}

TEST_F(InPreviewControlTest, TheBoltsTopDashesTurnBlueWhileHovered)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    // A level bolt at y 400 whose handles, at x 10 and 990, stay outside the strip painted below
    // and cannot add to the counts.
    window.Push(kLightningKey, QString("10" + kFx + "|400" + kFx + "|990" + kFx + "|400" + kFx));
    // Paints x 100 to 900 and y 390 to 410 at full scale, so image row 10 is the bolt's axis.
    // Exact colours are counted, which leaves out blended pixels at the ends of the dashes.
    const auto colours = [&] {
        const QImage image = testing::PaintScene(scene, QRectF(100, 390, 800, 20), 1.0);
        int black = 0, blue = 0;
        for (int x = 0; x < image.width(); ++x) {
            black += image.pixel(x, 10) == qRgb(0, 0, 0) ? 1 : 0;
            blue += image.pixel(x, 10) == qRgb(90, 102, 127) ? 1 : 0;
        }
        return std::make_pair(black, blue);
    };
    const auto atRest = colours();
    EXPECT_GT(atRest.first, 200);
    EXPECT_EQ(atRest.second, 0);
    // 3 pixels off the axis and so within the band that takes the mouse; the 30 pixels further
    // down are outside it.
    mouse.Hover(QPointF(500, 403));
    EXPECT_TRUE(control->IsHovered());
    const auto hovered = colours();
    // No black may remain: the hover colour replaces the black dashes and is not drawn beside
    // them.
    EXPECT_EQ(hovered.first, 0);
    EXPECT_GT(hovered.second, 200);
    mouse.Hover(QPointF(500, 430));
    EXPECT_FALSE(control->IsHovered());
}

TEST_F(InPreviewControlTest, LightningScalingModeSwitches)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    ControlSignalLog log(control);
    // The start is (100, 200) in pixels, as 25 % counts on the height of 800. The end is in pixels
    // already and must pass the switch unchanged.
    window.Push(kLightningKey, QString("10" + kAd + "|25" + kAd + "|500" + kFx + "|400" + kFx));
    // 'FSmo' arriving as a parameter converts silently.
    window.Push(FourCC("FSmo"), kScalingModeFixed);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(control->Endpoints().ToString(), "100" + kFx + "|200" + kFx + "|500" + kFx + "|400" + kFx);
    // The signal for the mode already in use emits the same text again.
    window.ScalingModeChanged(kScalingModeFixed);
    EXPECT_EQ(Texts(log.Take()), QStringList{"100" + kFx + "|200" + kFx + "|500" + kFx + "|400" + kFx});
    window.ScalingModeChanged(kScalingModeAdaptive);
    // Converting back returns the start to its 10 and 25 %, and the end turns into 500 / 1000 and
    // 400 / 800, 50 % each.
    EXPECT_EQ(Texts(log.Take()), QStringList{"10" + kAd + "|25" + kAd + "|50" + kAd + "|50" + kAd});
    // A code that is no scaling mode changes nothing.
    window.Push(FourCC("FSmo"), 7);
    // The unknown code is tried both ways, pushed as a parameter and sent as a signal, since the
    // two differ in whether they emit.
    window.ScalingModeChanged(7);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(control->Endpoints().ToString(), "10" + kAd + "|25" + kAd + "|50" + kAd + "|50" + kAd);
}

// --- Star ---

TEST_F(InPreviewControlTest, StarHandlesDragsAndTexts)
{
    // Replaces the fixture's 1000 x 800 image until the test ends. The diagonal is now 1118.03
    // pixels, and percentages below refer to it.
    const HostRects wide(Rect(0, 0, 1000, 500)); // reference centre (499.5, 249.5)
    const int32_t key = FourCC("STip");
    auto* control = new StarInPreviewControl(&window, key);
    std::unique_ptr<StarInPreviewControl> owner(control);
    Place(control, FourCC("lmsT"));
    ControlSignalLog log(control);
    // The registered default: radius 21 % of the 1118.03-pixel diagonal at 18 degrees.
    window.Push(key, ParameterDefault(key));
    ExpectNear(control->CentreHandle()->Position(), QPointF(499.5, 249.5));
    // 21 % of the diagonal is 234.787 pixels; at 18 degrees that is 223.297 to the right and
    // 72.553 up.
    ExpectNear(control->TipHandle()->Position(), QPointF(499.5 + 223.297, 249.5 - 72.553), 0.01);
    EXPECT_EQ(control->Orientation()->Value(), 18);

    struct Case {
        const char* name;
        bool tip;
        QPointF to;
        QString moved;
        QString released; ///< from where the move put the handle
    };
    const QString standard = "0|0" + kAd + "|18|21" + kAd;
    // The tip is measured from the star's centre brought to whole pixels,
    // (500, 250), while it is placed from the exact centre: the release,
    // which measures the placed handle, lands half a pixel aside.
    const Case cases[] = {
        {"tip straight up", true, {500, 150}, "0|0" + kAd + "|90|8.94427" + kAd, "0|0" + kAd + "|90.285|8.98911" + kAd},
        {"tip onto the centre", true, {500, 250}, "0|0" + kAd + "|0|1" + kAd, "0|0" + kAd + "|2.68034|1" + kAd},
        {"centre straight up",
         false,
         {499.5, 149.5},
         "90|8.94427" + kAd + "|18|21" + kAd,
         "90|8.94427" + kAd + "|18|21" + kAd},
        {"centre straight down",
         false,
         {499.5, 349.5},
         "270|8.94427" + kAd + "|18|21" + kAd,
         "270|8.94427" + kAd + "|18|21" + kAd},
        {"centre onto the reference centre",
         false,
         {499.5, 249.5},
         "0|0" + kAd + "|18|21" + kAd,
         "0|0" + kAd + "|18|21" + kAd},
    };
    // For "tip straight up", (500, 150) is 100 pixels above (500, 250), 8.94427 %. The tip is then
    // placed at (499.5, 149.5), which measures 100.501 pixels at 90.285 degrees. Dropped onto the
    // centre, the radius is held at its minimum of 1 %, so the tip stays apart from the centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(key, standard);
        DragHandle(c.tip ? control->TipHandle() : control->CentreHandle(), {c.to});
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.moved, c.released, "undo"}));
    }
    window.Push(key, standard);
    // Called directly and without a release, so the geometry checked next is what the move alone
    // produced.
    control->GrabPointMoved(0, QPointF(499.5, 149.5));
    EXPECT_NEAR(control->Geometry().offsetAngle, 90.0, 1e-6);
    // Drops what the direct move reported, so the expectations below start from an empty log.
    log.Take();

    // A three-part text resets the star.
    window.Push(key, QStringLiteral("1|2|3"));
    // The radius after a reset is 20 %, not the 21 % of the registered default, so a broken text
    // and the default give different stars.
    EXPECT_EQ(control->Geometry().ToString(), "0|0" + kAd + "|18|20" + kAd);
    // The dial changes only the orientation and asks for no undo step.
    window.Push(key, QString("10|5" + kAd + "|18|21" + kAd));
    control->OnRotationChanged(0, 45);
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|5" + kAd + "|45|21" + kAd});
    // A scaling switch converts the radius; the distance keeps its mode.
    window.ScalingModeChanged(kScalingModeFixed);
    // 21 % of 1118.03 is 234.787 pixels. The two lengths carry their units separately, so one text
    // may mix them.
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|5" + kAd + "|45|234.787" + kFx});
}

TEST_F(InPreviewControlTest, DraggingTheGuideLineMovesTheWholeStar)
{
    const int32_t key = FourCC("STip");
    auto* control = new StarInPreviewControl(&window, key);
    std::unique_ptr<StarInPreviewControl> owner(control);
    Place(control, FourCC("lmsT"));
    ControlSignalLog log(control);
    // The line to be dragged runs from (499.5, 399.5) to (699.5, 399.5). The presses at x 600 hit
    // it about halfway, well away from both handles.
    window.Push(key, QString("0|0" + kFx + "|0|200" + kFx)); // centre (499.5, 399.5), tip 200 px right
    // A click on the line without moving: the unchanged text and one undo step.
    mouse.Drag(QPointF(600, 399.5), {});
    EXPECT_EQ(Texts(log.Take()), (QStringList{"0|0" + kFx + "|0|200" + kFx, "undo"}));
    // Three moves: each reports, the release reports again and asks for one undo step.
    mouse.Drag(QPointF(600, 399.5), {{600, 389.5}, {600, 379.5}, {600, 299.5}});
    const QStringList texts = Texts(log.Take());
    EXPECT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.count("undo"), 1);
    EXPECT_EQ(texts.last(), "undo");
    // The release, after three moves. The press point went up by 100 pixels in all, which appears
    // as an offset of 100 at 90 degrees; orientation and radius are untouched.
    EXPECT_EQ(texts[3], "90|100" + kFx + "|0|200" + kFx);
    // Centre and tip are both 100 pixels higher, so the star moved without turning or growing.
    ExpectNear(control->CentreHandle()->Position(), QPointF(499.5, 299.5));
    ExpectNear(control->TipHandle()->Position(), QPointF(699.5, 299.5));
}

// --- Shadow ---

constexpr int32_t kShadowKey = FourCC("SHip");
constexpr int32_t kShadow = FourCC("lmsH");

// Built from kAd while the program starts. Objects of one source file are initialised in the order
// they are defined, so this has to stay below kAd.
const QString kStandardOffsets = testing::ShadowOffsets("2", "1", kAd);
// Pairs of x and y for the top left, top right, bottom left and bottom right corners, as fractions
// of the image's width and height added to that corner. On 200 x 100, the top left moves by
// 0.0848329 * 200 = 16.967 and 1.86 * 100 = 186, so the shadow falls below the object.
const QString kStandardFactors = QStringLiteral("0.0848329|1.86|0.12987|1.86441|0|0|0|0");

// Gives each test a shadow control that is placed and shown, over a smaller image whose numbers
// are easier to follow.
class ShadowControlTest : public InPreviewControlTest {
protected:
    void SetUp() override
    {
        // Runs first because it hands the scene to the window, which the control is built with.
        InPreviewControlTest::SetUp();
        control = new ShadowInPreviewControl(&window, kShadowKey);
        owner.reset(control);
        Place(control, kShadow);
    }
    /// The handles' ids that are shown, ascending.
    QList<int> ShownHandles() const
    {
        // Ids 16 to 19 are the corners and 20 to 23 the sides, so a drop shadow is expected to
        // show the first four.
        QList<int> ids;
        for (int id = 16; id <= 23; ++id)
            if (control->Handle(id)->isVisible())
                ids << id;
        return ids;
    }
    // The corner ids do not follow reading order: 17 is top left, 16 top right, 18 bottom left and
    // 19 bottom right.
    void ExpectCorners(const QPointF& topLeft, const QPointF& topRight, const QPointF& bottomLeft,
                       const QPointF& bottomRight)
    {
        ExpectNear(control->Handle(17)->Position(), topLeft, 1e-4);
        ExpectNear(control->Handle(16)->Position(), topRight, 1e-4);
        ExpectNear(control->Handle(18)->Position(), bottomLeft, 1e-4);
        ExpectNear(control->Handle(19)->Position(), bottomRight, 1e-4);
    }

    // Constructed after the base fixture's image and before SetUp runs, so this is the image the
    // control finds.
    const HostRects small{Rect(0, 0, 200, 100)}; ///< diagonal 223.607 pixels
    ShadowInPreviewControl* control = nullptr;
    // A member of the derived class and so destroyed ahead of the base's scene and window, which
    // the control needs to leave in order.
    std::unique_ptr<ShadowInPreviewControl> owner;
};

TEST_F(ShadowControlTest, PanelAndHandlesShowThePushedValue)
{
    ControlSignalLog log(control);
    const QList<int> all{16, 17, 18, 19, 20, 21, 22, 23};
    const QList<int> corners{16, 17, 18, 19};
    struct Case {
        const char* name;
        QString pushed;
        int dial;
        double distance;
        int32_t unit;
        bool drop;
        QPointF topLeft, topRight, bottomLeft, bottomRight;
    };
    // Both offsets are percentages of the diagonal, x as well as y: 0.02 * 223.607 = 4.47214 and
    // 0.01 * 223.607 = 2.23607.
    const QPointF shift(4.47214, 2.23607); // 2 % and 1 % of the diagonal
    // Dial and slider describe how far the shadow's centre lies from the object's. For the default
    // the corners average (110.735, 143.110), which is (10.735, 93.110) from (100, 50): 93.727
    // pixels or 41.916 %, at 276.6 degrees, shown as 277. Past the limit the slider stops at 100,
    // while the corners keep the full 150 %, 335.41 pixels.
    const Case cases[] = {
        {"registered default", ParameterDefault(kShadowKey).toString(), 277, 41.916, kScalingModeAdaptive, false,
         QPointF(16.96658, 186), QPointF(225.974, 186.441), QPointF(0, 100), QPointF(200, 100)},
        {"default drop", ShadowText("1", kStandardOffsets, kStandardFactors), 333, 2.23607, kScalingModeAdaptive, true,
         QPointF(0, 0) + shift, QPointF(200, 0) + shift, QPointF(0, 100) + shift, QPointF(200, 100) + shift},
        // 359.6 degrees: the dial shows whole degrees modulo 360.
        {"just below a full turn", ShadowText("1", testing::ShadowOffsets("100", "0.698143", kFx), kStandardFactors), 0,
         100.00244, kScalingModeFixed, true, QPointF(100, 0.698143), QPointF(300, 0.698143), QPointF(100, 100.698143),
         QPointF(300, 100.698143)},
        // A percentage beyond the limit is shown as 100.
        {"past the limit", ShadowText("1", testing::ShadowOffsets("150", "0", kAd), kStandardFactors), 0, 100,
         kScalingModeAdaptive, true, QPointF(335.4102, 0), QPointF(535.4102, 0), QPointF(335.4102, 100),
         QPointF(535.4102, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kShadowKey, c.pushed);
        EXPECT_TRUE(log.Take().isEmpty());
        EXPECT_EQ(control->DirectionDial()->Value(), c.dial);
        EXPECT_NEAR(control->DistanceSlider()->Value().value, c.distance, 1e-3);
        EXPECT_EQ(control->DistanceSlider()->Value().mode, c.unit);
        EXPECT_EQ(control->IsDropShadow(), c.drop);
        EXPECT_TRUE(control->ModeGroup()->Button(FourCC(c.drop ? "sddr" : "sdps"))->isChecked());
        ExpectCorners(c.topLeft, c.topRight, c.bottomLeft, c.bottomRight);
        // The side handles belong to the perspective shadow; a drop shadow offers its corners
        // alone.
        EXPECT_EQ(ShownHandles(), c.drop ? corners : all);
        if (!c.drop) {
            // A side handle has no value of its own in the text: it stands midway between its two
            // corners and has to follow them.
            const auto mid = [this](int a, int b) {
                return (control->Handle(a)->Position() + control->Handle(b)->Position()) / 2;
            };
            ExpectNear(control->Handle(23)->Position(), mid(16, 17), 1e-9);
            ExpectNear(control->Handle(20)->Position(), mid(16, 19), 1e-9);
            ExpectNear(control->Handle(22)->Position(), mid(19, 18), 1e-9);
            ExpectNear(control->Handle(21)->Position(), mid(17, 18), 1e-9);
        }
    }
    // Another key changes nothing.
    const QString before = control->Geometry().ToString();
    // Uses a valid shadow text of the other kind, so a control that ignored the key would visibly
    // change.
    window.Push(kExtrudeKey, ShadowText("0", kStandardOffsets, kStandardFactors));
    EXPECT_EQ(control->Geometry().ToString(), before);
    EXPECT_TRUE(log.Take().isEmpty());
}

TEST_F(ShadowControlTest, ChoosingTheModeSwitchesHandlesTipsAndPanel)
{
    ControlSignalLog log(control);
    // The two texts differ in the first field alone. The value carries both descriptions at once,
    // which is why switching the kind back and forth loses nothing.
    const QString perspective = ShadowText("0", kStandardOffsets, kStandardFactors);
    const QString drop = ShadowText("1", kStandardOffsets, kStandardFactors);
    window.Push(kShadowKey, perspective);
    EXPECT_EQ(control->Handle(19)->toolTip(),
              "Move the corner using perspective controls. Hold down control and/or shift to constrain movement.");
    EXPECT_EQ(control->Handle(22)->toolTip(), "Move the side anywhere. Hold down shift to constrain movement.");

    // A click on "Drop Shadow": the same numbers with the first field 1, no
    // undo step (the group's own request is not passed on).
    control->ModeGroup()->Button(FourCC("sddr"))->click();
    EXPECT_EQ(Texts(log.Take()), QStringList{drop});
    // The panel now measures the drop offsets: 2 % right and 1 % down make 2.23607 % at 333.4
    // degrees.
    EXPECT_EQ(control->DirectionDial()->Value(), 333);
    EXPECT_NEAR(control->DistanceSlider()->Value().value, 2.23607, 1e-5);
    EXPECT_EQ(ShownHandles(), (QList<int>{16, 17, 18, 19}));
    for (int id : {16, 17, 18, 19})
        EXPECT_EQ(control->Handle(id)->toolTip(), "Pull the corner to a new, constrained position");
    // The side handles are hidden in this mode but have their tip replaced all the same.
    EXPECT_EQ(control->Handle(20)->toolTip(), "You shouldn't be seeing this right");

    // Back: every number as it was.
    control->ModeGroup()->Button(FourCC("sdps"))->click();
    EXPECT_EQ(Texts(log.Take()), QStringList{perspective});
    EXPECT_EQ(ShownHandles().size(), 8);
    EXPECT_EQ(control->Handle(17)->toolTip(),
              "Move the corner using perspective controls. Hold down control and/or shift to constrain movement.");
    // Another number changes nothing but still reports the value.
    control->OnShadowModeChanged(0, 12345);
    EXPECT_EQ(Texts(log.Take()), QStringList{perspective});
}

TEST_F(ShadowControlTest, DragsReportEveryMoveAndOneUndoStep)
{
    ControlSignalLog log(control);
    const QString drop = ShadowText("1", kStandardOffsets, kStandardFactors);
    const QString perspective = ShadowText("0", kStandardOffsets, kStandardFactors);
    // The top right corner is 1.5 % down where the others are 1 %, so the outline is no longer a
    // shifted copy of the object.
    const QString slanted = ShadowText(
        "1", "2" + kAd + "|1" + kAd + "|2" + kAd + "|1.5" + kAd + "|2" + kAd + "|1" + kAd + "|2" + kAd + "|1" + kAd,
        kStandardFactors);
    struct Case {
        const char* name;
        QString pushed;
        // Otherwise a handle's id, and the press is made where that handle stands after the push.
        int handle;           ///< 0: the outline itself, pressed at `from`
        QPointF from;         ///< for the outline
        QList<QPointF> moves; ///< from where the press was
        Qt::KeyboardModifiers keys;
        QString first; ///< the first move's text, where it differs from the last
        QString last;
    };
    // Shifts become fractions of 200 x 100 for the perspective and percentages of 223.607 for the
    // drop shadow. Moving the outline by 30 pixels adds 30 / 200 = 0.15 to each x factor. Moving
    // the drop outline by (10, 22.3607) adds 4.47214 and 10 to the offsets 2 and 1. The slanted
    // outline falls to 0 at x 1, so x 3 leaves 2 pixels, 0.894427 %.
    const Case cases[] = {
        {"corner, free",
         perspective,
         19,
         {},
         {{5, 5}, {8, 8}, {10, 10}},
         Qt::NoModifier,
         {},
         ShadowText("0", kStandardOffsets, "0.0848329|1.86|0.12987|1.86441|0|0|0.05|0.1")},
        {"side, free",
         perspective,
         20,
         {},
         {{2, 7}, {5, 0}, {10, 0}},
         Qt::NoModifier,
         {},
         ShadowText("0", kStandardOffsets, "0.0848329|1.86|0.17987|1.86441|0|0|0.05|0")},
        // With Shift the side slides along its neighbours, the left side stays.
        {"side, Shift",
         perspective,
         20,
         {},
         {{2, 7}, {5, 0}, {10, 0}},
         Qt::ShiftModifier,
         {},
         ShadowText("0", kStandardOffsets, "0.0848329|1.86|0.180971|1.86463|0|0|0.0488989|0")},
        {"the outline",
         perspective,
         0,
         {100, 150},
         {{10, 0}, {20, 0}, {30, 0}},
         Qt::NoModifier,
         {},
         ShadowText("0", kStandardOffsets, "0.234833|1.86|0.27987|1.86441|0.15|0|0.15|0")},
        // A drop corner scales the rectangle about the opposite corner: here
        // to 1.5 times its size along the diagonal (200, 100).
        {"drop corner",
         drop,
         19,
         {},
         {{30, 12}, {50, 25}, {100, 50}},
         Qt::NoModifier,
         {},
         ShadowText("1",
                    "2" + kAd + "|1" + kAd + "|46.7214" + kAd + "|1" + kAd + "|2" + kAd + "|23.3607" + kAd +
                        "|46.7214" + kAd + "|23.3607" + kAd,
                    kStandardFactors)},
        {"drop outline",
         drop,
         0,
         {100, 50},
         {{0, 10}, {0, 20}, {10, 22.3607}},
         Qt::NoModifier,
         {},
         ShadowText("1", testing::ShadowOffsets("6.47214", "11", kAd), kStandardFactors)},
        // A slanted drop outline cannot stay: at the first move it falls
        // under the object, and the drag goes on from there.
        {"slanted drop",
         slanted,
         0,
         {100, 50},
         {{1, 0}, {2, 0}, {3, 0}},
         Qt::NoModifier,
         ShadowText("1", testing::ShadowOffsets("0", "0", kAd), kStandardFactors),
         ShadowText("1", testing::ShadowOffsets("0.894427", "0", kAd), kStandardFactors)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kShadowKey, c.pushed);
        const QPointF start = c.handle ? control->Handle(c.handle)->Position() : c.from;
        // The moves are offsets from the press point and not from one another, so the last one
        // alone gives the whole shift.
        QList<QPointF> path;
        for (const QPointF& m : c.moves)
            path << start + m;
        mouse.Drag(start, path, c.keys);
        const QStringList texts = Texts(log.Take());
        // Stops the test on a wrong count, because the lines below index into the list: three
        // moves, the release and the undo request.
        ASSERT_EQ(texts.size(), 5);
        if (!c.first.isEmpty()) {
            EXPECT_EQ(texts[0], c.first);
        }
        // The last move and the release must agree; the texts in between are not compared.
        EXPECT_EQ(texts[2], c.last);
        EXPECT_EQ(texts[3], c.last);
        EXPECT_EQ(texts[4], "undo");
        EXPECT_EQ(control->Geometry().ToString(), c.last);
    }
}

TEST_F(ShadowControlTest, DialSliderAndReset)
{
    ControlSignalLog log(control);
    // The same rectangle as the fixture's image; the offsets below are measured against it
    // independently of the panel.
    const Rect reference(0, 0, 200, 100);
    window.Push(kShadowKey, ParameterDefault(kShadowKey));
    // The dial turns the shadow about the object's centre, its distance kept.
    control->DirectionDial()->onSpinBoxChanged(90);
    EXPECT_EQ(log.Take().size(), 1);
    // Measures the new outline itself. Reading the dial or slider back would show just what was
    // set there.
    shadowoutline::CentreOffset offset = shadowoutline::CenterOffset(control->Geometry(), reference);
    EXPECT_NEAR(offset.direction, 90, 1e-4);
    EXPECT_NEAR(offset.distance, 41.916, 1e-3);
    control->DirectionDial()->EmitUndoStep(); // not passed on
    EXPECT_TRUE(log.Take().isEmpty());

    // The slider at 0 keeps the direction: 0.1 % from the centre.
    control->DistanceSlider()->EmitValueChanged(0);
    emit control->DistanceSlider()->AddUndoStep(); // passed on
    // value() gives an empty string when the entry is absent, so a lost undo request fails the
    // comparison instead of indexing past the end.
    EXPECT_EQ(Texts(log.Take()).value(1), "undo");
    offset = shadowoutline::CenterOffset(control->Geometry(), reference);
    EXPECT_NEAR(offset.direction, 90, 1e-3);
    // At exactly 0 the direction would be lost and a later turn would have nothing to start from,
    // so the distance stops at 0.1 %, here 0.22 pixels.
    EXPECT_NEAR(offset.distance, 0.1, 1e-5);

    // Reset: only the description in force returns to its default, no undo step.
    const QString pixels = testing::ShadowOffsets("7", "-3", kFx);
    // Both descriptions differ from their defaults, so the text shows which of them the reset
    // touched.
    window.Push(kShadowKey, ShadowText("0", pixels, "0.5|0.5|0.5|0.5|0.5|0.5|0.5|0.5"));
    control->ResetButton()->click();
    EXPECT_EQ(Texts(log.Take()), QStringList{ShadowText("0", pixels, kStandardFactors)});
    ExpectCorners(QPointF(16.96658, 186), QPointF(225.974, 186.441), QPointF(0, 100), QPointF(200, 100));
    window.Push(kShadowKey, ShadowText("1", pixels, "0.5|0.5|0.5|0.5|0.5|0.5|0.5|0.5"));
    control->ResetButton()->click();
    // Now the offsets return to their default, in percentages again, and the perspective factors
    // stay at 0.5.
    EXPECT_EQ(Texts(log.Take()), QStringList{ShadowText("1", kStandardOffsets, "0.5|0.5|0.5|0.5|0.5|0.5|0.5|0.5")});
}

TEST_F(ShadowControlTest, WithoutAnImageEveryChangeKeepsTheValue)
{
    // Created after the fixture's image and so in force for this test: the host has no image to
    // measure against.
    const HostRects none(Rect(), Rect(), true);
    ControlSignalLog log(control);
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "perspective");
        const QString text = ShadowText(drop ? "1" : "0", kStandardOffsets, kStandardFactors);
        window.Push(kShadowKey, text);
        // Direction, distance and a distance of 0 each report once, and each must hand back the
        // pushed text, since there is no size to compute a new one from.
        control->OnDirectionChanged(0, 45);
        control->OnDistanceChanged(0, QString("30" + kAd));
        control->OnDistanceChanged(0, QString("0" + kFx));
        mouse.Drag(control->Handle(19)->Position(), {{50, 50}});
        // Called directly because the outline is empty here, so a mouse press could not hit it.
        control->MousePressed(QPointF(0, 0));
        control->MouseMoved(QPointF(40, 40));
        control->MouseReleased(QPointF(40, 40));
        // Three panel changes, then move, release and undo request of the handle, then the same
        // three of the outline. The gestures stay complete although they change nothing.
        EXPECT_EQ(Texts(log.Take()), (QStringList{text, text, text, text, text, "undo", text, text, "undo"}));
        // Without an image the handles, hidden ones included, gather at the origin as a defined
        // place.
        for (int id = 16; id <= 23; ++id)
            EXPECT_EQ(control->Handle(id)->Position(), QPointF(0, 0)) << id;
        EXPECT_TRUE(control->boundingRect().isEmpty());
    }
}

TEST_F(ShadowControlTest, OutlineAndHandlesOnlyForTheShadowEffect)
{
    window.FilterModeChanged(testing::kExtrude);
    // Pushed while another effect is chosen: the value is stored without showing anything, and the
    // drop handles appear below without a second push.
    window.Push(kShadowKey, ShadowText("1", kStandardOffsets, kStandardFactors));
    EXPECT_TRUE(ShownHandles().isEmpty());
    EXPECT_EQ(testing::InkedPixels(testing::PaintScene(scene, QRectF(0, 0, 250, 150), 1.0)), 0);
    window.FilterModeChanged(kShadow);
    EXPECT_EQ(ShownHandles(), (QList<int>{16, 17, 18, 19}));
    control->OnShadowModeChanged(0, FourCC("sdps"));
    EXPECT_EQ(ShownHandles().size(), 8);
    // The outline is drawn: along the bottom edge (0, 100) - (200, 100).
    const QImage picture = testing::PaintScene(scene, QRectF(0, 0, 250, 200), 1.0);
    // The factors for the bottom corners are 0, so this edge stays on the image's own. Five rows
    // allow for the line's width and blending; a column without ink would be a gap in the outline.
    for (int x : {40, 47, 55, 62, 150, 170}) {
        int inked = 0;
        for (int y = 98; y <= 102; ++y)
            inked += picture.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        EXPECT_GT(inked, 0) << x;
    }
    // A control shown for its effect before it has a scene brings its
    // handles when it enters one.
    QGraphicsScene other(0, 0, 300, 300); // goes after the control
    // A second control that is not placed through the fixture, so it has no scene when its effect
    // is chosen.
    auto* late = new ShadowInPreviewControl(&window, kShadowKey);
    std::unique_ptr<ShadowInPreviewControl> lateOwner(late);
    window.FilterModeChanged(kShadow);
    // Stops here if the control is not shown, because the count below means something only for a
    // visible control without a scene.
    ASSERT_TRUE(late->QGraphicsItem::isVisible());
    other.addItem(late);
    // The control and its eight handles. Nothing was pushed into this control, so the visible side
    // handle also shows that it starts out as a perspective shadow.
    EXPECT_EQ(other.items().size(), 9);
    EXPECT_TRUE(late->Handle(22)->isVisible());
}

} // namespace
} // namespace didora
