/*
 * Edits one bevel profile, either a chosen built-in one or a custom curve. The list, the radio
 * buttons, the check box, Delete and the canvas all work on the single curve member; each edit
 * changes it first and then goes through Publish, which sends it out as text. Values from outside
 * take the reverse path: SetValueWithKey parses the text into the curve and then sets the widgets.
 * UpdateStates has to follow a change of type or selection, because the check box and Delete
 * derive their states from both.
 */
#include "ui/controls/BevelEditorControl.h"

#include "tools/icons/EffectIconResources.h"
#include "ui/controls/BevelCurveControl.h"
#include "ui/controls/SignalBlockScope.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace didora {

namespace {

constexpr int kIndent = 25;

// Gives the enabled list one picture and the disabled list another, so the icon changes when the
// factory radio button switches the list off. The icon resources are initialised before their
// paths are used.
QIcon BevelCurveIcon(const char* pictureName)
{
    InitEffectIconResources();
    QIcon icon;
    const QString name = QLatin1String(pictureName);
    icon.addFile(BevelCurveIconResourcePath(name, false), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(BevelCurveIconResourcePath(name, true), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

/// A row that starts 25 pixels in.
QHBoxLayout* IndentedRow()
{
    auto* row = new QHBoxLayout;
    row->addSpacing(kIndent);
    return row;
}

} // namespace

BevelEditorControl::BevelEditorControl(int key_) : key(key_)
{
    factoryRadio = new QRadioButton(tr("Factory Profile"));

    profileList = new QComboBox;
    profileList->setIconSize(QSize(32, 32));
    profileList->setStyleSheet(QStringLiteral(
        "QComboBox { min-height:38px; icon-size:32px; } QComboBox QAbstractItemView { icon-size:32px; }"));
    // Each item carries its built-in curve number as data, so the list order may differ from the
    // numbering: factoryProfileChanged reads the number back and SetValueWithKey searches for it.
    for (const BevelCurvePicture& profile : BevelCurvePictures())
        profileList->addItem(BevelCurveIcon(profile.pictureName),
                             tr(qPrintable(BuiltinCurveDisplayName(profile.builtinCurve))),
                             QVariant(profile.builtinCurve));
    connect(factoryRadio, &QRadioButton::toggled, profileList, &QComboBox::setEnabled);
    // Connected after the list is filled: adding the first item to an empty combo box moves its
    // index from -1 to 0, which would otherwise publish an edit during construction.
    connect(profileList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BevelEditorControl::factoryProfileChanged);

    customRadio = new QRadioButton(tr("Custom Profile"));
    canvas = new BevelCurveControl;
    canvas->SetCurve(&curve);
    connect(customRadio, &QRadioButton::toggled, canvas, &QWidget::setEnabled);
    connect(canvas, &BevelCurveControl::curveChanged, this, &BevelEditorControl::curveChanged);

    auto* interior = new QLabel(tr("<-- Interior"));
    interior->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* exterior = new QLabel(tr("Exterior -->"));
    exterior->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    sharpCorner = new QCheckBox(tr("Sharp Corner"));
    // Listens to clicked, which setChecked does not emit, so UpdateStates can set the box without
    // writing a corner and publishing it.
    connect(sharpCorner, &QCheckBox::clicked, this, &BevelEditorControl::sharpCornerCheckboxClicked);
    deleteButton = new QPushButton(tr("Delete"));
    connect(deleteButton, &QPushButton::clicked, this, &BevelEditorControl::deleteControlPointButtonClicked);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(factoryRadio);
    QHBoxLayout* row = IndentedRow();
    row->addWidget(profileList);
    column->addLayout(row);
    column->addWidget(customRadio);
    row = IndentedRow();
    row->addWidget(canvas);
    column->addLayout(row);
    row = IndentedRow();
    row->addWidget(interior);
    row->addWidget(exterior);
    column->addLayout(row);
    row = IndentedRow();
    row->addWidget(sharpCorner);
    row->addWidget(deleteButton);
    column->addLayout(row);

    typeGroup = new QButtonGroup(this);
    typeGroup->setExclusive(true);
    typeGroup->addButton(factoryRadio, CurveTypeBuiltin);
    typeGroup->addButton(customRadio, CurveTypeCustom);
    // A click signal as well, so checking a radio button in SetValueWithKey does not publish. The
    // button ids are the curve types themselves.
    connect(typeGroup, &QButtonGroup::idClicked, this, &BevelEditorControl::curveTypeChanged);

    // Set by hand because toggled fires on a change only: customRadio starts unchecked, so
    // unchecking it below would leave the canvas enabled.
    canvas->setEnabled(false);
    sharpCorner->setEnabled(false);
    deleteButton->setEnabled(false);
    customRadio->setChecked(false);
    profileList->setEnabled(true);
    factoryRadio->setChecked(true);
}

BevelEditorControl::~BevelEditorControl() = default;

QVector<int> BevelEditorControl::ParameterKeys() const
{
    return QVector<int>{key};
}

QString BevelEditorControl::ValueText() const
{
    BevelProfile profile;
    curve.ToProfile(profile);
    return profile.ToString();
}

void BevelEditorControl::Publish()
{
    emit ValueChanged(key, QVariant(ValueText()));
    emit AddUndoStep();
}

void BevelEditorControl::UpdateStates()
{
    const BevelCurveControl::Point selected = canvas->SelectedPoint();
    const bool exists = selected != curve.End();
    if (curve.curveType != CurveTypeCustom) {
        sharpCorner->setEnabled(false);
        sharpCorner->setChecked(exists && selected->second.sharp);
        deleteButton->setEnabled(false);
    } else if (!exists) {
        sharpCorner->setEnabled(false);
        sharpCorner->setChecked(false);
        deleteButton->setEnabled(false);
    } else {
        sharpCorner->setEnabled(true);
        sharpCorner->setChecked(selected->second.sharp);
        // The points at x 0 and 1 are the ends of the curve and cannot be deleted: a selection at
        // 0.5 enables the button, one at 1.0 disables it.
        deleteButton->setEnabled(selected->first > 0.0f && selected->first < 1.0f);
    }
}

void BevelEditorControl::factoryProfileChanged(int index)
{
    curve.builtinCurve = profileList->itemData(index, Qt::UserRole).toInt();
    Publish();
}

void BevelEditorControl::curveTypeChanged(int id)
{
    curve.curveType = id;
    UpdateStates();
    Publish();
}

void BevelEditorControl::sharpCornerCheckboxClicked(bool on)
{
    const BevelCurveControl::Point selected = canvas->SelectedPoint();
    if (selected != curve.End()) {
        selected->second.sharp = on;
        // The flag is written straight into the point, past the curve's own methods, so the fit
        // has to be marked out of date here.
        curve.fitValid = false;
    }
    canvas->update();
    Publish();
}

void BevelEditorControl::deleteControlPointButtonClicked()
{
    const BevelCurveControl::Point selected = canvas->SelectedPoint();
    if (selected == curve.End() || !(selected->first > 0.0f && selected->first < 1.0f))
        return;
    // Taken before the erase, since the selected position names no point afterwards. Forget
    // likewise has to clear the canvas's kept positions while the point still exists.
    const BevelCurveControl::Point previous = curve.PointBefore(selected);
    canvas->Forget(selected);
    curve.ErasePoint(selected);
    canvas->SetSelectedPoint(previous);
    // The check box and Delete follow the new selection at once.
    UpdateStates();
    canvas->update();
    Publish();
}

void BevelEditorControl::curveChanged()
{
    UpdateStates();
    canvas->update();
    Publish();
}

void BevelEditorControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key || canvas->CurrentDragMode() != BevelCurveControl::Idle)
        return;
    const auto xOf = [this](BevelCurveControl::Point point) {
        return point == curve.End() ? std::optional<float>() : std::optional<float>(point->first);
    };
    // SetProfile replaces the points, so positions are carried over by x: a selection at 0.5 is
    // remembered as 0.5 and looked up again with FindPointNear afterwards. The empty optional
    // keeps "no point" apart from a point at x 0.
    const std::optional<float> draggedX = xOf(canvas->DraggedPoint());
    const std::optional<float> selectedX = xOf(canvas->SelectedPoint());
    const std::optional<float> beforeX = xOf(canvas->PointBeforeDragged());

    BevelProfile profile;
    profile.FromString(val.toString());
    canvas->ForgetAll();
    curve.SetProfile(profile);

    // Only the custom type evaluates the points; any other type renders a
    // built-in profile and is shown as one.
    if (curve.curveType == CurveTypeCustom)
        customRadio->setChecked(true);
    else
        factoryRadio->setChecked(true);
    {
        // Silent, as every control shows pushed values: a changed profile
        // must not come back as an edit (and an undo step).
        SignalBlockScope block(profileList);
        // A number without an item gives -1 and leaves the list's choice as it was, while the
        // curve keeps the number.
        const int index = profileList->findData(QVariant(curve.builtinCurve), Qt::UserRole);
        if (index >= 0)
            profileList->setCurrentIndex(index);
    }
    const auto find = [this](std::optional<float> x) { return x ? curve.FindPointNear(*x) : curve.End(); };
    canvas->SetDraggedPoint(find(draggedX));
    canvas->SetSelectedPoint(find(selectedX));
    canvas->SetPointBefore(find(beforeX));
    UpdateStates();
    canvas->update();
}

} // namespace didora
