// Colour texts come from preset files, the settings and the plug-in's host:
// every way in shows the nearest valid colour of the text's model, or grey
// (RGB 192, 192, 192) for a text that does not parse, and emits nothing.

#include "image/core/FourCC.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/ColorControlSwatch.h"
#include "ui/controls/ColorFieldBoxes.h"
#include "ui/controls/ColorHistory.h"
#include "ui/controls/KWColorDialog.h"
#include "ui/controls/KWColorShowLabel.h"
#include "ui/controls/KWColorShower.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/LightingControl.h"
#include "ui/controls/testing/ControlSignalLog.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QApplication>
#include <QTimer>

#include <limits>

namespace didora {
namespace {

using ColorBadInputTest = ColorHostTest;

// Sends each value through five entrances in turn: a colour control, the dialog opened from its
// swatch, the stored history, a layer fill and a lighting value. They must agree on the colour
// shown, so a change to the parsing in one of them alone makes its label appear in the failure.
TEST_F(ColorBadInputTest, EveryWayInShowsTheNearestValidColourOrGrey)
{
    const QString grey = RgbText(192, 192, 192);
    struct Case {
        const char* name;
        QVariant value;
        QString shown;
        QString highlight; ///< the lighting control's RGB highlight; empty: not an RGB colour
    };
    // A number that can be read is clamped, while one that cannot counts as 0. So 300 becomes 255,
    // but 70000, which does not fit in 16 bits, becomes 0 and not 255. Hue stops at 359, the other
    // components at 255. An unknown model tag turns the whole text grey.
    const Case cases[] = {
        {"RGB within range", RgbText(1, 2, 3), RgbText(1, 2, 3), RgbText(1, 2, 3)},
        {"RGB above and below range", "RGB: 300 -5 128 ", RgbText(255, 0, 128), RgbText(255, 0, 128)},
        {"a component that is no number", "RGB: nan 12 12", RgbText(0, 12, 12), RgbText(0, 12, 12)},
        {"a component in exponent form", "RGB: 1e3 12 12", RgbText(0, 12, 12), RgbText(0, 12, 12)},
        {"a component beyond 16 bits", "RGB: 70000 12 12", RgbText(0, 12, 12), RgbText(0, 12, 12)},
        {"hex digits for components: only decimal ones read", "RGB: ff 80 0x1", RgbText(0, 80, 0), RgbText(0, 80, 0)},
        {"a missing component", "RGB: 1 2", RgbText(1, 2, 0), RgbText(1, 2, 0)},
        {"HSB out of range", "HSB: 400 10 -10", "HSB: 359 10 0 ", ""},
        {"CMYK out of range", "CMYK: 0 0 0 999", "CMYK: 0 0 0 255 ", ""},
        {"Gray below range", "Gray: -40", "Gray: 0 ", ""},
        {"Lab above range", "Lab: 256 128 128", "Lab: 255 128 128 ", ""},
        {"a hex colour", "#ff0000", grey, grey},
        {"an unknown model", "Purple: 1 2 3", grey, grey},
        {"a tag in the wrong case", "rgb: 1 2 3", grey, grey},
        {"empty", QString(), grey, grey},
        {"a list", QVariant(QStringList{"RGB:", "1", "2", "3"}), grey, grey},
        {"a number", QVariant(42), grey, grey},
        {"NaN", QVariant(std::numeric_limits<double>::quiet_NaN()), grey, grey},
    };
    const int key = FourCC("GLcl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the history entry stored by the previous case, so the control built next does not
        // load it.
        QSettings().clear();

        // A preset value pushed into a colour control.
        ColorControl control(key, "Color", QString(), true);
        ControlSignalLog log(&control);
        control.SetValueWithKey(key, c.value);
        EXPECT_EQ(Text(control.CurrentColor()), c.shown) << "colour control";

        // The dialog the swatch opens on it.
        QString inDialog;
        // OpenColorDialog() blocks until the dialog closes, so the timer is armed beforehand and
        // fires inside the dialog's own event loop. It notes the starting colour and rejects the
        // dialog, which lets the call return without a choice. If no dialog appears, inDialog
        // stays empty and the comparison fails.
        QTimer::singleShot(0, &control, [&inDialog] {
            if (auto* dialog = qobject_cast<KWColorDialog*>(QApplication::activeModalWidget())) {
                inDialog = Text(dialog->Shower()->Swatch()->StartingColor());
                dialog->reject();
            }
        });
        control.Swatch()->OpenColorDialog();
        EXPECT_EQ(inDialog, c.shown) << "colour dialog";
        EXPECT_TRUE(log.Entries().isEmpty());

        // A history entry read from the settings by the first control.
        {
            // The inner block ends the settings object, and with it the open group, before the
            // history is read again.
            QSettings settings;
            settings.beginGroup("ColorHistory");
            settings.setValue("2", c.value);
        }
        ASSERT_TRUE(ColorHistory::IsLoaded()) << "the control above holds the list";
        // The list is read from the settings only when it is first acquired, so it must be given
        // up and taken again to see entry 2. Acquire() also restores the hold that the control
        // still counts on.
        ColorHistory::Release(); // as if no control were left
        ColorHistory::Acquire();
        EXPECT_EQ(Text(ColorHistory::Entry(2)), c.shown) << "history";

        // A layer fill's colours.
        LayerFillControl fill(FourCC("EXlf"), "Fill", "Solid", "", "First", "Second", "None", "", "", "");
        ControlSignalLog fillLog(&fill);
        // The value is joined as the fill's code, first colour and second colour, separated by
        // bars. Joining turns everything into text, so the type of a list or number is lost; the
        // colours are therefore compared only for values that were strings, while silence is
        // required of all.
        fill.SetValueWithKey(FourCC("EXlf"),
                             QString::number(FourCC("fiB0")) + "|" + c.value.toString() + "|" + c.value.toString());
        if (c.value.userType() == QMetaType::QString) {
            EXPECT_EQ(Text(fill.FirstColorControl()->CurrentColor()), c.shown) << "layer fill";
            EXPECT_EQ(Text(fill.SecondColorControl()->CurrentColor()), c.shown) << "layer fill";
        }
        EXPECT_TRUE(fillLog.Entries().isEmpty());

        // A lighting value's highlight, kept as RGB.
        LightingControl lighting(FourCC("GLli"), true, 0.0);
        ControlSignalLog lightingLog(&lighting);
        // The colour comes last, after four numbers, and contains spaces itself, so everything
        // behind the fourth number belongs to it.
        lighting.SetValueWithKey(FourCC("GLli"), "135 45 80 50 " + c.value.toString());
        if (!c.highlight.isEmpty()) {
            EXPECT_EQ(Text(lighting.HighlightColorControl()->CurrentColor()), c.highlight) << "lighting";
        }
        EXPECT_TRUE(lightingLog.Entries().isEmpty());
    }
}

TEST_F(ColorBadInputTest, HexTextsThatAreNoColourChangeNothingInTheDialog)
{
    struct Case {
        const char* text;
        QString fields; ///< red green blue afterwards
    };
    // Up to six digits are accepted, with spaces dropped and zeros filled in on the left: "12345"
    // is read as 01 23 45, which is 1 35 69, and "12 34 56" gives 18 52 86. Seven digits, no
    // digits or other letters leave the fields at 1 2 3.
    const Case cases[] = {
        {"", "1 2 3"},   {"1234567", "1 2 3"}, {"fffffff", "1 2 3"},
        {"zz", "1 2 3"}, {"12345", "1 35 69"}, {"12 34 56", "18 52 86"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new dialog for each case brings the fields back to 1 2 3, so a text that changes
        // nothing can be told from one that does.
        KWColorDialog dialog(KWColor(1, 2, 3));
        KWColorShower& shower = *dialog.Shower();
        shower.RawHexEdited(QString::fromLatin1(c.text));
        EXPECT_EQ(QStringLiteral("%1 %2 %3")
                      .arg(shower.RedField()->value())
                      .arg(shower.GreenField()->value())
                      .arg(shower.BlueField()->value()),
                  c.fields);
    }
}

} // namespace
} // namespace didora
