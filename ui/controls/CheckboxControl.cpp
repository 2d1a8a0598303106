/*
 * Ties one check box to a parameter key in both directions: SetValueWithKey sets the box, and the
 * box's own signals report back. Qt emits the state change before the click, so a user's new value
 * goes out ahead of its undo step.
 */
#include "ui/controls/CheckboxControl.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace didora {

CheckboxControl::CheckboxControl(int key_, const QString& label, const QString& tooltip) : key(key_)
{
    setToolTip(tooltip);
    checkBox = new QCheckBox(label);
    connect(checkBox, &QCheckBox::stateChanged, this, &CheckboxControl::OnCheckboxStateChanged);
    connect(checkBox, &QCheckBox::clicked, this, &CheckboxControl::OnClicked);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(checkBox);
}

CheckboxControl::~CheckboxControl() = default;

QVector<int> CheckboxControl::ParameterKeys() const
{
    return QVector<int>{key};
}

void CheckboxControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    // Not blocked: a changed state is reported as the user's would be.
    checkBox->setChecked(val.toBool());
}

void CheckboxControl::OnCheckboxStateChanged(int state)
{
    // Qt::Unchecked is 0, so a partly checked box (1) would count as true like a checked one (2).
    emit ValueChanged(key, QVariant(state != 0));
}

void CheckboxControl::OnClicked(bool val)
{
    Q_UNUSED(val);
    emit AddUndoStep();
}

} // namespace didora
