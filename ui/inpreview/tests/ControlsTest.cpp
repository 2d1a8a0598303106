// The Extrude and Backlight, Lightning and Motion Trail controls over a
// scene of a 1000 x 800 image, driven with synthetic mouse events and
// pushed values, checked against the texts they emit and where their
// handles stand.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/inpreview/ExtrudeInPreviewControl.h"
#include "ui/inpreview/LightningInPreviewControl.h"
#include "ui/inpreview/MotionTrailInPreviewControl.h"
#include "ui/inpreview/StarInPreviewControl.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QLineF>

#include <cmath>
#include <memory>

namespace didora {
namespace {

using testing::HostRects;
using testing::SceneMouse;

constexpr int32_t kExtrudeKey = FourCC("EXip");
constexpr int32_t kBacklightKey = FourCC("BLip");
constexpr int32_t kLightningKey = FourCC("LIip");
constexpr int32_t kMotionTrailKey = FourCC("MTip");
const QString kAd = QStringLiteral(" 1179869540");
const QString kFx = QStringLiteral(" 1179870840");

void ExpectNear(const QPointF& got, const QPointF& expected, double tolerance = 0.01)
{
    EXPECT_NEAR(got.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(got.y(), expected.y(), tolerance) << "y";
}

/// The emitted texts of a log, without the "QString " prefix; "undo" stays.
QStringList Texts(const QStringList& entries)
{
    QStringList out;
    for (const QString& e : entries)
        out << (e.startsWith(QLatin1String("QString ")) ? e.mid(8) : e);
    return out;
}

class InPreviewControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallDidoraEffects();
        bridge = CreateGeneralFilter(nullptr, 0); // registers the effects' parameters
    }
    static void TearDownTestSuite()
    {
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
    }
    void SetUp() override { window.scene = &scene; }
    /// Registers the control with the window as the window does, puts its
    /// item into the scene and chooses its effect.
    void Place(InPreviewParameterControl* control, int effect)
    {
        window.RegisterParameterControl(control, true);
        scene.addItem(control);
        window.FilterModeChanged(effect);
    }
    /// Press on a handle's centre, moves to each point, release at the last.
    void DragHandle(InPreviewGrabPoint* handle, const QList<QPointF>& path) { mouse.Drag(handle->Position(), path); }

    static inline IGeneralFilter* bridge = nullptr;
    HostRects host{Rect(0, 0, 1000, 800)};
    TestWindowServices window;
    QGraphicsScene scene{0, 0, 1000, 800};
    SceneMouse mouse{scene};
};

// --- Extrude and Backlight ---

TEST_F(InPreviewControlTest, ExtrudeDragsWriteDirectionAndDistance)
{
    auto* control = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    std::unique_ptr<ExtrudeInPreviewControl> owner(control);
    Place(control, testing::kExtrude);
    ControlSignalLog log(control);
    struct Case {
        const char* name;
        QString pushed;
        QPointF to;
        QString text;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(kExtrudeKey, c.pushed);
        EXPECT_TRUE(log.Take().isEmpty());
        DragHandle(control->GrabPoint(), {c.to});
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.text, c.text, "undo"}));
        ExpectNear(control->GrabPoint()->Position(), c.handle, 0.02);
    }
    // The dial shows whole degrees, the slider the distance.
    window.Push(kExtrudeKey, QString("400|12.5" + kAd));
    EXPECT_EQ(control->Rotation()->Value(), 40);
    EXPECT_EQ(control->DistanceSlider()->Value().value, 12.5);
    EXPECT_EQ(control->ValueText(), "400|12.5" + kAd); // stored as it came
    const QPointF c(499.5, 399.5);
    const double d = 0.125 * 1280.625;
    ExpectNear(control->GrabPoint()->Position(),
               c + QPointF(std::cos(40 * M_PI / 180) * d, -std::sin(40 * M_PI / 180) * d), 0.05);
    control->OnDistanceChanged(0, QString("12.5" + kAd)); // a panel change keeps the direction
    EXPECT_EQ(Texts(log.Take()), QStringList{"360|12.5" + kAd});
}

