// Outside values through every in-preview control: broken and extreme value
// texts pushed in, over a normal, a one-pixel and an empty image, then every
// handle dragged far and back. Handles must stand at defined places and
// every text a control emits must hold finite numbers only.

#include "effects/catalog/testing/EffectsBridgeTest.h"
#include "effects/framework/GeneralFilter.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/inpreview/tests/InPreviewTestSupport.h"
#include "ui/panels/effects/ExtrudeInPreviewControl.h"
#include "ui/panels/effects/LightningInPreviewControl.h"
#include "ui/panels/effects/MotionTrailInPreviewControl.h"
#include "ui/panels/effects/ShadowInPreviewControl.h"
#include "ui/panels/effects/StarInPreviewControl.h"
#include "ui/panels/tests/InPreviewControlsSupport.h"

#include <QGraphicsScene>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <memory>

namespace didora {
namespace {

using testing::HostRects;
using testing::ShadowText;

// A NaN or an infinity in either coordinate makes the point fail.
bool Finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The far corner is the position plus the size, so a NaN or infinite width, or a sum that
// overflows, fails here as well as a bad origin.
bool Finite(const QRectF& r)
{
    return Finite(r.topLeft()) && Finite(r.bottomRight());
}

/// Every field of an emitted text ("QString a b|c d|...") reads as a finite number.
bool OnlyFiniteNumbers(const QString& entry)
{
    // An undo request stands in the log as this bare word and holds no number to check.
    if (entry == QLatin1String("undo"))
        return true;
    // The prefix is cut by length and not compared. A shorter entry leaves an empty text, which
    // splits into one empty field and fails below.
    const QString text = entry.mid(QStringLiteral("QString ").size());
    // Empty fields are kept, so "5|" gives "5" and "", and the empty one fails the conversion. A
    // unit code after a space is a field of its own and must be a number too.
    for (const QString& field : text.split(QRegularExpression(QStringLiteral("[| ]")))) {
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
    }
    return true;
}

// One row of the table: how to build a control, the effect that shows it and the texts to push
// under its key.
struct ControlCase {
    const char* name;
    int32_t key;
    int32_t effect;
    // Returns a new control that the caller owns; the test puts it into a unique_ptr at once.
    std::function<InPreviewParameterControl*(WindowServices*)> make;
    QStringList texts;
    /// The panel's own changes, where the control has a panel of its own
    /// beside the slider (the scaling switch reaches every slider).
    std::function<void(InPreviewParameterControl*)> panel = nullptr;
};

using InPreviewBadInputTest = testing::EffectsBridgeTest;

// Runs each text on each control over each image. A control lives through all its texts, so a text
// also meets whatever state the one before it left behind.
TEST_F(InPreviewBadInputTest, BrokenTextsAndTinyImagesGiveDefinedHandlesAndFiniteValues)
{
    // Unit suffixes with a leading space, ready to follow a number: "10" + ad is a percentage,
    // "10" + fx a length in pixels.
    const QString ad = QStringLiteral(" 1179869540");
    const QString fx = QStringLiteral(" 1179870840");
    // Pushed into each control ahead of its own texts: the null string, separators without fields,
    // words instead of numbers and a lone number where several fields belong.
    const QStringList common = {
        QString(), "|", "|||", "x|y|z|w", "nan", "1e300",
    };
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
        {"Star",
         FourCC("STip"),
         FourCC("lmsT"),
         [](WindowServices* w) { return new StarInPreviewControl(w, FourCC("STip")); },
         {"nan|nan" + ad + "|nan|nan" + ad, "inf|inf" + fx + "|-inf|inf" + ad, "1e300|1e300" + ad + "|1e300|1e300" + fx,
          "-1e300|1e309" + fx + "|-1e300|-1e300" + ad, "1|2|3", "0|0" + ad + "|18|21" + ad + "|extra", "0|0 7|18|21 7"},
         [](InPreviewParameterControl* c) {
             // The cast relies on make in the same row building a StarInPreviewControl; change the
             // two together.
             auto* star = static_cast<StarInPreviewControl*>(c);
             // 400 and -30 lie beyond either end of a full turn, so both limits of the rotation
             // are met.
             star->OnRotationChanged(0, 400);
             star->OnRotationChanged(0, -30);
             star->OnDistanceChanged(0, QString("100" + QStringLiteral(" 1179869540")));
             star->OnDistanceChanged(0, QString("5000" + QStringLiteral(" 1179870840")));
         }},
        {"Shadow",
         FourCC("SHip"),
         FourCC("lmsH"),
         [](WindowServices* w) { return new ShadowInPreviewControl(w, FourCC("SHip")); },
         {ShadowText("1",
                     "nan" + ad + "|nan" + ad + "|inf" + ad + "|-inf" + ad + "|1e300" + ad + "|1e300" + ad + "|1e300" +
                         fx + "|-1e300" + fx,
                     "nan|inf|-inf|1e300|-1e300|1e309|0|0"),
          ShadowText("0", testing::ShadowOffsets("2", "1", ad), "nan|inf|-inf|1e300|-1e300|1e300|1e300|1e300"),
          ShadowText("0", testing::ShadowOffsets("2", "1", ad), "1e300|1e300|1e300|1e300|1e300|1e300|1e300|1e300"),
          ShadowText("1", testing::ShadowOffsets("1e300", "1e300", ad), "0|0|0|0|0|0|0|0"),
          ShadowText("1", testing::ShadowOffsets("1e300", "-1e300", fx), "0|0|0|0|0|0|0|0"),
          // Every corner on one point; a top side 2e-11 long.
          ShadowText("0", testing::ShadowOffsets("2", "1", ad), "0|0|-1|0|0|-1|-1|-1"),
          ShadowText("0", testing::ShadowOffsets("2", "1", ad), "0|0|-0.9999999999999|0|0|0|0|0"),
          ShadowText("1", testing::ShadowOffsets("-100", "-100", ad), "0|0|0|0|0|0|0|0"),
          // Missing and extra fields, an unknown kind and unit, no numbers.
          "1|2" + ad + "|1" + ad, ShadowText("1", testing::ShadowOffsets("2", "1", ad), "0|0|0|0|0|0|0"),
          ShadowText("7", testing::ShadowOffsets("2", "1", " 99"), "0|0|0|0|0|0|0|0|extra"),
          ShadowText("x", testing::ShadowOffsets("a", "b", " c"), "d|e|f|g|h|i|j|k")},
         [](InPreviewParameterControl* c) {
             // As with the star, the cast has to match the class that make creates in this row.
             auto* shadow = static_cast<ShadowInPreviewControl*>(c);
             // Both kinds of shadow take the same changes, drop first and then perspective,
             // whatever kind the pushed text asked for.
             for (int mode : {FourCC("sddr"), FourCC("sdps")}) {
                 shadow->OnShadowModeChanged(0, mode);
                 shadow->OnDirectionChanged(0, 400);
                 shadow->OnDistanceChanged(0, QString("100" + QStringLiteral(" 1179869540")));
                 // Distance 0 comes right before a turn: a shadow centred on its object has no
                 // direction to measure, and the next call must still give finite numbers.
                 shadow->OnDistanceChanged(0, QString("0" + QStringLiteral(" 1179870840")));
                 shadow->OnDirectionChanged(0, -30);
                 shadow->OnResetClicked(false);
             }
         }},
    };
    struct Image {
        const char* name;
        Rect bounds;
        bool none;
    };
    // The small images strain the unit conversion. One pixel has a diagonal of 1.414, so 5000
    // pixels become about 353553 %, and without an image there is no size to divide by.
    const Image images[] = {{"1000 x 800", Rect(0, 0, 1000, 800), false},
                            {"one pixel", Rect(0, 0, 1, 1), false},
                            {"no image", Rect(), true}};
    for (const Image& image : images) {
        const HostRects host(image.bounds, image.bounds, image.none);
        for (const ControlCase& c : controls) {
            TestWindowServices window;
            QGraphicsScene scene(-100, -100, 1200, 1000);
            window.scene = &scene;
            // Declared after the scene and so destroyed before it. The item leaves the scene by
            // itself; the other way round the scene would delete it first and the pointer a second
            // time.
            std::unique_ptr<InPreviewParameterControl> control(c.make(&window));
            window.RegisterParameterControl(control.get(), ControlBinding::Replace);
            scene.addItem(control.get());
            // Chosen once the control is registered and in the scene, because handles may enter
            // the scene when their control is shown, and the loop below finds them through the
            // scene.
            window.FilterModeChanged(c.effect);
            // Created after the set-up, so anything emitted while the control is placed is not
            // counted.
            ControlSignalLog log(control.get());
            for (const QString& text : common + c.texts) {
                SCOPED_TRACE(QStringLiteral("%1, %2, '%3'").arg(image.name, c.name, text).toStdString());
                window.Push(c.key, text);
                // A pushed value must not be echoed. Taking the entries also empties the log, so
                // what is read further down comes from the gestures alone.
                EXPECT_TRUE(log.Take().isEmpty());
                EXPECT_TRUE(Finite(control->boundingRect()));
                // Painting ends (no curve of endless samples) whatever the value.
                testing::PaintScene(scene, QRectF(-100, -100, 1200, 1000), 0.25);
                for (QGraphicsItem* item : scene.items()) {
                    // The scene holds the control's own item too; the cast picks out the handles.
                    auto* handle = dynamic_cast<InPreviewGrabPoint*>(item);
                    if (!handle)
                        continue;
                    EXPECT_TRUE(Finite(handle->Position()));
                    // Drag it far out and back, as a handle reports it.
                    auto* parent = dynamic_cast<GrabPointParent*>(control.get());
                    // The list is built before the first move, so its last point is where the
                    // handle stood at the start and the drag really ends there.
                    for (const QPointF& p : {QPointF(-1e6, 3e6), QPointF(0.4, 0.6), handle->Position()}) {
                        handle->SetPosition(p);
                        parent->GrabPointMoved(handle->Id(), p);
                    }
                    // Reads the position anew, since the control may have put the handle elsewhere
                    // in answer to the last move.
                    parent->GrabPointReleased(handle->Id(), handle->Position());
                    EXPECT_TRUE(Finite(handle->Position()));
                    // Restores the value, so the next handle is dragged from the pushed text and
                    // not from what this drag left.
                    window.Push(c.key, text);
                }
                // Controls that can be dragged as a whole are called directly, so the press counts
                // even where (10, 10) misses the figure or the figure is empty.
                if (auto* figure = dynamic_cast<DraggableItem*>(control.get())) {
                    figure->MousePressed(QPointF(10, 10));
                    figure->MouseMoved(QPointF(1e7, -1e7));
                    figure->MouseReleased(QPointF(1e7, -1e7));
                }
                if (c.panel) {
                    // The drags above have changed the value; the panel's changes start from the
                    // pushed text again.
                    window.Push(c.key, text);
                    c.panel(control.get());
                }
                // Switching to pixels and then to percentages runs the conversion both ways,
                // whichever unit the text came in.
                window.ScalingModeChanged(kScalingModeFixed);
                window.ScalingModeChanged(kScalingModeAdaptive);
                const QStringList emitted = log.Take();
                // Without this check a silent control would pass, as the loop below would have
                // nothing to look at.
                EXPECT_FALSE(emitted.isEmpty());
                for (const QString& entry : emitted)
                    EXPECT_TRUE(OnlyFiniteNumbers(entry)) << entry.toStdString();
                // Looks at the whole scene once more, handles included, after all gestures and
                // conversions.
                for (QGraphicsItem* item : scene.items())
                    EXPECT_TRUE(Finite(item->boundingRect()));
            }
        }
    }
}

} // namespace
} // namespace didora
