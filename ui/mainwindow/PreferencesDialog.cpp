/*
 * Builds the preferences controls in code, fills them from QSettings and writes them back on OK.
 * The constructor creates controls, layouts and connections first and calls LoadSettings last,
 * because loading emits signals that reach those controls. Colors travel through the
 * setBackgroundColor signal, which goes to all three color controls with a key from 1 to 3. A
 * changed color or style leads to UpdateUI, which redraws the style icons and enables the
 * checkerboard group for entry 0 only. Two virtual hooks run inside LoadSettings and OnOk while a
 * settings group is open; the derived dialog uses them to keep a three-way choice under the key of
 * the base check box.
 */
#include "ui/mainwindow/PreferencesDialog.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/KWColor.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/mainwindow/HelpLinks.h"
#include "ui/mainwindow/PreferenceValues.h"
#include "ui/mainwindow/UserFolderMove.h"
#include "ui/presets/PreviousVersionImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

namespace didora {

namespace {

// Colors as text with three 8-bit parts: 0 255 255 is cyan, 204 204 204 a light gray. LoadSettings
// hands them to StoredColorText, and the two checkerboard texts also serve
// ResetCheckerboardToDefaults, so both paths use the same defaults.
const char kDefaultMatte[] = "RGB: 0 255 255 ";
const char kDefaultColor1[] = "RGB: 204 204 204 ";
const char kDefaultColor2[] = "RGB: 255 255 255 ";

// Null when there is no GeneralFilter instance or its adapter is unset, so callers must test the
// result before using it.
IHostAdapter* Host()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? bridge->hostAdapter : nullptr;
}

/// The sub-group of the composite effect's own preferences ("Didora").
QString CompositeGroup()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter)
        return bridge->filter->InternalName();
    return QStringLiteral("Didora");
}

// Without a filter the list is empty, and the import loop in doUpdate then runs zero times.
QStringList EffectFolderNames()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (bridge && bridge->filter)
        return bridge->filter->InternalNames();
    return QStringList();
}

// Returns a titled box that has no parent yet and points `column` at the layout installed in it.
// The caller must add the box to a layout, which gives it a parent; the column is deleted with the
// box.
QGroupBox* Section(const QString& title, QVBoxLayout*& column)
{
    auto* box = new QGroupBox(title);
    column = new QVBoxLayout(box);
    return box;
}

// Alpha is fixed at 255 so that fills in FillBackgroundStyleImages replace the pixels below them
// instead of blending.
QColor Rgb8(const ColorControl* control)
{
    unsigned char r = 0, g = 0, b = 0;
    control->CurrentColor().ToRgb8Parts(r, g, b);
    return QColor(r, g, b, 255);
}

} // namespace