TEST_F(InPreviewControlTest, AScalingModeSwitchEmitsOneValueAndNoUndoStep)
{
    auto* control = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    std::unique_ptr<ExtrudeInPreviewControl> owner(control);
    Place(control, testing::kExtrude);
    ControlSignalLog log(control);
    window.Push(kExtrudeKey, QString("30|10" + kAd));
    const QPointF before = control->GrabPoint()->Position();
    window.ScalingModeChanged(kScalingModeFixed);
    // 10 % of the 1280.625-pixel diagonal.
    EXPECT_EQ(Texts(log.Take()), QStringList{"30|128.062" + kFx});
    ExpectNear(control->GrabPoint()->Position(), before, 0.01);
}

TEST_F(InPreviewControlTest, ExtrudeAndBacklightTextsFollowTheEffect)
{
    struct Case {
        int key;
        int effect;
        const char* direction;
        const char* adaptive;
        const char* adaptiveTooltip;
    };
    const Case cases[] = {
        {kExtrudeKey, testing::kExtrude, "Extrude Direction", "Extrude Distance (%)",
         "Distance in the extrude travels as a percentage of image size"},
        {kBacklightKey, testing::kBacklight, "Backlight Direction", "Backlight Distance (%)",
         "Distance the light rays travel as a percentage of image size"},
        {kExtrudeKey, testing::kLightning, "Direction", "Distance (%)",
         "Distance the effect extends as a percentage of image size"},
    };
    for (const Case& c : cases) {
        ExtrudeInPreviewControl control(&window, c.key, c.effect);
        EXPECT_EQ(control.Rotation()->Caption()->text(), c.direction);
        EXPECT_EQ(control.Text("Distance adaptive"), c.adaptive);
        EXPECT_EQ(control.Text("Distance adaptive tooltip"), c.adaptiveTooltip);
        EXPECT_EQ(control.ActiveMode(), c.effect);
        EXPECT_EQ(control.ParameterKeys(), QVector<int>{c.key});
    }
}

TEST_F(InPreviewControlTest, TheHandleLeavesTheSceneWithItsControl)
{
    auto* extrude = new ExtrudeInPreviewControl(&window, kExtrudeKey, testing::kExtrude);
    auto* trail = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    auto* bolt = new LightningInPreviewControl(&window, kLightningKey);
    Place(extrude, testing::kExtrude);
    Place(bolt, testing::kLightning);
    Place(trail, testing::kMotionTrail); // the trail's handles enter when it is shown
    window.Push(kExtrudeKey, QString("0|10" + kAd));
    window.Push(kLightningKey, ParameterDefault(kLightningKey));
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
    window.Push(kMotionTrailKey, QString("60|20" + kAd + "|0.5|0"));
    ExpectNear(control->Handle(2)->Position(), QPointF(627.56, 177.69));
    ExpectNear(control->Handle(1)->Position(), QPointF(563.53, 288.59));
    EXPECT_EQ(control->Rotation()->Value(), 60);
    // The curve runs from the centre to the end about 5 pixels a step.
    const QPolygonF curve = control->CurvePoints();
    ExpectNear(curve.first(), QPointF(499.5, 399.5), 1e-9);
    EXPECT_NEAR(curve.size(), 256.125 / 5, 1.5);
    EXPECT_LT(QLineF(curve.last(), QPointF(627.56, 177.69)).length(), 5.01);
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
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.moved, c.released, "undo"}));
        ExpectNear(control->Handle(1)->Position(), c.curvatureHandle, 0.3);
    }
    // A trail of no length keeps its bend (both handles stand on the
    // centre; the curvature handle's drag arrives as the handle reports it).
    window.Push(kMotionTrailKey, QString("0|0" + kFx + "|0.7|0.3"));
    control->GrabPointMoved(1, QPointF(600, 300));
    control->GrabPointReleased(1, QPointF(600, 300));
    EXPECT_EQ(Texts(log.Take()), (QStringList{"0|0" + kFx + "|0.7|0.3", "0|0" + kFx + "|0.7|0.3", "undo"}));
    ExpectNear(control->Handle(1)->Position(), QPointF(499.5, 399.5));
    // Three moves: four values (three moves and the release), one undo step.
    window.Push(kMotionTrailKey, straight);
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
    for (const QString& text : pushed)
        window.Push(kMotionTrailKey, text);
    window.Push(FourCC("MTdr"), 45);
    window.Push(FourCC("MTds"), QString("3" + kFx));
    EXPECT_TRUE(log.Take().isEmpty());
    window.Push(kMotionTrailKey, QString("10|5" + kFx + "|2|0"));
    EXPECT_EQ(control->Geometry().middleAlong, 2.0);
    // The dial wraps: 359.99 shows as 0, and its own changes are clamped.
    window.Push(kMotionTrailKey, QString("359.99|20" + kAd + "|0.5|0"));
    EXPECT_EQ(control->Rotation()->Value(), 0);
    EXPECT_EQ(control->Geometry().ToString(), "359|20" + kAd + "|0.5|0");
    control->OnRotationChanged(0, -5);
    control->OnRotationChanged(0, 400);
    EXPECT_EQ(Texts(log.Take()), (QStringList{"0|20" + kAd + "|0.5|0", "360|20" + kAd + "|0.5|0"}));
    // A length change applies every limit.
    window.Push(kMotionTrailKey, QString("10|5" + kFx + "|2|0"));
    control->OnDistanceChanged(0, QString("7" + kFx));
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|7" + kFx + "|1.2|0"});
}

