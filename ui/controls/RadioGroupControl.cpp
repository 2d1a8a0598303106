/*
 * Ties each radio button to an int value through a map and lays the buttons out in a fixed grid. A
 * click is turned back into its value by searching the map for the checked button, and a pushed
 * value looks its button up directly.
 */
#include "ui/controls/RadioGroupControl.h"

#include "effects/framework/parameters/ParameterMap.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/SignalBlockScope.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace didora {

RadioGroupControl::RadioGroupControl(int key_, const QString& title, const QString& tooltip, int columns_, int rows_)
    : key(key_), columns(columns_), rows(rows_)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The section's title stands in the grid's top margin, which grows with
    // the font.
    const int fontHeight = QFontMetrics(font()).height();
    grid = new QGridLayout;
    // A font 20 high gives a top margin of 12 + 3 = 15; at 12 or less it stays 3.
    grid->setContentsMargins(8, std::max(0, static_cast<int>((fontHeight - 12) * 1.5)) + 3, 8, 8);

    section = new KWRollUpControl(title, 14, false);
    section->AddLayout(grid);
    section->setToolTip(tooltip);
    outer->addWidget(section);
}

RadioGroupControl::~RadioGroupControl() = default;

QVector<int> RadioGroupControl::ParameterKeys() const
{
    return QVector<int>{key};
}

void RadioGroupControl::AddButton(int value, const QString& text, const QString& tooltip)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (grid->itemAtPosition(row, column))
                continue;
            auto* button = new QRadioButton(text);
            button->setMinimumHeight(15);
            if (!tooltip.isEmpty())
                button->setToolTip(tooltip);
            // Values must be distinct: a repeated one takes over the map entry while the earlier
            // button stays in the grid.
            buttons[value] = button;
            grid->addWidget(button, row, column, Qt::AlignLeft | Qt::AlignVCenter);
            connect(button, &QRadioButton::toggled, this, &RadioGroupControl::selectionChanged);
            return;
        }
    }
}

void RadioGroupControl::AddWidgetBelow(QWidget* w)
{
    // The row after the last button row, which AddButton never searches.
    grid->addWidget(w, rows, 0, 1, columns);
}

void RadioGroupControl::SetValue(int key_, QVariant val)
{
    SetValueWithKey(key_, val);
}

void RadioGroupControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    QRadioButton* button = buttons.value(VariantToInt(val));
    if (!button)
        return;
    // Blocking this button is enough: the one that loses its check sends toggled(false), which
    // selectionChanged ignores.
    SignalBlockScope block(button);
    button->setChecked(true);
}

void RadioGroupControl::selectionChanged(bool checked)
{
    // One click toggles two buttons, off and on; only the second is reported.
    if (!checked)
        return;
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        if (it.value()->isChecked()) {
            emit ValueChanged(key, QVariant(it.key()));
            emit AddUndoStep();
            return;
        }
    }
}

} // namespace didora
