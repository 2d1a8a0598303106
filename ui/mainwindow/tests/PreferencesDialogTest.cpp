// The preferences dialog: what it shows from an empty settings store, that
// only OK writes, that "Reset Notifications" acts at once, and that values
// from the settings file are brought into the range of their controls.

#include "ui/mainwindow/PreferencesDialog.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/KWColor.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/PreferenceValues.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace didora {
namespace {

using testing::ClearSettings;
using testing::StandaloneWorld;

// The world is a member, so it is built before SetUp() clears the store: whatever building it may
// have stored is gone when a test opens its dialog.
class PreferencesDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    StandaloneWorld world{1};
};

// Reads without opening a group, so the list also holds the keys inside groups, such as those of
// the filter dialog. An empty list therefore means that the whole store is empty.
QStringList AllKeys()
{
    QSettings settings;
    return settings.allKeys();
}

TEST_F(PreferencesDialogTest, AnEmptyStoreShowsTheDefaultsAndCancelWritesNothing)
{
    PreferencesDialog dialog(nullptr);
    EXPECT_EQ(dialog.SpeedSlider()->value(), 50);
    EXPECT_EQ(dialog.JpegSlider()->value(), 80);
    EXPECT_TRUE(dialog.ShowsJpegRow());
    EXPECT_TRUE(dialog.ProgressivePreviewBox()->isChecked());
    EXPECT_EQ(dialog.BackgroundStyleCombo()->currentIndex(), 0);
    EXPECT_TRUE(dialog.CheckerboardGroup()->isEnabled());
    EXPECT_EQ(dialog.CheckerboardColor1()->CurrentColor().ToString(), QStringLiteral("RGB: 204 204 204 "));
    EXPECT_EQ(dialog.CheckerboardColor2()->CurrentColor().ToString(), QStringLiteral("RGB: 255 255 255 "));
    EXPECT_EQ(dialog.CustomMatteColor()->CurrentColor().ToString(), QStringLiteral("RGB: 0 255 255 "));
    EXPECT_EQ(dialog.CheckerboardSizeBox()->IntValue(), 8);
    EXPECT_TRUE(dialog.NewLayerBox()->isChecked());
    EXPECT_FALSE(dialog.NewLayerBox()->isEnabled()); // the standalone host has no layers
    EXPECT_FALSE(dialog.ImprovementBox()->isChecked());
    EXPECT_EQ(dialog.LocationEdit()->text(), UserAppDataFolder());
    EXPECT_FALSE(dialog.ResetNotificationsButton()->isEnabled());
    EXPECT_EQ(dialog.NotificationStatusLabel()->text(), QStringLiteral("All notifications are currently set to show."));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));

    // Choosing a flat style disables the checkerboard at once.
    dialog.BackgroundStyleCombo()->setCurrentIndex(2);
    EXPECT_FALSE(dialog.CheckerboardGroup()->isEnabled());
    dialog.BackgroundStyleCombo()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.CheckerboardGroup()->isEnabled());

    // Moves one control off its default of 50, so that cancelling has a change to discard.
    dialog.SpeedSlider()->setValue(90);
    dialog.reject();
    EXPECT_EQ(AllKeys(), QStringList());
}

