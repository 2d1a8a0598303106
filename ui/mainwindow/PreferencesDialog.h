#pragma once
// The "Preferences" dialog of the effect dialog: final-render speed against
// memory, the JPEG quality of saved files (standalone program), how the
// preview draws transparency, progressive refinement, output on a new layer,
// the user folder, the product-improvement program, the import of the
// previous version's presets and the reset of dismissed notifications.
//
// Every value is read when the dialog is built (LoadSettings, each brought
// into its control's range: PreferenceValues.h) and written only by OK
// (OnOk); Cancel writes nothing. "Import" and "Reset Notifications" act at
// once. DidoraPreferencesDialog is the product's form: three choices for the
// new layer instead of the check box, and no progressive-preview box.
// UI thread only; the creator runs exec() and deletes the dialog.

#include <QDialog>
#include <QMap>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QSlider;
class QVBoxLayout;

namespace didora {

class ColorControl;
class SliderEditBox;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget* parent);
    ~PreferencesDialog() override;

    /// Reads every value from the settings store into the controls again.
    void LoadSettings();
    QVBoxLayout* SectionsLayout() const { return sectionsLayout; }

    // The controls, for the window and for tests.
    QCheckBox* ProgressivePreviewBox() const { return progressiveBox; }
    QCheckBox* NewLayerBox() const { return newLayerBox; }
    QCheckBox* ImprovementBox() const { return improvementBox; }
    QSlider* SpeedSlider() const { return speedSlider; }
    QSlider* JpegSlider() const { return jpegSlider; }
    SliderEditBox* CheckerboardSizeBox() const { return sizeBox; }
    ColorControl* CheckerboardColor1() const { return color1; }
    ColorControl* CheckerboardColor2() const { return color2; }
    ColorControl* CustomMatteColor() const { return matteColor; }
    QComboBox* BackgroundStyleCombo() const { return styleCombo; }
    QGroupBox* CheckerboardGroup() const { return checkerboardGroup; }
    QPushButton* ResetNotificationsButton() const { return resetNotificationsButton; }
    QLabel* NotificationStatusLabel() const { return notificationStatus; }
    QLineEdit* LocationEdit() const { return locationEdit; }
    QPushButton* OkButton() const { return okButton; }
    /// Whether the JPEG row is shown (standalone program only).
    bool ShowsJpegRow() const { return jpegRowShown; }

signals:
    void newUserSettingsAdded();
    void UserFolderPathChanged();
    void setBackgroundColor(int key, QVariant value);

public slots:
    void doUpdate();
    void OnOk();
    void FillBackgroundStyleImages(QComboBox* control);
    void FillBackgroundStyleImages();
    void UpdateUI();
    void ResetCheckerboardToDefaults();
    void ResetWarnings();
    void ReadWarnings();
    void OnChangeUserFolder();
    void OnResetUserFolder();
    void OnLearnMore();

protected:
    /// Called with the settings object in group "FilterDialog".
    virtual void SaveExtraSettings(QSettings& settings);
    virtual void LoadExtraSettings(QSettings& settings);

private:
    QCheckBox* progressiveBox;
    QCheckBox* newLayerBox;
    QCheckBox* improvementBox;
    QSlider* speedSlider;
    QSlider* jpegSlider;
    SliderEditBox* sizeBox;
    ColorControl* color1;
    ColorControl* color2;
    ColorControl* matteColor;
    QComboBox* styleCombo;
    QLabel* importLabel;
    QGroupBox* checkerboardGroup;
    QGroupBox* transparencyGroup;
    QVBoxLayout* sectionsLayout;
    QPushButton* resetNotificationsButton;
    QLabel* notificationStatus;
    QLineEdit* locationEdit;
    QPushButton* okButton = nullptr;
    bool jpegRowShown = false;
};

class DidoraPreferencesDialog : public PreferencesDialog {
    Q_OBJECT
public:
    explicit DidoraPreferencesDialog(QWidget* parent);

    int OutputChoice() const { return outputChoice; }
    QRadioButton* OutputChoiceButton(int value) const { return outputChoiceButtons.value(value); }

public slots:
    void SelectionChanged(bool selected);

protected:
    void SaveExtraSettings(QSettings& settings) override;
    void LoadExtraSettings(QSettings& settings) override;

private:
    QMap<int, QRadioButton*> outputChoiceButtons;
    int outputChoice = 1;
};

} // namespace didora
