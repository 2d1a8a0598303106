#pragma once
// A titled section of radio buttons, one per enumerated value (a
// four-character code carried as int), laid out in a grid of a fixed number
// of columns and rows. A click on a button emits ValueChanged with its value
// and then AddUndoStep; a pushed value checks its button silently, and a
// value without a button changes nothing. Buttons beyond the grid's cells are
// not added. Every effect panel has the scaling-mode group ('FSmo', "Scaling
// Mode", 'FSad' "Adaptive" and 'FSfx' "Fixed" side by side). UI thread only.

#include "ui/controls/ParameterControl.h"

#include <QMap>

class QGridLayout;
class QRadioButton;

namespace didora {

class KWRollUpControl;

class RadioGroupControl : public ParameterControl {
    Q_OBJECT
public:
    RadioGroupControl(int key, const QString& title, const QString& tooltip, int columns, int rows);
    ~RadioGroupControl() override;

    QVector<int> ParameterKeys() const override;
    /// A button for `value` in the first free cell (row by row, left to
    /// right); nothing when every cell is taken.
    void AddButton(int value, const QString& text, const QString& tooltip);
    /// A widget under the buttons, across all columns.
    void AddWidgetBelow(QWidget* w);
    /// SetValueWithKey under another name.
    void SetValue(int key, QVariant val);

    QRadioButton* Button(int value) const { return buttons.value(value); }
    QGridLayout* Grid() const { return grid; }
    KWRollUpControl* Section() const { return section; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void selectionChanged(bool checked);

signals:
    void AddUndoStep();

private:
    int key;
    QMap<int, QRadioButton*> buttons;
    int columns;
    int rows;
    QGridLayout* grid = nullptr;
    KWRollUpControl* section = nullptr;
};

} // namespace didora
