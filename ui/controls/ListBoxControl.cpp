/*
 * Maps between a parameter's int value and the row of a combo box. Changing the current row sends
 * the value and the user's pick sends the undo step, through two separate slots, because the combo
 * box reports a repeated pick only as activated.
 */
#include "ui/controls/ListBoxControl.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "tools/icons/IconResources.h"
#include "ui/controls/SignalBlockScope.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace didora {

ListBoxControl::ListBoxControl(int key_, const QString& labelText, const QString& tooltip) : key(key_)
{
    // The style sheet draws the list's drop-down handle from the icons.
    InitIconResources();
    comboBox = new QComboBox;
    comboBox->setToolTip(tooltip);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ListBoxControl::OnSelectionChanged);
    connect(comboBox, qOverload<int>(&QComboBox::activated), this, &ListBoxControl::OnActivated);
    label = new QLabel(labelText);
    label->setToolTip(tooltip);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 1);
    row->addWidget(comboBox, 3);
}

ListBoxControl::~ListBoxControl() = default;

QVector<int> ListBoxControl::ParameterKeys() const
{
    return QVector<int>{key};
}

// The first item added to an empty box becomes current, which already emits ValueChanged.
void ListBoxControl::AddItem(int value, const QString& text)
{
    comboBox->addItem(text, QVariant(value));
}

void ListBoxControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    SignalBlockScope block(comboBox);
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemData(i) == val) {
            comboBox->setCurrentIndex(i);
            return;
        }
    }
    // No item carries the value, so it is read as a position counted from 1. With three items, 2
    // selects index 1, 0 selects none, and 3 or more selects index 0.
    const int v = VariantToInt(val);
    if (v < comboBox->count())
        comboBox->setCurrentIndex(v >= 1 ? v - 1 : -1); // no item for 0 and below
    else if (comboBox->count() > 0)
        comboBox->setCurrentIndex(0);
}

void ListBoxControl::OnSelectionChanged(int newIndex)
{
    if (newIndex == -1) {
        // Blocked so that choosing the first item does not enter this slot again; the value is
        // emitted once, below. An empty list yields no data and reports 0.
        SignalBlockScope block(comboBox);
        comboBox->setCurrentIndex(0);
        newIndex = 0;
    }
    const QVariant data = newIndex < comboBox->count() ? comboBox->itemData(newIndex) : QVariant();
    emit ValueChanged(key, QVariant(data.toInt()));
}

void ListBoxControl::OnActivated(int newIndex)
{
    Q_UNUSED(newIndex);
    emit AddUndoStep();
}

} // namespace didora