// Most widgets start without a parent and receive one from the layout they are added to.
// matteColor, and jpegSlider when its row is left out, stay outside the layouts, so they get the
// dialog as parent by hand and are deleted with it.
PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    progressiveBox = new QCheckBox(tr("Use progressive preview"));
    progressiveBox->setToolTip(tr("Uncheck this box if you want to disable the progressive refinement in the preview"));
    newLayerBox = new QCheckBox(tr("Output in New Layer"));
    newLayerBox->setToolTip(tr("Disables the feature that renders the output of the filter to a new layer"));
    IHostAdapter* host = Host();
    // A missing host disables the box, but LoadSettings and OnOk still read and store its state.
    newLayerBox->setEnabled(host && host->CanOutputOnNewLayer());
    improvementBox = new QCheckBox(tr("Participate in the Product Improvement Program"));
    improvementBox->setToolTip(tr("Send anonymous usage statistics to help us improve this product"));

    speedSlider = new QSlider(Qt::Horizontal);
    speedSlider->setRange(0, 100);
    speedSlider->setTickInterval(25);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setToolTip(tr("Favor Memory or Speed"));
    jpegSlider = new QSlider(Qt::Horizontal);
    jpegSlider->setRange(0, 100);
    jpegSlider->setTickInterval(10);
    jpegSlider->setTickPosition(QSlider::TicksBelow);
    const QString jpegTip = tr("JPEG Compression Level: left for high compression, right for high quality ");
    jpegSlider->setToolTip(jpegTip);
    sizeBox = new SliderEditBox;
    sizeBox->SetIntRange(kCheckerboardSizeRange.minimum, kCheckerboardSizeRange.maximum);
    sizeBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    color1 = new ColorControl(1, tr("Color 1"), tr("Color 1"), false);
    color2 = new ColorControl(2, tr("Color 2"), tr("Color 2"), false);
    // Stays hidden, yet is loaded and saved like the other colors, so OK writes its value back. It
    // also supplies the color of icon 4 in FillBackgroundStyleImages.
    matteColor = new ColorControl(3, tr("Color"), tr("Custom Matte Color"), false);
    matteColor->setParent(this);
    matteColor->hide();

    styleCombo = new QComboBox;
    // The position of an entry is its stored value: OnOk writes currentIndex, the icons are set by
    // index, and index 0 enables the checkerboard group. Reordering entries would change the
    // meaning of settings already stored.
    styleCombo->addItem(tr("Grid"));
    styleCombo->addItem(tr("Black"));
    styleCombo->addItem(tr("Gray"));
    styleCombo->addItem(tr("White"));
    styleCombo->setIconSize(QSize(24, 24));
    const QString styleTip = tr("Changes the way the background is drawn on images with transparency");
    styleCombo->setToolTip(styleTip);
    // Connected after the entries are added: the first addItem on an empty combo selects index 0
    // and emits currentIndexChanged, and UpdateUI would then use checkerboardGroup before it is
    // created.
    connect(styleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PreferencesDialog::UpdateUI);

    auto* top = new QVBoxLayout(this);
    sectionsLayout = new QVBoxLayout;
    top->addLayout(sectionsLayout);

    // Performance.
    QVBoxLayout* performance = nullptr;
    sectionsLayout->addWidget(Section(tr("Performance"), performance));
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(tr("Memory")));
    speedRow->addWidget(speedSlider);
    speedRow->addWidget(new QLabel(tr("Speed")));
    performance->addLayout(speedRow);
    performance->addWidget(progressiveBox);

    // Transparency, with the checkerboard as its last child.
    QVBoxLayout* transparency = nullptr;
    transparencyGroup = Section(tr("Transparency Settings"), transparency);
    sectionsLayout->addWidget(transparencyGroup);
    auto* styleRow = new QHBoxLayout;
    auto* styleLabel = new QLabel(tr("Style: "));
    styleLabel->setToolTip(styleTip);
    styleRow->addWidget(styleLabel);
    styleRow->addWidget(styleCombo);
    styleRow->addStretch(1);
    transparency->addLayout(styleRow);
    checkerboardGroup = new QGroupBox(tr("Checkerboard"));
    auto* grid = new QGridLayout(checkerboardGroup);
    // Relies on the ColorControl constructor having installed a layout, since layout() is used
    // without a null test.
    color1->layout()->setContentsMargins(3, 1, 3, 1);
    color2->layout()->setContentsMargins(3, 1, 3, 1);
    grid->addWidget(color1, 0, 0);
    grid->addWidget(color2, 1, 0);
    // Column 1 holds no widget; it is a gap of at least 30 pixels between the colors in column 0
    // and the size and reset controls in column 2.
    grid->setColumnMinimumWidth(1, 30);
    auto* sizeRow = new QHBoxLayout;
    auto* sizeLabel = new QLabel(tr("Grid Size (pixels)"));
    const QString sizeTip = tr("Size of squares in checkerboard pattern");
    sizeLabel->setToolTip(sizeTip);
    sizeBox->setToolTip(sizeTip);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(sizeBox);
    sizeRow->addStretch(1);
    grid->addLayout(sizeRow, 0, 2);
    auto* resetCheckerboard = new QPushButton(tr("Reset to Default"));
    resetCheckerboard->setToolTip(tr("Reset the checkerboard parameters to the factory default"));
    resetCheckerboard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(resetCheckerboard, 1, 2);
    transparency->addWidget(checkerboardGroup);

    // User folder.
    QVBoxLayout* folder = nullptr;
    sectionsLayout->addWidget(Section(tr("User Folder"), folder));
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(new QLabel(tr("Location")));
    locationEdit = new QLineEdit;
    locationEdit->setReadOnly(true);
    locationRow->addWidget(locationEdit, 10);
    folder->addLayout(locationRow);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addStretch(1);
    auto* learnMore = new QPushButton(tr("Learn More"));
    auto* defaultFolder = new QPushButton(tr("Default"));
    auto* changeFolder = new QPushButton(tr("Change..."));
    learnMore->setToolTip(tr("Learn more about syncing your user content across multiple computers"));
    defaultFolder->setToolTip(tr("Use the local user folder to store user content"));
    changeFolder->setToolTip(
        tr("Change the user folder to a shared location to sync user content across multiple computers"));
    for (QPushButton* b : {learnMore, defaultFolder, changeFolder})
        folderButtons->addWidget(b);
    folder->addLayout(folderButtons);

    // Miscellaneous.
    QVBoxLayout* misc = nullptr;
    sectionsLayout->addWidget(Section(tr("Miscellaneous"), misc));
    misc->addWidget(newLayerBox);
    misc->addWidget(improvementBox);
    jpegRowShown = host && host->IsStandalone();
    if (jpegRowShown) {
        auto* jpegRow = new QHBoxLayout;
        auto* low = new QLabel(tr("JPEG Quality: Low"));
        auto* high = new QLabel(tr("High"));
        low->setToolTip(jpegTip);
        high->setToolTip(jpegTip);
        jpegRow->addWidget(low);
        jpegRow->addWidget(jpegSlider);
        jpegRow->addWidget(high);
        misc->addLayout(jpegRow);
    } else {
        // The slider exists even without its row, so LoadSettings and OnOk can use it without a
        // test and the stored quality is carried through OK.
        jpegSlider->setParent(this);
        jpegSlider->hide();
    }
    auto* importRow = new QHBoxLayout;
    auto* importButton = new QPushButton(tr("Import"));
    importButton->setToolTip(tr("Import user presets from the previous version"));
    importLabel = new QLabel;
    importRow->addWidget(importButton);
    importRow->addWidget(importLabel, 1);
    misc->addLayout(importRow);
    auto* notificationsRow = new QHBoxLayout;
    resetNotificationsButton = new QPushButton(tr("Reset Notifications"));
    notificationStatus = new QLabel;
    notificationsRow->addWidget(resetNotificationsButton);
    notificationsRow->addWidget(notificationStatus, 1);
    misc->addLayout(notificationsRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setDefault(true);
    okButton->setToolTip(tr("Close the dialog and apply changes"));
    buttons->button(QDialogButtonBox::Cancel)->setToolTip(tr("Close the dialog and discard changes"));
    top->addWidget(buttons);
    // OK goes to OnOk rather than straight to accept(), because OnOk must be able to return with
    // the dialog still open.
    connect(okButton, &QPushButton::clicked, this, &PreferencesDialog::OnOk);
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);

    // Each emission of setBackgroundColor reaches all three controls; the key in it matches the
    // first constructor argument of the control it is meant for. A control left out of this loop
    // would neither load its color nor refresh the icons.
    for (ColorControl* c : {color1, color2, matteColor}) {
        connect(c, &ColorControl::ValueChanged, this, &PreferencesDialog::UpdateUI);
        connect(this, &PreferencesDialog::setBackgroundColor, c, &ColorControl::SetValueWithKey);
    }
    connect(resetCheckerboard, &QPushButton::clicked, this, &PreferencesDialog::ResetCheckerboardToDefaults);
    connect(importButton, &QPushButton::clicked, this, &PreferencesDialog::doUpdate);
    connect(resetNotificationsButton, &QPushButton::clicked, this, &PreferencesDialog::ResetWarnings);
    connect(learnMore, &QPushButton::clicked, this, &PreferencesDialog::OnLearnMore);
    connect(defaultFolder, &QPushButton::clicked, this, &PreferencesDialog::OnResetUserFolder);
    connect(changeFolder, &QPushButton::clicked, this, &PreferencesDialog::OnChangeUserFolder);

    // Only OK answers Return.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // Push buttons inside a QDialog are auto-default from the start, so a focused one would
        // take Return. The search works because the layouts have already made the buttons
        // descendants of the dialog; a push button added later has to clear the flag itself.
        if (b != okButton)
            b->setAutoDefault(false);
    }
    // Must follow the connections above, since the colors arrive only through them, and the
    // creation of every control that UpdateUI and ReadWarnings touch. Virtual calls made from here
    // resolve to this class, not to a derived one.
    LoadSettings();
    // Ties the dialog to its size hint, so it resizes by itself when a derived class adds a
    // section or hides a box.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tr("Preferences"));
}

