#pragma once
// A boolean parameter edited with a check box. A click emits ValueChanged
// (from the state change) and then AddUndoStep. The one control whose pushed
// values echo: SetValueWithKey checks or unchecks the box without blocking
// its signals, so a changed state is reported as ValueChanged (never with
// AddUndoStep, which only a click gives); an unchanged one reports nothing.
// UI thread only.

#include "ui/controls/ParameterControl.h"

class QCheckBox;

namespace didora {

class CheckboxControl : public ParameterControl {
    Q_OBJECT
public:
    CheckboxControl(int key, const QString& label, const QString& tooltip);
    ~CheckboxControl() override;

    QVector<int> ParameterKeys() const override;
    QCheckBox* CheckBox() const { return checkBox; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnCheckboxStateChanged(int state);
    virtual void OnClicked(bool val);

signals:
    void AddUndoStep();

private:
    int key;
    QCheckBox* checkBox = nullptr;
};

} // namespace didora
