// The colour dialog: its fields convert between RGB, HSB, hex and the host's
// CMYK; OK returns RGB or, after CMYK input, CMYK; Cancel returns the colour
// it was given; the dominant component is remembered on OK.

#include "ui/controls/ColorFieldBoxes.h"
#include "ui/controls/KWColorDialog.h"
#include "ui/controls/KWColorLuminancePicker.h"
#include "ui/controls/KWColorPicker.h"
#include "ui/controls/KWColorShowLabel.h"
#include "ui/controls/KWColorShower.h"
#include "ui/controls/tests/ColorTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace didora {
namespace {

// Opens KWColorDialog, edits it through its own widgets with key and mouse input, and compares
// what the fields show and what colour comes back. Type and TypeHex enter values, Fields flattens
// the shower's fields into one line, and the case table makes its edit before accepting. The last
// kind of edit decides the result: CMYK input makes it CMYK, while a later RGB edit or a revert
// makes it RGB again. Dialogs run in two ways: accepted or rejected directly, or through
// ExecForColor with the answer queued beforehand.
void Type(QAbstractSpinBox* box, const QString& keys)
{
    box->setFocus();
    // Without the selection the keys would be inserted into the old number instead of replacing
    // it.
    box->selectAll();
    QTest::keyClicks(box, keys);
}

// Clears the field and moves the cursor to the start before typing, so the digits land in the
// first places whatever stood there. Two digits leave the rest blank: "ff" then counts as 0000ff,
// which is blue 255.
void TypeHex(QLineEdit* field, const QString& keys)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    field->home(false);
    QTest::keyClicks(field, keys);
}

/// What the fields show: "H S B | R G B | hex | C M Y K" (CMYK only when shown).
QString Fields(const KWColorShower& s)
{
    QString text = QStringLiteral("%1 %2 %3 | %4 %5 %6 | %7")
                       .arg(s.HueField()->value())
                       .arg(s.SaturationField()->value())
                       .arg(s.BrightnessField()->value())
                       .arg(s.RedField()->value())
                       .arg(s.GreenField()->value())
                       .arg(s.BlueField()->value())
                       .arg(s.HexField()->text());
    // The CMYK part is added only when its fields are shown, so comparing the whole text also
    // checks whether they are there.
    if (s.CmykShown()) {
        text += QStringLiteral(" | %1 %2 %3 %4")
                    .arg(s.CmykField(0)->value())
                    .arg(s.CmykField(1)->value())
                    .arg(s.CmykField(2)->value())
                    .arg(s.CmykField(3)->value());
    }
    return text;
}

using ColorDialogTest = ColorHostTest;

// One run of the dialog: the colour it opens with, the edit made while it is shown, and the texts
// expected before and after OK.
struct ConversionCase {
    const char* name;
    // Chooses the host and is also the expected CmykShown().
    bool cmykHost;
    KWColor initial;
    std::function<void(KWColorShower&)> edit;
    QString fields;
    QString result; ///< ExecForColor's colour after OK
};