PreferencesDialog::~PreferencesDialog() = default;

// Speed and JPEG quality lie at the settings root, most other values in FilterDialogGroup, and the
// progressive flag one level deeper in CompositeGroup(). OnOk must open the same groups around the
// same keys, or a saved value would not be found again.
void PreferencesDialog::LoadSettings()
{
    QSettings settings;
    speedSlider->setValue(ClampedPreference(settings.value(PreferenceKeys::FavorSpeedFactor), kSpeedRange));
    jpegSlider->setValue(ClampedPreference(settings.value(PreferenceKeys::JpegCompressionLevel), kJpegQualityRange));

    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    improvementBox->setChecked(settings.value(PreferenceKeys::AnalyticsEnabled, false).toBool());
    settings.beginGroup(CompositeGroup());
    progressiveBox->setChecked(settings.value(PreferenceKeys::UseProgressivePreview, true).toBool());
    importLabel->setText(tr("Import user presets from the previous version."));
    settings.endGroup();

    // Sent by signal rather than set directly, so loading and resetting take the same route into
    // the controls.
    emit setBackgroundColor(
        3, StoredColorText(settings, PreferenceKeys::CustomMatteColor, QString::fromLatin1(kDefaultMatte)));
    emit setBackgroundColor(
        1, StoredColorText(settings, PreferenceKeys::PreviewCheckerboardColor1, QString::fromLatin1(kDefaultColor1)));
    emit setBackgroundColor(
        2, StoredColorText(settings, PreferenceKeys::PreviewCheckerboardColor2, QString::fromLatin1(kDefaultColor2)));
    styleCombo->setCurrentIndex(StoredPreviewMatte(settings));
    sizeBox->SetIntValue(
        ClampedPreference(settings.value(PreferenceKeys::PreviewCheckerboardSize), kCheckerboardSizeRange));
    // Any positive value checks the box, so a stored 2 looks the same as 1 here. The base dialog
    // saves it back as 1; the derived dialog keeps 2 through its own hook.
    newLayerBox->setChecked(StoredOutputOnNewLayer(settings) > 0);
    // Runs after the base values are in the controls, so an override can replace them. It must
    // leave the group nesting as it found it, because the endGroup below closes FilterDialogGroup.
    LoadExtraSettings(settings);
    settings.endGroup();

    QSettings root;
    locationEdit->setText(root.value(PreferenceKeys::UserFolder, UserAppDataFolder()).toString());

    ReadWarnings();
    // Done explicitly because setCurrentIndex emits nothing when the index does not change. With a
    // stored style of 0, already selected in a new dialog, UpdateUI would not be triggered by the
    // combo.
    FillBackgroundStyleImages();
    // An index with no entry, such as 4 in this four-entry combo, leaves the selection at -1.
    // Entry 0 is then chosen with signals blocked, and the group state is set below.
    if (styleCombo->currentIndex() == -1) {
        SignalBlockScope quiet(styleCombo);
        styleCombo->setCurrentIndex(0);
    }
    checkerboardGroup->setEnabled(styleCombo->currentIndex() == 0);
}

