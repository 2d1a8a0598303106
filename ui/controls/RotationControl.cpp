/*
 * Keeps a dial and a number box showing the same angle and reports the user's changes under one
 * parameter key. A turn of the dial goes through updateSpinBox to the box, a number from the box
 * goes through onSpinBoxChanged to the dial, and a value from outside reaches both through
 * SetValueWithKey. Each of these paths normalises the angle first. The box is written with its
 * signals blocked, so one user action does not return as a second edit.
 */
#include "ui/controls/RotationControl.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/RotationCanvas.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/SliderEditBox.h"

#include <QGridLayout>
#include <QLabel>

namespace didora {

RotationControl::RotationControl(int key_, const QString& label, const QString& tooltip, bool inclination)
    : key(key_), range(inclination ? 90 : 360)
{
    setToolTip(tooltip);
    setMinimumSize(100, 60);

    editBox = new SliderEditBox(this);
    editBox->SetIntRange(0, range);
    editBox->SetIntValue(0);
    editBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Under the caption, the number starts where the caption does.
    editBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    caption = new QLabel(label);

    canvas = inclination ? new InclinationCanvas(this) : new RotationCanvas(this);
    canvas->setContentsMargins(0, 0, 0, 0);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(canvas, 0, 0, 2, 1);
    grid->addWidget(caption, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(editBox, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    // Connected only after the box has its range and first value, so that building the control
    // reports no edit.
    connect(editBox, &QLineEdit::editingFinished, this, &RotationControl::EmitUndoStep);
    connect(canvas, &RotationCanvas::sendUndoStep, this, &RotationControl::EmitUndoStep);
    connect(editBox, qOverload<int>(&SliderEditBox::valueChanged), this, &RotationControl::onSpinBoxChanged);
    connect(canvas, &RotationCanvas::newRotation, this, &RotationControl::updateSpinBox);
}

RotationControl::~RotationControl() = default;

QVector<int> RotationControl::ParameterKeys() const
{
    return QVector<int>{key};
}

int RotationControl::NormalizeAngle(int angle, int range)
{
    // For an inclination 300 becomes 0 and 120 becomes 90; whatever is not above 90, negative
    // angles included, passes unchanged.
    if (range == 90) {
        if (angle <= 90)
            return angle;
        // Half of 90 + 360: a point below the page's line comes back as 0.
        return angle > 225 ? 0 : 90;
    }
    // A full turn comes back as 0, so 360 typed in the box is reported as 0.
    return angle % 360;
}

void RotationControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    value = NormalizeAngle(VariantToInt(val), range);
    canvas->SetAngle(value);
    canvas->update();
    SignalBlockScope block(editBox);
    editBox->SetIntValue(value);
}

void RotationControl::onSpinBoxChanged(int val)
{
    const int v = NormalizeAngle(val, range);
    emit ValueChanged(key, QVariant(v));
    // Stored after the emission, so the box's number stands whatever a receiver set through
    // SetValueWithKey meanwhile.
    value = v;
    canvas->SetAngle(v);
    canvas->update();
}

void RotationControl::updateSpinBox(int val)
{
    const int v = NormalizeAngle(val, range);
    {
        SignalBlockScope block(editBox);
        editBox->SetIntValue(v);
    }
    // Neither `value` nor the dial's angle is set here; SetValueWithKey brings both in line when
    // the new value is echoed.
    emit ValueChanged(key, QVariant(v));
}

void RotationControl::EmitUndoStep()
{
    emit AddUndoStep();
}

} // namespace didora