// An edit in one field must reach the others. For 51 102 204 the largest part is 204, so
// brightness is 204 / 255 = 80 %, saturation (204 - 51) / 204 = 75 % and black 20 %; cyan comes to
// 75, magenta to 50 and yellow to 0.
TEST_F(ColorDialogTest, EveryFieldConvertsToTheOthersAndOkReturnsRgbOrTheEnteredCmyk)
{
    // Leaves the dialog as opened, so the case checks how the given colour alone fills the fields.
    const auto nothing = [](KWColorShower&) {};
    // Components run opposite to the ink percentages in the fields: 0 is full ink and 255 none, so
    // this colour shows as 100 0 0 0.
    const KWColor cmykCyan = KWColor::FromComponents(ColorModelCMYK, 0, 255, 255, 255);
    const ConversionCase cases[] = {
        {"RGB 255 128 0 as HSB and hex", false, KWColor(255, 128, 0), nothing, "30 100 100 | 255 128 0 | ff 80 00",
         RgbText(255, 128, 0)},
        {"the same with the host's CMYK", true, KWColor(255, 128, 0), nothing,
         "30 100 100 | 255 128 0 | ff 80 00 | 0 50 100 0", RgbText(255, 128, 0)},
        {"a grey has no hue: the field's minimum", false, KWColor(128, 128, 128), nothing,
         "0 0 50 | 128 128 128 | 80 80 80", RgbText(128, 128, 128)},
        {"saturation 50 typed into pure red", false, KWColor(255, 0, 0),
         [](KWColorShower& s) { Type(s.SaturationField(), "50"); }, "0 50 100 | 255 128 128 | ff 80 80",
         RgbText(255, 128, 128)},
        {"hue, saturation and brightness typed", false, KWColor(0, 0, 0),
         [](KWColorShower& s) {
             // The start is black, where RGB stays 0 0 0 until brightness is typed. Hue and
             // saturation must therefore be kept from their fields; worked out again from black
             // they would be 0, and brightness 80 would give the grey 204 204 204.
             Type(s.HueField(), "200");
             Type(s.SaturationField(), "50");
             Type(s.BrightnessField(), "80");
         },
         "200 50 80 | 102 170 204 | 66 aa cc", RgbText(102, 170, 204)},
        {"red, green and blue typed", true, KWColor(0, 0, 0),
         [](KWColorShower& s) {
             Type(s.RedField(), "51");
             Type(s.GreenField(), "102");
             Type(s.BlueField(), "204");
         },
         "220 75 80 | 51 102 204 | 33 66 cc | 75 50 0 20", RgbText(51, 102, 204)},
        {"two hex digits fill blue first", false, KWColor(10, 20, 30),
         [](KWColorShower& s) { TypeHex(s.HexField(), "ff"); }, "240 100 100 | 0 0 255 | ff  ", RgbText(0, 0, 255)},
        {"no ink at all in CMYK is CMYK white", true, KWColor(10, 20, 30),
         [](KWColorShower& s) {
             // All four have to be typed: 10 20 30 starts with about 88 % black, so clearing the
             // three colour inks would still leave a dark colour.
             for (int i = 0; i < 4; ++i)
                 Type(s.CmykField(i), "0");
         },
         "0 0 100 | 255 255 255 | ff ff ff | 0 0 0 0", "CMYK: 255 255 255 255 "},
        {"CMYK, then red: RGB again", true, KWColor(10, 20, 30),
         [](KWColorShower& s) {
             for (int i = 0; i < 4; ++i)
                 Type(s.CmykField(i), "0");
             // Comes after the CMYK input on purpose. White loses its red and becomes 0 255 255,
             // and the result must be RGB even though the ink fields were used earlier.
             Type(s.RedField(), "0");
         },
         "180 100 100 | 0 255 255 | 00 ff ff | 100 0 0 0", RgbText(0, 255, 255)},
        {"a CMYK colour comes back as it was", true, cmykCyan, nothing,
         "180 100 100 | 0 255 255 | 00 ff ff | 100 0 0 0", Text(cmykCyan)},
        {"a CMYK colour in the standalone program: no CMYK fields, CMYK back", false, cmykCyan, nothing,
         "0 0 0 | 0 0 0 | 00 00 00", Text(cmykCyan)},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches set the host, because the adapter is global and the cases mix the two
        // kinds.
        if (c.cmykHost)
            UseCmykHost();
        else
            GeneralFilter::Instance()->hostAdapter = rgbHost;
        KWColorDialog dialog(c.initial);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        KWColorShower& shower = *dialog.Shower();
        EXPECT_EQ(shower.CmykShown(), c.cmykHost);
        c.edit(shower);
        EXPECT_EQ(Fields(shower), c.fields);
        // The dialog was shown without its own event loop, so accept() just ends it and the result
        // can be read from the object.
        dialog.accept();
        EXPECT_FALSE(dialog.WasCancelled());
        EXPECT_EQ(Text(dialog.ResultColor()), c.result);
    }
}