// Empty in the base class. OnOk calls it after writing its own values in the same group, so an
// override may overwrite one of them.
void PreferencesDialog::SaveExtraSettings(QSettings&)
{
}

void PreferencesDialog::LoadExtraSettings(QSettings&)
{
}

// Settles the folder move before writing anything, then stores the controls, announces a moved
// folder and closes the dialog. A cancelled move returns early: no setting is written and the
// dialog stays open with the user's edits.
void PreferencesDialog::OnOk()
{
    // A changed user folder is moved first: the user may still cancel, and
    // a folder that cannot be made puts the old one back before it is stored.
    const UserFolderMoveOutcome move = MoveUserFolder(UserFolderSetting(), locationEdit->text());
    if (move == UserFolderMoveOutcome::Cancelled)
        return;
    // Puts the stored path back into the field, because the field's text is what gets written as
    // the user folder further down.
    if (move == UserFolderMoveOutcome::Reverted)
        locationEdit->setText(UserFolderSetting());
    // Must come before IntValue is read below, so that a size still being typed is included in
    // what is stored.
    sizeBox->CommitText();

    QSettings settings;
    // Written before any beginGroup, since LoadSettings reads these two keys at the root.
    settings.setValue(PreferenceKeys::FavorSpeedFactor, speedSlider->value());
    settings.setValue(PreferenceKeys::JpegCompressionLevel, jpegSlider->value());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.beginGroup(CompositeGroup());
    settings.setValue(PreferenceKeys::UseProgressivePreview, progressiveBox->isChecked());
    settings.endGroup();
    settings.setValue(PreferenceKeys::CustomMatteColor, matteColor->CurrentColor().ToString());
    settings.setValue(PreferenceKeys::PreviewCheckerboardColor1, color1->CurrentColor().ToString());
    settings.setValue(PreferenceKeys::PreviewCheckerboardColor2, color2->CurrentColor().ToString());
    settings.setValue(PreferenceKeys::PreviewMatte, styleCombo->currentIndex());
    settings.setValue(PreferenceKeys::PreviewCheckerboardSize, sizeBox->IntValue());
    settings.setValue(PreferenceKeys::OutputOnNewLayer, newLayerBox->isChecked() ? 1 : 0);
    // A user who never opted in and leaves the box clear gets no key at all. Once the key exists,
    // or the box is checked, the choice is stored, and each OK with the box clear also calls
    // disableAndPurge.
    if (settings.contains(PreferenceKeys::AnalyticsEnabled) || improvementBox->isChecked()) {
        settings.setValue(PreferenceKeys::AnalyticsEnabled, improvementBox->isChecked());
        if (!improvementBox->isChecked())
            Analytics::instance()->disableAndPurge();
    }
    // Kept after the OutputOnNewLayer write above: the derived dialog writes the same key here,
    // and the later value wins.
    SaveExtraSettings(settings);
    settings.endGroup();

    QSettings root;
    root.setValue(PreferenceKeys::UserFolder, locationEdit->text());
    // Emitted after the new path has been stored, so a receiver that reads the setting already
    // gets the new folder. A reverted or unchanged folder sends nothing.
    if (move == UserFolderMoveOutcome::Moved)
        emit UserFolderPathChanged();
    accept();
}