TEST_F(PreferencesDialogTest, OkWritesEveryValueOfTheDialog)
{
    PreferencesDialog dialog(nullptr);
    dialog.SpeedSlider()->setValue(70);
    dialog.JpegSlider()->setValue(95);
    dialog.ProgressivePreviewBox()->setChecked(false);
    dialog.BackgroundStyleCombo()->setCurrentIndex(3);
    // The size is set as text with no Enter or focus change after it, so OK has to take what the
    // box holds at that moment.
    dialog.CheckerboardSizeBox()->setText(QStringLiteral("12"));
    // Emitting the dialog's own signal sets a checkerboard colour without opening a colour
    // chooser. The number 1 stands for the first colour, as the stored value below shows; the
    // trailing space is part of the text form.
    emit dialog.setBackgroundColor(1, QStringLiteral("RGB: 10 20 30 "));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));

    QSettings settings;
    // These three keys lie at the root of the store. The ones after beginGroup() are relative to
    // the filter dialog's group, so the order of the checks matters.
    EXPECT_EQ(settings.value(PreferenceKeys::FavorSpeedFactor).toInt(), 70);
    EXPECT_EQ(settings.value(PreferenceKeys::JpegCompressionLevel).toInt(), 95);
    EXPECT_EQ(settings.value(PreferenceKeys::UserFolder).toString(), UserAppDataFolder());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    // Compared as a QVariant so that a missing key fails as well; toBool() would turn a missing
    // key into the expected false.
    EXPECT_EQ(settings.value(QStringLiteral("Didora/Use Progressive Preview")), QVariant(false));
    EXPECT_EQ(settings.value(PreferenceKeys::PreviewMatte).toInt(), 3);
    EXPECT_EQ(settings.value(PreferenceKeys::PreviewCheckerboardSize).toInt(), 12);
    EXPECT_EQ(settings.value(PreferenceKeys::PreviewCheckerboardColor1).toString(), QStringLiteral("RGB: 10 20 30 "));
    // The second colour was never touched in this test: OK writes the defaults too, not just what
    // changed.
    EXPECT_EQ(settings.value(PreferenceKeys::PreviewCheckerboardColor2).toString(),
              QStringLiteral("RGB: 255 255 255 "));
    EXPECT_EQ(settings.value(PreferenceKeys::OutputOnNewLayer).toInt(), 1);
    // A user who never opted in and leaves the box empty is asked later.
    EXPECT_FALSE(settings.contains(PreferenceKeys::AnalyticsEnabled));
}

TEST_F(PreferencesDialogTest, ResetNotificationsActsAtOnceEvenWhenTheDialogIsCancelled)
{
    {
        QSettings settings;
        settings.beginGroup(NotificationKeys::DismissGroup);
        // One dismissed notification is enough to enable the button; the other two keys stay
        // absent here.
        settings.setValue(NotificationKeys::Tip, true);
    }
    PreferencesDialog dialog(nullptr);
    EXPECT_TRUE(dialog.ResetNotificationsButton()->isEnabled());
    EXPECT_EQ(dialog.NotificationStatusLabel()->text(), QStringLiteral("Reset dismissal of all notifications."));
    QTest::mouseClick(dialog.ResetNotificationsButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.ResetNotificationsButton()->isEnabled());
    EXPECT_EQ(dialog.NotificationStatusLabel()->text(), QStringLiteral("All notifications are currently set to show."));
    // Cancelling comes after the click and must not take the reset back.
    dialog.reject();
    QSettings settings;
    settings.beginGroup(NotificationKeys::DismissGroup);
    // Only the tip had been stored, so finding false under all three names shows that the reset
    // writes each key and does not just flip those present. An absent key would give an invalid
    // QVariant and fail.
    for (const QString key : {NotificationKeys::Critical, NotificationKeys::Warning, NotificationKeys::Tip})
        EXPECT_EQ(settings.value(key), QVariant(false)) << key.toStdString();
}

TEST_F(PreferencesDialogTest, ResetToDefaultRestoresTheCheckerboardButWritesNothing)
{
    {
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        // Both seeds differ from the defaults (204 204 204 and 8), so the checks after the reset
        // can't pass by accident.
        settings.setValue(PreferenceKeys::PreviewCheckerboardColor1, QStringLiteral("RGB: 1 2 3 "));
        settings.setValue(PreferenceKeys::PreviewCheckerboardSize, 20);
    }
    PreferencesDialog dialog(nullptr);
    EXPECT_EQ(dialog.CheckerboardColor1()->CurrentColor().ToString(), QStringLiteral("RGB: 1 2 3 "));
    // Called directly, this changes the controls only. The dialog then shows size 8 while the
    // store keeps 20, which the last check reads after the cancel.
    dialog.ResetCheckerboardToDefaults();
    EXPECT_EQ(dialog.CheckerboardColor1()->CurrentColor().ToString(), QStringLiteral("RGB: 204 204 204 "));
    EXPECT_EQ(dialog.CheckerboardSizeBox()->IntValue(), 8);
    dialog.reject();
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    EXPECT_EQ(settings.value(PreferenceKeys::PreviewCheckerboardSize).toInt(), 20);
}