TEST_F(InPreviewControlTest, MotionTrailHandlesFollowTheItemOnlyForItsEffect)
{
    auto* control = new MotionTrailInPreviewControl(&window, kMotionTrailKey);
    std::unique_ptr<MotionTrailInPreviewControl> owner(control);
    Place(control, testing::kExtrude);
    control->QGraphicsItem::setVisible(true); // shown while another effect is chosen
    EXPECT_EQ(scene.items().size(), 1);
    EXPECT_FALSE(control->Handle(1)->isVisible());
    window.FilterModeChanged(testing::kMotionTrail);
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
    EXPECT_EQ(control->Endpoints().ToString(), "0" + kAd + "|0" + kAd + "|100" + kAd + "|100" + kAd);
    window.Push(kLightningKey, ParameterDefault(kLightningKey));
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
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.text, c.text, "undo"}));
    }
}

TEST_F(InPreviewControlTest, ABoltDragMovesBothPointsAndEmitsOnceAtTheEnd)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    ControlSignalLog log(control);
    window.Push(kLightningKey, QString("10" + kAd + "|10" + kAd + "|500" + kFx + "|400" + kFx));
    // (100, 80) to (500, 400); a press on the axis between them.
    mouse.Press(QPointF(300, 240));
    mouse.Move(QPointF(310, 240));
    mouse.Move(QPointF(320, 250));
    mouse.Move(QPointF(330, 260));
    EXPECT_TRUE(log.Entries().isEmpty());
    mouse.Release(QPointF(330, 260));
    EXPECT_EQ(Texts(log.Take()), (QStringList{"13" + kAd + "|12.5" + kAd + "|530" + kFx + "|420" + kFx, "undo"}));
    ExpectNear(control->StartHandle()->Position(), QPointF(130, 100));
    ExpectNear(control->EndHandle()->Position(), QPointF(530, 420));

    // Beside the band (more than 7 screen pixels off the axis) or on the
    // axis within a handle's outer radius, the bolt is not taken.
    for (const QPointF& p : {QPointF(330 - 8, 260 + 8), QPointF(530 - 8, 420 - 6)}) {
        mouse.Drag(p, {p + QPointF(40, 0)});
        const QStringList got = Texts(log.Take());
        EXPECT_FALSE(got.size() == 2 && got.last() == "undo") << p.x();
    }
    // At zoom 0.5 the band is 14 scene pixels on either side.
    window.zoom = 0.5;
    const QPolygonF band = control->BoltPolygon();
    const QLineF side(band[0], band[1]);
    EXPECT_NEAR(side.length(), 28.0, 1e-6);
}