void PreferencesDialog::FillBackgroundStyleImages()
{
    FillBackgroundStyleImages(nullptr);
}

// Draws icons for `control`, or for the dialog's own style combo when it is null. The colors come
// from this dialog's controls in both cases, so another combo shows edits that are not saved yet.
void PreferencesDialog::FillBackgroundStyleImages(QComboBox* control)
{
    QComboBox* combo = control ? control : styleCombo;
    combo->setIconSize(QSize(24, 24));
    QImage frame(24, 24, QImage::Format_RGB32);
    frame.fill(Qt::black);
    {
        // Leaves a 1-pixel black border, a 1-pixel white ring and a black 20 by 20 field starting
        // at (2, 2). The braces end the painter before the image is copied.
        QPainter p(&frame);
        p.fillRect(QRect(1, 1, 22, 22), Qt::white);
        p.fillRect(QRect(2, 2, 20, 20), Qt::black);
    }
    // Paints into a deep copy, so `frame` itself stays black inside and can serve as the icon for
    // "Black".
    const auto swatch = [&frame](const QColor& inner) {
        QImage image = frame.copy();
        QPainter p(&image);
        p.fillRect(QRect(2, 2, 20, 20), inner);
        return image;
    };
    const auto setIcon = [combo](int index, const QImage& image) {
        // Skips indexes the combo lacks. The dialog's combo has entries 0 to 3, so icon 4, the
        // custom matte, appears only in a combo with a fifth entry.
        if (index < combo->count())
            combo->setItemIcon(index, QIcon(QPixmap::fromImage(image)));
    };
    setIcon(1, frame);
    setIcon(2, swatch(QColor(160, 160, 164)));
    setIcon(3, swatch(Qt::white));
    setIcon(4, swatch(Rgb8(matteColor)));
    QImage grid = swatch(Rgb8(color1));
    {
        QPainter p(&grid);
        const QColor second = Rgb8(color2);
        // The swatch is already filled with color 1. Two 10 by 10 squares, covering pixels 2 to 11
        // and 12 to 21 on both axes, put color 2 in the top left and bottom right quarters.
        p.fillRect(QRect(2, 2, 10, 10), second);
        p.fillRect(QRect(12, 12, 10, 10), second);
    }
    setIcon(0, grid);
}