TEST_F(PreferencesDialogTest, StoredValuesOutsideTheControlsAreBroughtIntoRange)
{
    // What the settings file holds (root or "FilterDialog" key) -> what the
    // dialog shows and OK writes back.
    struct Case {
        // The key as literal text, which pins the name used in the settings file. The comparisons
        // further down match it to the PreferenceKeys constants.
        const char* key;
        bool inFilterDialog;
        QVariant stored;
        int shown;
    };
    // Two rules meet in this table. Sliders and the size box move a number to the nearest end of
    // their range: -5 becomes 0, 101 becomes 100, 31 becomes 30, and the text "1e9" is read as a
    // number and becomes 100. Text that gives no usable number, such as "nan" or "abc", yields the
    // default, 50 or 80. Choices are not moved to the nearest entry: style 4 becomes 0, not 3,
    // "2.5" becomes 0, not 2, and layer choice 7 becomes 0, not 2.
    const Case cases[] = {
        {"Favor Speed Factor", false, -5, 0},
        {"Favor Speed Factor", false, QStringLiteral("1e9"), 100},
        {"Favor Speed Factor", false, QStringLiteral("nan"), 50},
        {"JPEG Compression Level", false, 0, 0},
        {"JPEG Compression Level", false, 101, 100},
        {"JPEG Compression Level", false, QStringLiteral("abc"), 80},
        {"JPEG Compression Level", false, QString(), 80},
        {"Preview Checkerboard Size", true, 0, 2},
        {"Preview Checkerboard Size", true, 31, 30},
        {"Preview Checkerboard Size", true, QStringLiteral("-1e300"), 2},
        {"Preview Matte", true, 4, 0},
        {"Preview Matte", true, -1, 0},
        {"Preview Matte", true, QStringLiteral("2.5"), 0},
        {"Output On New Layer", true, 7, 0},
        {"Output On New Layer", true, QStringLiteral("two"), 0},
        {"Output On New Layer", true, 2, 2},
    };
    for (const Case& c : cases) {
        // OnOk() of the previous case has filled the store, so each case has to start by emptying
        // it.
        ClearSettings();
        {
            QSettings settings;
            if (c.inFilterDialog)
                settings.beginGroup(PreferenceKeys::FilterDialogGroup);
            settings.setValue(QLatin1String(c.key), c.stored);
        }
        DidoraPreferencesDialog dialog(nullptr);
        dialog.LoadSettings();
        const QString key = QLatin1String(c.key);
        // No case expects -100, so it can't be mistaken for a value read from a control.
        int shown = -100;
        // Picks the control that belongs to the key. The last branch takes every key not named
        // before it, so a row with a new key needs a branch of its own here.
        if (key == PreferenceKeys::FavorSpeedFactor)
            shown = dialog.SpeedSlider()->value();
        else if (key == PreferenceKeys::JpegCompressionLevel)
            shown = dialog.JpegSlider()->value();
        else if (key == PreferenceKeys::PreviewCheckerboardSize)
            shown = dialog.CheckerboardSizeBox()->IntValue();
        else if (key == PreferenceKeys::PreviewMatte)
            shown = dialog.BackgroundStyleCombo()->currentIndex();
        else
            shown = dialog.OutputChoice();
        EXPECT_EQ(shown, c.shown) << c.key << " " << c.stored.toString().toStdString();
        // The loop asks all three buttons: for a stored 7 the expected value is 0, so button 0
        // must be checked and buttons 1 and 2 must not.
        if (key == PreferenceKeys::OutputOnNewLayer) {
            // Exactly the button of the value is selected ("Off" for nonsense).
            for (int value = 0; value < 3; ++value)
                EXPECT_EQ(dialog.OutputChoiceButton(value)->isChecked(), value == c.shown) << c.key;
        }
        // Saving without touching a control has to replace the stored value by the one shown, so a
        // size stored as 31 is 30 in the store afterwards.
        dialog.OnOk();
        QSettings settings;
        if (c.inFilterDialog)
            settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        EXPECT_EQ(settings.value(key).toInt(), c.shown) << c.key << " written back";
    }
}

