#pragma once
// A labelled drop-down list of enumerated values (four-character codes
// carried as int item data). A choice in the list emits ValueChanged when the
// current item changed and then AddUndoStep, also when the user picks the
// item that was already current.
//
// A pushed value selects the item whose data equals it; failing that, a
// value v less than the number of items selects item v - 1 (so 0 leaves no
// item current), anything else the first item. UI thread only.

#include "ui/controls/ParameterControl.h"

class QComboBox;
class QLabel;

namespace didora {

class ListBoxControl : public ParameterControl {
    Q_OBJECT
public:
    ListBoxControl(int key, const QString& label, const QString& tooltip);
    ~ListBoxControl() override;

    QVector<int> ParameterKeys() const override;
    /// Appends an item with that text and `value` as its data.
    void AddItem(int value, const QString& text);

    QComboBox* ComboBox() const { return comboBox; }
    QLabel* Label() const { return label; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnSelectionChanged(int newIndex);
    virtual void OnActivated(int newIndex);

signals:
    void AddUndoStep();

private:
    int key;
    QComboBox* comboBox = nullptr;
    QLabel* label = nullptr;
};

} // namespace didora