TEST_F(InPreviewControlTest, TheBoltsTopDashesTurnBlueWhileHovered)
{
    auto* control = new LightningInPreviewControl(&window, kLightningKey);
    std::unique_ptr<LightningInPreviewControl> owner(control);
    Place(control, testing::kLightning);
    window.Push(kLightningKey, QString("10" + kFx + "|400" + kFx + "|990" + kFx + "|400" + kFx));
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
    mouse.Hover(QPointF(500, 403));
    EXPECT_TRUE(control->IsHovered());
    const auto hovered = colours();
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
    window.Push(kLightningKey, QString("10" + kAd + "|25" + kAd + "|500" + kFx + "|400" + kFx));
    // 'FSmo' arriving as a parameter converts silently.
    window.Push(FourCC("FSmo"), kScalingModeFixed);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(control->Endpoints().ToString(), "100" + kFx + "|200" + kFx + "|500" + kFx + "|400" + kFx);
    // The signal for the mode already in use emits the same text again.
    window.ScalingModeChanged(kScalingModeFixed);
    EXPECT_EQ(Texts(log.Take()), QStringList{"100" + kFx + "|200" + kFx + "|500" + kFx + "|400" + kFx});
    window.ScalingModeChanged(kScalingModeAdaptive);
    EXPECT_EQ(Texts(log.Take()), QStringList{"10" + kAd + "|25" + kAd + "|50" + kAd + "|50" + kAd});
    // A code that is no scaling mode changes nothing.
    window.Push(FourCC("FSmo"), 7);
    window.ScalingModeChanged(7);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(control->Endpoints().ToString(), "10" + kAd + "|25" + kAd + "|50" + kAd + "|50" + kAd);
}

// --- Star ---

TEST_F(InPreviewControlTest, StarHandlesDragsAndTexts)
{
    const HostRects wide(Rect(0, 0, 1000, 500)); // reference centre (499.5, 249.5)
    const int32_t key = FourCC("STip");
    auto* control = new StarInPreviewControl(&window, key);
    std::unique_ptr<StarInPreviewControl> owner(control);
    Place(control, FourCC("lmsT"));
    ControlSignalLog log(control);
    // The registered default: radius 21 % of the 1118.03-pixel diagonal at 18 degrees.
    window.Push(key, ParameterDefault(key));
    ExpectNear(control->CentreHandle()->Position(), QPointF(499.5, 249.5));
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Push(key, standard);
        DragHandle(c.tip ? control->TipHandle() : control->CentreHandle(), {c.to});
        EXPECT_EQ(Texts(log.Take()), (QStringList{c.moved, c.released, "undo"}));
    }
    window.Push(key, standard);
    control->GrabPointMoved(0, QPointF(499.5, 149.5));
    EXPECT_NEAR(control->Geometry().offsetAngle, 90.0, 1e-6);
    log.Take();

    // A three-part text resets the star.
    window.Push(key, QStringLiteral("1|2|3"));
    EXPECT_EQ(control->Geometry().ToString(), "0|0" + kAd + "|18|20" + kAd);
    // The dial changes only the orientation and asks for no undo step.
    window.Push(key, QString("10|5" + kAd + "|18|21" + kAd));
    control->OnRotationChanged(0, 45);
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|5" + kAd + "|45|21" + kAd});
    // A scaling switch converts the radius; the distance keeps its mode.
    window.ScalingModeChanged(kScalingModeFixed);
    EXPECT_EQ(Texts(log.Take()), QStringList{"10|5" + kAd + "|45|234.787" + kFx});
}

TEST_F(InPreviewControlTest, DraggingTheGuideLineMovesTheWholeStar)
{
    const int32_t key = FourCC("STip");
    auto* control = new StarInPreviewControl(&window, key);
    std::unique_ptr<StarInPreviewControl> owner(control);
    Place(control, FourCC("lmsT"));
    ControlSignalLog log(control);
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
    EXPECT_EQ(texts[3], "90|100" + kFx + "|0|200" + kFx);
    ExpectNear(control->CentreHandle()->Position(), QPointF(499.5, 299.5));
    ExpectNear(control->TipHandle()->Position(), QPointF(699.5, 299.5));
}

} // namespace
} // namespace didora