TEST_F(PreferencesDialogTest, TheProductDialogOffersThreeLayerChoicesAndNoProgressiveBox)
{
    {
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        // The value 2 is the third layer choice, which the buttons 0 to 2 of this dialog can show.
        settings.setValue(PreferenceKeys::OutputOnNewLayer, 2);
    }
    DidoraPreferencesDialog dialog(nullptr);
    dialog.LoadSettings();
    EXPECT_TRUE(dialog.OutputChoiceButton(2)->isChecked());
    EXPECT_EQ(dialog.OutputChoiceButton(2)->text(), QStringLiteral("Apply effect on its own layer where possible"));
    // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the box would appear if the dialog were shown.
    EXPECT_FALSE(dialog.ProgressivePreviewBox()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.NewLayerBox()->isVisibleTo(&dialog));
    // Checking button 0 has to release button 2, since OutputChoice() is expected to follow the
    // buttons at once.
    dialog.OutputChoiceButton(0)->setChecked(true);
    EXPECT_EQ(dialog.OutputChoice(), 0);
    dialog.OnOk();
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    EXPECT_EQ(settings.value(PreferenceKeys::OutputOnNewLayer).toInt(), 0);
    // The progressive box is hidden here, yet OK still writes its key, and as false, whereas the
    // plain dialog shows the box checked on an empty store.
    EXPECT_EQ(settings.value(QStringLiteral("Didora/Use Progressive Preview")), QVariant(false));
}

TEST_F(PreferencesDialogTest, TheSwatchesShowTheDialogsColours)
{
    PreferencesDialog dialog(nullptr);
    // The numbers 1 and 2 select the two checkerboard colours. Pure red and pure blue can't be
    // confused with each other or with the black and white frame.
    emit dialog.setBackgroundColor(1, QStringLiteral("RGB: 255 0 0 "));
    emit dialog.setBackgroundColor(2, QStringLiteral("RGB: 0 0 255 "));
    QComboBox combo;
    // Four entries cover the style indexes 0 to 3; the checks look at the checkerboard (0) and one
    // flat style (2).
    for (int i = 0; i < 4; ++i)
        combo.addItem(QString::number(i));
    dialog.FillBackgroundStyleImages(&combo);
    const QImage grid = combo.itemIcon(0).pixmap(24, 24).toImage();
    const QImage gray = combo.itemIcon(2).pixmap(24, 24).toImage();
    // The pixel positions below hold only for a 24 by 24 image, so another size ends the test
    // here.
    ASSERT_EQ(grid.size(), QSize(24, 24));
    // Frame black, then white, then the inner square: colour 2 in the top
    // left and bottom right quarters, colour 1 in the others.
    EXPECT_EQ(QColor(grid.pixel(0, 0)), QColor(Qt::black));
    // The frame is two pixels deep: (0, 0) is its black ring and (1, 1) its white one, which makes
    // (2, 2) the first pixel of the inner square.
    EXPECT_EQ(QColor(grid.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(grid.pixel(2, 2)), QColor(0, 0, 255));
    // Coordinates are x, then y: (20, 3) lies in the top right quarter and shows colour 1, while
    // (20, 20) in the bottom right is back to colour 2.
    EXPECT_EQ(QColor(grid.pixel(20, 3)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(grid.pixel(20, 20)), QColor(0, 0, 255));
    // The middle of the icon is clear of the frame; the value is that of Qt::gray.
    EXPECT_EQ(QColor(gray.pixel(12, 12)), QColor(160, 160, 164));
}

} // namespace
} // namespace didora
