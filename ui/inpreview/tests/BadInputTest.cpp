// Outside values through every in-preview control: broken and extreme value
// texts pushed in, over a normal, a one-pixel and an empty image, then every
// handle dragged far and back. Handles must stand at defined places and
// every text a control emits must hold finite numbers only.

#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/inpreview/ExtrudeInPreviewControl.h"
#include "ui/inpreview/LightningInPreviewControl.h"
#include "ui/inpreview/MotionTrailInPreviewControl.h"
#include "ui/inpreview/StarInPreviewControl.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"

#include <QGraphicsScene>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <memory>

namespace didora {
namespace {

using testing::HostRects;

// Both coordinates must pass, because one NaN or infinite value is enough to make a place
// undefined.
bool Finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// QRectF stores a corner and a size and adds them for bottomRight(), so checking the two corners
// also catches an endless width or height and a sum that overflows.
bool Finite(const QRectF& r)
{
    return Finite(r.topLeft()) && Finite(r.bottomRight());
}

/// Every field of an emitted text ("QString a b|c d|...") reads as a finite number.
bool OnlyFiniteNumbers(const QString& entry)
{
    // An undo request is logged as a bare word and carries no numbers to check.
    if (entry == QLatin1String("undo"))
        return true;
    const QString text = entry.mid(QStringLiteral("QString ").size());
    // Splitting keeps empty fields, and an empty field does not convert, so a text with a missing
    // number such as "5||7" fails here.
    for (const QString& field : text.split(QRegularExpression(QStringLiteral("[| ]")))) {
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
    }
    return true;
}

// One control with the key its values are pushed under, the effect that activates it and the
// broken texts suited to its format. The factory hands ownership to the caller, so every image
// gets a fresh control.
struct ControlCase {
    const char* name;
    int32_t key;
    int32_t effect;
    std::function<InPreviewParameterControl*(WindowServices*)> make;
    QStringList texts;
};

// The filter is created once for the whole suite, after the effects are installed, since creating
// it registers the parameters the controls work with.
class InPreviewBadInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallDidoraEffects();
        bridge = CreateGeneralFilter(nullptr, 0);
    }
    static void TearDownTestSuite()
    {
        DestroyGeneralFilter(bridge);
        bridge = nullptr;
    }
    static inline IGeneralFilter* bridge = nullptr;
};