// Runs on each color or style change and after a checkerboard reset. It changes only what is
// shown; nothing is stored here.
void PreferencesDialog::UpdateUI()
{
    FillBackgroundStyleImages();
    if (styleCombo->currentIndex() == -1) {
        // Without the block, selecting entry 0 would emit currentIndexChanged and enter UpdateUI
        // again from inside itself.
        SignalBlockScope quiet(styleCombo);
        styleCombo->setCurrentIndex(0);
    }
    checkerboardGroup->setEnabled(styleCombo->currentIndex() == 0);
}

// Changes the controls only, so Cancel still discards the reset. The style selection and the matte
// color are left alone.
void PreferencesDialog::ResetCheckerboardToDefaults()
{
    emit setBackgroundColor(1, QString::fromLatin1(kDefaultColor1));
    emit setBackgroundColor(2, QString::fromLatin1(kDefaultColor2));
    sizeBox->SetIntValue(kCheckerboardSizeRange.fallback);
    UpdateUI();
}

// One dismissed kind out of the three is enough to enable the button; a missing key counts as not
// dismissed. ResetWarnings calls this again to show the new state.
void PreferencesDialog::ReadWarnings()
{
    QSettings settings;
    settings.beginGroup(NotificationKeys::DismissGroup);
    const bool any = settings.value(NotificationKeys::Critical, false).toBool() ||
                     settings.value(NotificationKeys::Warning, false).toBool() ||
                     settings.value(NotificationKeys::Tip, false).toBool();
    resetNotificationsButton->setEnabled(any);
    notificationStatus->setText(any ? tr("Reset dismissal of all notifications.")
                                    : tr("All notifications are currently set to show."));
}

void PreferencesDialog::ResetWarnings()
{
    {
        // The inner scope destroys this object, which writes out its pending changes, before
        // ReadWarnings reads the keys through an object of its own.
        QSettings settings;
        settings.beginGroup(NotificationKeys::DismissGroup);
        settings.setValue(NotificationKeys::Critical, false);
        settings.setValue(NotificationKeys::Warning, false);
        settings.setValue(NotificationKeys::Tip, false);
    }
    ReadWarnings();
}

// Imports for each effect folder name, records that an import has run, shows the report if there
// is one and finally announces new presets. All of this takes effect at once, whatever button
// closes the dialog later.
void PreferencesDialog::doUpdate()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString report;
    bool added = false;
    // The import call stands to the left of `||` so that it runs for every name. With `added`
    // first, a success on the first name would short-circuit the expression and skip the remaining
    // ones.
    for (const QString& name : EffectFolderNames())
        added = ImportPreviousVersionPresets(name, report) || added;
    {
        // Set even when nothing was added. PresetPane::CreateTrees reads this flag and schedules
        // its automatic import only while it is false.
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.setValue(PreferenceKeys::UserSettingsImported, true);
    }
    // Balances setOverrideCursor, which works as a stack, and comes before the report so that the
    // modal box does not open under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!report.isEmpty()) {
        // Lives on the stack while exec() blocks. The button and the text view become its children
        // through the layout and are destroyed with it.
        QDialog box(this, Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        box.setWindowTitle(QStringLiteral("Didora"));
        auto* column = new QVBoxLayout(&box);
        auto* ok = new QPushButton(tr("OK"));
        ok->setObjectName(QStringLiteral("OKButton"));
        connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        column->addWidget(ok, 0, Qt::AlignRight);
        auto* text = new QTextEdit;
        text->setReadOnly(true);
        text->setHtml(report);
        text->setMinimumWidth(450);
        column->addWidget(text);
        box.exec();
    }
    // Sent once for the whole run, after the report is closed, and only if at least one import
    // returned true.
    if (added)
        emit newUserSettingsAdded();
}