TEST_F(ColorDialogTest, CancelReturnsTheGivenColourUnchangedWhateverWasEdited)
{
    UseCmykHost();
    // One colour in each of three models, since Cancel must hand back the same model and
    // components and not a conversion to RGB.
    const KWColor initials[] = {KWColor(1, 2, 3), KWColor::FromComponents(ColorModelCMYK, 10, 20, 30, 40),
                                KWColor::FromComponents(ColorModelHSB, 200, 100, 50)};
    for (const KWColor& initial : initials) {
        SCOPED_TRACE(Text(initial).toStdString());
        KWColorDialog dialog(initial);
        // Queued first, because ExecForColor blocks until the dialog is closed. It edits an RGB
        // field and then an ink field, so neither kind of input may leak into the result.
        QTimer::singleShot(0, &dialog, [&dialog] {
            Type(dialog.Shower()->RedField(), "77");
            Type(dialog.Shower()->CmykField(3), "5");
            dialog.reject();
        });
        EXPECT_EQ(Text(dialog.ExecForColor()), Text(initial));
        EXPECT_TRUE(dialog.WasCancelled());
        // Invalid here although ExecForColor returned a colour, so the two must not be used in
        // place of each other.
        EXPECT_FALSE(dialog.SelectedColor().isValid());
    }
}

TEST_F(ColorDialogTest, TheSwatchsLowerHalfBringsBackTheStartingColourAndRgbResult)
{
    UseCmykHost();
    KWColorDialog dialog(KWColor(255, 128, 0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    KWColorShower& shower = *dialog.Shower();
    for (int i = 0; i < 4; ++i)
        Type(shower.CmykField(i), "20");
    // Without CMYK input beforehand, an RGB result at the end would prove nothing.
    ASSERT_TRUE(shower.CmykEntered());
    // Attached after the typing, so the count covers the click alone.
    QSignalSpy changed(&shower, &KWColorShower::currentColorChanged);
    QTest::mouseClick(shower.Swatch(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 45));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Fields(shower), "30 100 100 | 255 128 0 | ff 80 00 | 0 50 100 0");
    dialog.accept();
    // RGB again: the revert must drop the CMYK input as well as restore the numbers.
    EXPECT_EQ(Text(dialog.ResultColor()), RgbText(255, 128, 0));
}

TEST_F(ColorDialogTest, TheDominantComponentIsReadFromTheSettingsAndWrittenOnOkOnly)
{
    // Stored before a dialog exists, because each one takes its starting component from here.
    QSettings().setValue(KWColorDialog::kComponentKey, DominantRed);
    {
        KWColorDialog dialog(KWColor(10, 20, 30));
        EXPECT_TRUE(dialog.Shower()->DominantButton(DominantRed)->isChecked());
        EXPECT_EQ(dialog.Field()->DominantComponent(), DominantRed);
        EXPECT_EQ(dialog.Strip()->DominantComponent(), DominantRed);
        dialog.Shower()->DominantButton(DominantHue)->click();
        dialog.reject();
    }
    // The dialog has gone out of scope by now, so a write on destruction would be caught too.
    EXPECT_EQ(QSettings().value(KWColorDialog::kComponentKey).toInt(), DominantRed) << "Cancel writes nothing";
    {
        KWColorDialog dialog(KWColor(10, 20, 30));
        dialog.Shower()->DominantButton(DominantHue)->click();
        EXPECT_EQ(dialog.Field()->DominantComponent(), DominantHue);
        // The stored value was still red up to here, so finding hue below proves that this OK
        // wrote it.
        dialog.accept();
    }
    EXPECT_EQ(QSettings().value(KWColorDialog::kComponentKey).toInt(), DominantHue);
}

TEST_F(ColorDialogTest, TheFieldAndTheStripEditTheColourThroughTheValueFields)
{
    // With red dominant the field spans green across and blue up, and the strip runs through red.
    QSettings().setValue(KWColorDialog::kComponentKey, DominantRed);
    KWColorDialog dialog(KWColor(200, 90, 90));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    KWColorShower& shower = *dialog.Shower();
    KWColorPicker* field = dialog.Field();
    // Red stays 200; green 0 and blue 255 at the field's top left corner.
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, field->contentsRect().topLeft());
    // Blue is largest, so the hue is 60 * (4 + 200 / 255), about 287; red 200 is c8 in hex.
    EXPECT_EQ(Fields(shower), "287 100 100 | 200 0 255 | c8 00 ff");
    // Red 255 at the strip's top, the others held.
    QTest::mousePress(dialog.Strip(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 0));
    // The strip changed red alone: green 0 and blue 255 from the field press are kept, which moves
    // the hue to 300.
    EXPECT_EQ(Fields(shower), "300 100 100 | 255 0 255 | ff 00 ff");
    dialog.accept();
    EXPECT_EQ(Text(dialog.ResultColor()), RgbText(255, 0, 255));
}

} // namespace
} // namespace didora