TEST_F(InPreviewBadInputTest, BrokenTextsAndTinyImagesGiveDefinedHandlesAndFiniteValues)
{
    // The leading space parts the mode code from the number before it, so "45|10" + ad has an
    // angle, a distance and the distance's mode.
    const QString ad = QStringLiteral(" 1179869540");
    const QString fx = QStringLiteral(" 1179870840");
    // These go to every control whatever its format. 1e300 is itself finite, but its square
    // exceeds the range of a double, so a length computed from it can become infinite.
    const QStringList common = {
        QString(), "|", "|||", "x|y|z|w", "nan", "1e300",
    };
    // The texts vary the number of fields, leave out the mode code, use 7, which is no scaling
    // mode, and go past the range of a double with 1e309.
    const ControlCase controls[] = {
        {"Extrude",
         FourCC("EXip"),
         testing::kExtrude,
         [](WindowServices* w) { return new ExtrudeInPreviewControl(w, FourCC("EXip"), testing::kExtrude); },
         {"nan|nan" + ad, "inf|10" + ad, "-inf|inf" + fx, "1e300|1e300" + ad, "1e300|1e300" + fx, "-1e300|-1e300" + fx,
          "5|", "5|10" + ad + "|extra|more", "45|10 7", "45|10", "45|1e309" + ad}},
        {"Backlight",
         FourCC("BLip"),
         testing::kBacklight,
         [](WindowServices* w) { return new ExtrudeInPreviewControl(w, FourCC("BLip"), testing::kBacklight); },
         {"nan|nan" + fx, "1e300|1e300" + ad, "270|-5" + ad}},
        {"Motion Trail",
         FourCC("MTip"),
         testing::kMotionTrail,
         [](WindowServices* w) { return new MotionTrailInPreviewControl(w, FourCC("MTip")); },
         {"nan|nan" + ad + "|nan|nan", "inf|inf" + fx + "|inf|-inf", "1e300|1e300" + ad + "|1e300|-1e300",
          "1e300|1e300" + fx + "|0.5|1e300", "60|20" + ad + "|0.5", "60|20" + ad + "|0.5|0|extra", "60|1e300 7|0.5|0",
          "-1e300|0" + fx + "|-1e300|1e300"}},
        {"Lightning",
         FourCC("LIip"),
         testing::kLightning,
         [](WindowServices* w) { return new LightningInPreviewControl(w, FourCC("LIip")); },
         {"nan" + ad + "|inf" + ad + "|-inf" + fx + "|nan" + fx,
          "1e300" + ad + "|1e300" + ad + "|-1e300" + ad + "|1e300" + fx,
          "1e300" + fx + "|-1e300" + fx + "|1e300" + fx + "|5" + fx, "10" + ad + "|10" + ad + "|90" + ad,
          "10" + ad + "|10" + ad + "|90" + ad + "|90" + ad + "|extra", "10 7|10 7|90 7|90 7"}},
    };
    struct Image {
        const char* name;
        Rect bounds;
        bool none;
    };
    const Image images[] = {{"1000 x 800", Rect(0, 0, 1000, 800), false},
                            {"one pixel", Rect(0, 0, 1, 1), false},
                            {"no image", Rect(), true}};
    for (const Image& image : images) {
        const HostRects host(image.bounds, image.bounds, image.none);
        for (const ControlCase& c : controls) {
            TestWindowServices window;
            QGraphicsScene scene(-100, -100, 1200, 1000);
            window.scene = &scene;
            // Declared after the window and the scene, so it is destroyed before them. The item
            // thus leaves the scene before the scene's destructor, which deletes the items it
            // still holds, could delete it a second time.
            std::unique_ptr<InPreviewParameterControl> control(c.make(&window));
            window.RegisterParameterControl(control.get(), true);
            scene.addItem(control.get());
            window.FilterModeChanged(c.effect);
            // The log starts only after the control is registered and its effect chosen, so texts
            // from the setup are not counted.
            ControlSignalLog log(control.get());
            for (const QString& text : common + c.texts) {
                SCOPED_TRACE(QStringLiteral("%1, %2, '%3'").arg(image.name, c.name, text).toStdString());
                window.Push(c.key, text);
                // A pushed value is shown without being emitted back, so the log must still be
                // empty here.
                EXPECT_TRUE(log.Take().isEmpty());
                EXPECT_TRUE(Finite(control->boundingRect()));
                // Painting ends (no curve of endless samples) whatever the value.
                testing::PaintScene(scene, QRectF(-100, -100, 1200, 1000), 0.25);
                // items() lists hidden items as well, so handles are tested whether or not the
                // control shows them.
                for (QGraphicsItem* item : scene.items()) {
                    auto* handle = dynamic_cast<InPreviewGrabPoint*>(item);
                    if (!handle)
                        continue;
                    EXPECT_TRUE(Finite(handle->Position()));
                    // Drag it far out and back, as a handle reports it.
                    auto* parent = dynamic_cast<GrabPointParent*>(control.get());
                    // The list is built before the first move, so its last point is where the
                    // handle stood at the start, not where the drags left it.
                    for (const QPointF& p : {QPointF(-1e6, 3e6), QPointF(0.4, 0.6), handle->Position()}) {
                        handle->SetPosition(p);
                        parent->GrabPointMoved(handle->Id(), p);
                    }
                    // The release uses the handle's present position, which the control may have
                    // limited during the move.
                    parent->GrabPointReleased(handle->Id(), handle->Position());
                    EXPECT_TRUE(Finite(handle->Position()));
                    // Pushing the text again makes the next handle start from the broken value
                    // instead of from the result of this drag.
                    window.Push(c.key, text);
                }
                // Only controls that can be dragged as a whole have this interface. The calls go
                // straight to it, so the press need not hit the figure.
                if (auto* figure = dynamic_cast<DraggableItem*>(control.get())) {
                    figure->MousePressed(QPointF(10, 10));
                    figure->MouseMoved(QPointF(1e7, -1e7));
                    figure->MouseReleased(QPointF(1e7, -1e7));
                }
                // Switching to one mode and back runs the conversion in both directions, and each
                // switch emits a value even where no handle was found.
                window.ScalingModeChanged(kScalingModeFixed);
                window.ScalingModeChanged(kScalingModeAdaptive);
                const QStringList emitted = log.Take();
                // Without this check the loop below would pass on an empty list.
                EXPECT_FALSE(emitted.isEmpty());
                for (const QString& entry : emitted)
                    EXPECT_TRUE(OnlyFiniteNumbers(entry)) << entry.toStdString();
            }
        }
    }
}

} // namespace
} // namespace didora
