// The grab point, its activation by effect, its drag tracking and the set
// that keeps handles by id, driven through a scene with synthetic mouse
// events.

#include "image/core/FourCC.h"
#include "ui/inpreview/GrabPointSet.h"
#include "ui/inpreview/InPreviewGrabPoint.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"

#include <QGraphicsScene>

#include <memory>

namespace didora {
namespace {

using testing::HostRects;
using testing::SceneMouse;

// The handles answer these effects.
constexpr int32_t kExtrude = FourCC("lmeX");
constexpr int32_t kLightning = FourCC("lmLi");

/// A parent that writes down what its handles tell it, with the modifiers
/// the handle reports at that moment.
class RecordingParent : public GrabPointParent {
public:
    void GrabPointPressed(int id) override { log << QStringLiteral("press %1 %2").arg(id).arg(Mods(id)); }
    void GrabPointMoved(int id, QPointF p) override
    {
        log << QStringLiteral("move %1 %2,%3 %4").arg(id).arg(p.x()).arg(p.y()).arg(Mods(id));
    }
    void GrabPointReleased(int id, QPointF p) override
    {
        log << QStringLiteral("release %1 %2,%3 %4").arg(id).arg(p.x()).arg(p.y()).arg(Mods(id));
    }
    QString Mods(int) const
    {
        if (!point)
            return QString();
        const Qt::KeyboardModifiers m = point->Modifiers();
        return QStringLiteral("%1%2").arg(m & Qt::ShiftModifier ? "S" : "-").arg(m & Qt::ControlModifier ? "C" : "-");
    }
    InPreviewGrabPoint* point = nullptr;
    QStringList log;
};

class GrabPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.zoom = 1.0;
        point = new InPreviewGrabPoint(3, &window, kExtrude, &parent);
        parent.point = point;
        scene.addItem(point);
        point->SetPosition(QPointF(100, 50));
    }
    void TearDown() override
    {
        if (point) {
            scene.removeItem(point);
            delete point;
        }
    }

    HostRects host{Rect(0, 0, 300, 200)};
    TestWindowServices window;
    QGraphicsScene scene{0, 0, 300, 200};
    RecordingParent parent;
    InPreviewGrabPoint* point = nullptr;
    SceneMouse mouse{scene};
};

TEST_F(GrabPointTest, SizesAreScreenPixelsAtEveryZoom)
{
    struct Case {
        double zoom;
        double hitRadius;
        float outerRadius;
    };
    // Only the pen width is divided by the zoom in the outer radius.
    const Case cases[] = {{1.0, 15.0, 10.0f}, {2.0, 7.5, 9.0f}, {4.0, 3.75, 8.5f}, {0.0, 150000.0, 20008.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        window.zoom = c.zoom;
        const QRectF box = point->boundingRect();
        EXPECT_NEAR(box.width() / 2, c.hitRadius, c.hitRadius * 1e-6);
        EXPECT_NEAR(box.center().x(), 100.0, 1e-9);
        EXPECT_NEAR(box.center().y(), 50.0, 1e-9);
        EXPECT_FLOAT_EQ(point->OuterRadius(), c.outerRadius);
    }
    // The hit area is the circle, not its square.
    window.zoom = 2.0;
    EXPECT_TRUE(point->shape().contains(QPointF(100 + 7.4, 50)));
    EXPECT_FALSE(point->shape().contains(QPointF(100 + 6.0, 50 + 6.0)));
}

TEST_F(GrabPointTest, TheDiscLooksTheSameOnTheScreenAtEveryZoom)
{
    window.FilterModeChanged(kExtrude);
    // Painted around the handle: the inked disc is 16 screen pixels across
    // (radius 7 and half the 2-pixel outline) whatever the zoom.
    for (double zoom : {1.0, 4.0, 0.5}) {
        SCOPED_TRACE(zoom);
        window.zoom = zoom;
        const double half = 20.0 / zoom;
        const QImage image = testing::PaintScene(scene, QRectF(100 - half, 50 - half, 2 * half, 2 * half), zoom);
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, image.height() / 2) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        EXPECT_NEAR(right - left + 1, 16, 2);
        // The outline is black at rest.
        int darkest = 255;
        for (int x = left; x <= right; ++x)
            darkest = std::min(darkest, qRed(image.pixel(x, image.height() / 2)));
        EXPECT_LT(darkest, 60);
    }
}