// Only the text field changes here; the move itself waits for OnOk. A cancelled file dialog
// returns an empty string, which keeps the current path.
void PreferencesDialog::OnChangeUserFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Browse For User Folder"), locationEdit->text(),
                                                             QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        locationEdit->setText(UserFolderFromChosenPath(chosen));
}

// Like choosing a folder, this only fills the field, and the move happens in OnOk.
void PreferencesDialog::OnResetUserFolder()
{
    locationEdit->setText(UserAppDataFolder());
}

void PreferencesDialog::OnLearnMore()
{
    OpenHelpTopic(HelpTopic::UserFolder, this);
}

// Adds its section below those built by the base constructor. The choice starts at 1; a
// LoadSettings call made after construction brings the stored value into the buttons.
DidoraPreferencesDialog::DidoraPreferencesDialog(QWidget* parent) : PreferencesDialog(parent)
{
    outputChoice = 1;
    auto* box = new QGroupBox(tr("Output On New Layer"));
    auto* grid = new QGridLayout(box);
    // The stored value is kept apart from the display order, which is 0, 2, 1. The table is
    // static, so its texts are only marked for translation, and tr() looks them up each time a
    // dialog is built.
    struct Choice {
        int value;
        const char* text;
        const char* tip;
    };
    static const Choice choices[] = {
        {0, QT_TR_NOOP("Off"), QT_TR_NOOP("Apply the effect on the original layer. No new layer is created.")},
        {2, QT_TR_NOOP("Apply effect on its own layer where possible"),
         QT_TR_NOOP("Apply the effect on its own layer. This new layer may be above or below the current layer.")},
        {1, QT_TR_NOOP("Duplicate layer and apply effect (recommended)"),
         QT_TR_NOOP("Duplicate the layer contents and apply the effect on the new layer. This new layer will always "
                    "be above the current layer.")},
    };
    int row = 0;
    for (const Choice& c : choices) {
        auto* button = new QRadioButton(tr(c.text));
        button->setToolTip(tr(c.tip));
        grid->addWidget(button, row++, 0, Qt::AlignLeft | Qt::AlignVCenter);
        connect(button, &QRadioButton::toggled, this, &DidoraPreferencesDialog::SelectionChanged);
        // Keyed by stored value rather than by row, so loading can find the button directly and
        // SelectionChanged can read the choice from the key.
        outputChoiceButtons.insert(c.value, button);
    }
    // Done after the loop, when all buttons are in the map: the toggled signal it causes makes
    // SelectionChanged search that map.
    outputChoiceButtons.value(outputChoice)->setChecked(true);
    SectionsLayout()->addWidget(box);
    // Both boxes are hidden rather than removed because the base LoadSettings and OnOk still use
    // them.
    ProgressivePreviewBox()->hide();
    NewLayerBox()->hide();
}

// Moving the choice toggles two buttons, the old one off and the new one on. The off signal is
// ignored, and the on signal looks up which button is checked, relying on radio buttons with the
// same parent excluding each other.
void DidoraPreferencesDialog::SelectionChanged(bool selected)
{
    if (!selected)
        return;
    for (auto it = outputChoiceButtons.cbegin(); it != outputChoiceButtons.cend(); ++it) {
        if (it.value()->isChecked()) {
            outputChoice = it.key();
            return;
        }
    }
}

void DidoraPreferencesDialog::SaveExtraSettings(QSettings& settings)
{
    // Replaces the 0 or 1 that OnOk has just written from the hidden check box, which could not
    // express 2.
    settings.setValue(PreferenceKeys::OutputOnNewLayer, outputChoice);
}

void DidoraPreferencesDialog::LoadExtraSettings(QSettings& settings)
{
    // Runs from LoadSettings; the base constructor's call comes before the
    // buttons exist.
    if (outputChoiceButtons.isEmpty())
        return;
    // Must be 0, 1 or 2, the keys of the map; for another key QMap::value returns null, and the
    // result is used untested.
    const int stored = StoredOutputOnNewLayer(settings);
    outputChoiceButtons.value(stored)->setChecked(true);
    // Overrides the value the base class has just loaded, so a following OK stores progressive
    // preview as off.
    ProgressivePreviewBox()->setChecked(false);
    ProgressivePreviewBox()->setEnabled(false);
}

} // namespace didora