TEST_F(GrabPointTest, ADragKeepsTheWholePixelOffsetAndReportsTheHandlesOwnCentre)
{
    window.FilterModeChanged(kExtrude);
    mouse.Press(QPointF(96.3, 50), Qt::ShiftModifier);
    EXPECT_EQ(point->GrabOffset(), QPointF(3, 0));
    EXPECT_TRUE(point->IsHovered());
    mouse.Move(QPointF(106.3, 50), Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(point->Position(), QPointF(109.3, 50));
    mouse.Move(QPointF(200, 20.5), Qt::ShiftModifier | Qt::ControlModifier);
    // The release reports the handle's centre, not the pointer.
    mouse.Release(QPointF(250, 180));
    EXPECT_EQ(parent.log,
              (QStringList{"press 3 S-", "move 3 109.3,50 SC", "move 3 203,20.5 SC", "release 3 203,20.5 SC"}));
    EXPECT_EQ(point->Modifiers(), Qt::NoModifier);
    EXPECT_EQ(point->Position(), QPointF(203, 20.5));
    EXPECT_EQ(point->cursor().pixmap().size() / point->cursor().pixmap().devicePixelRatio(), QSize(32, 32));
    // Off-centre the other way: the offset is truncated toward zero.
    mouse.Press(QPointF(205.9, 23.7));
    EXPECT_EQ(point->GrabOffset(), QPointF(-2, -3));
    mouse.Release(QPointF(205.9, 23.7));
}

TEST_F(GrabPointTest, AHandleIsInertUntilItsEffectIsChosenAndFollowsTheEffect)
{
    // Before the window names an effect: a press passes through.
    mouse.Press(QPointF(100, 50));
    mouse.Release(QPointF(100, 50));
    EXPECT_TRUE(parent.log.isEmpty());
    EXPECT_EQ(testing::InkedPixels(testing::PaintScene(scene, QRectF(80, 30, 40, 40), 1.0)), 0);

    struct Step {
        int mode;
        bool visible;
        bool reacts;
    };
    const Step steps[] = {
        {kLightning, false, false}, {kExtrude, true, true}, {kLightning, false, false}, {kExtrude, true, true}};
    for (const Step& s : steps) {
        window.FilterModeChanged(s.mode);
        EXPECT_EQ(point->isVisible(), s.visible);
        EXPECT_EQ(point->isEnabled(), s.visible);
        EXPECT_EQ(point->acceptHoverEvents(), s.visible);
        parent.log.clear();
        mouse.Press(QPointF(100, 50));
        mouse.Release(QPointF(100, 50));
        EXPECT_EQ(!parent.log.isEmpty(), s.reacts);
    }
    EXPECT_GT(testing::InkedPixels(testing::PaintScene(scene, QRectF(80, 30, 40, 40), 1.0)), 100);

    // Hiding disables it; showing it again while another effect is chosen
    // leaves it disabled, deaf to hover and undrawn.
    point->setVisible(false);
    EXPECT_FALSE(point->isEnabled());
    window.FilterModeChanged(kLightning);
    point->setVisible(true);
    EXPECT_FALSE(point->isEnabled());
    EXPECT_FALSE(point->acceptHoverEvents());
    EXPECT_EQ(testing::InkedPixels(testing::PaintScene(scene, QRectF(80, 30, 40, 40), 1.0)), 0);
}

TEST_F(GrabPointTest, HoverChangesTheLookAndWithoutAnImageNothingIsDrawnButDragsWork)
{
    window.FilterModeChanged(kExtrude);
    const auto centreColour = [&] { return testing::PaintScene(scene, QRectF(80, 30, 40, 40), 1.0).pixel(20, 17); };
    const QRgb atRest = centreColour();
    mouse.Hover(QPointF(105, 52));
    EXPECT_TRUE(point->IsHovered());
    const QRgb hovered = centreColour();
    EXPECT_NE(atRest, hovered);
    EXPECT_GT(qBlue(hovered), qBlue(atRest)); // the lighter gradient
    mouse.Hover(QPointF(250, 150));
    EXPECT_FALSE(point->IsHovered());
    EXPECT_EQ(centreColour(), atRest);

    const HostRects noImage(Rect(0, 0, 0, 0), Rect(), true);
    EXPECT_EQ(testing::InkedPixels(testing::PaintScene(scene, QRectF(80, 30, 40, 40), 1.0)), 0);
    mouse.Drag(QPointF(100, 50), {QPointF(120, 60)});
    EXPECT_EQ(parent.log.size(), 3);
    EXPECT_EQ(point->Position(), QPointF(120, 60));
}

TEST(GrabPointSetTest, KeepsHandlesByIdAndPutsThemIntoOneScene)
{
    TestWindowServices window;
    auto a = std::make_unique<InPreviewGrabPoint>(2, &window, kExtrude, nullptr);
    auto b = std::make_unique<InPreviewGrabPoint>(1, &window, kExtrude, nullptr);
    auto twin = std::make_unique<InPreviewGrabPoint>(2, &window, kExtrude, nullptr);
    GrabPointSet set;
    EXPECT_TRUE(set.IsEmpty());
    set.Add(a.get());
    set.Add(b.get());
    set.Add(twin.get()); // id 2 is taken: the first one stays
    set.Add(nullptr);
    EXPECT_EQ(set.Find(2), a.get());
    EXPECT_EQ(set.Find(1), b.get());
    EXPECT_EQ(set.Find(7), nullptr);
    EXPECT_EQ(set.Points().size(), 2u);

    set.AddToScene(nullptr);
    EXPECT_EQ(a->scene(), nullptr);
    QGraphicsScene first, second;
    first.addItem(b.get());
    set.AddToScene(&second);
    EXPECT_EQ(a->scene(), &second);
    EXPECT_EQ(b->scene(), &first); // already in a scene: not moved
    set.HideAll();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    set.ShowAll();
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    first.removeItem(b.get());
    second.removeItem(a.get());
}

TEST(GrabPointOwnershipTest, HandlesGoWithTheirOwnerButNotTwice)
{
    TestWindowServices window;
    // The owner goes first: its handles leave the scene and are deleted.
    QGraphicsScene scene;
    {
        GrabPointOwnership owner;
        scene.addItem(owner.Own(new InPreviewGrabPoint(0, &window, kExtrude, nullptr)));
        owner.Own(new InPreviewGrabPoint(1, &window, kExtrude, nullptr)); // never placed
        EXPECT_EQ(scene.items().size(), 1);
    }
    EXPECT_TRUE(scene.items().isEmpty());
    // The scene goes first (the window closing): the owner skips what it deleted.
    auto owner = std::make_unique<GrabPointOwnership>();
    {
        QGraphicsScene closing;
        closing.addItem(owner->Own(new InPreviewGrabPoint(0, &window, kExtrude, nullptr)));
    }
    owner.reset();
    SUCCEED();
}

} // namespace
} // namespace didora
