#pragma once
// The effect switch: the button at the top of the effect dialog that shows
// the selected effect (icon and name) and, pressed with any mouse button,
// opens the effect chooser (FilterSwitchPopup) below it. The window builds it
// for 'FiMO' and binds it like every parameter control.
//
// A fresh switch shows Brick Wall until the window pushes the current
// effect. SetValueWithKey shows any effect code, also one the chooser does
// not offer (Squint), and "Unknown" without a picture for a code outside the
// effect set; it emits nothing. Choosing a different effect in the chooser
// emits ValueChanged(key, code) and AddUndoStep(); choosing the shown one,
// or closing the chooser without a choice, only repaints. A press within
// 300 ms of the chooser hiding (or of the switch being made) does not open
// it, so the press that closes the chooser over the button does not reopen it.
//
// The style sheet styles the children by name: "filterSwitchButton",
// "filterSwitchIcon", "filterSwitchName", "filterSwitchHandle". UI thread only.

#include "ui/controls/ParameterControl.h"

class QLabel;

namespace didora {

class FilterSwitchPopup;

class FilterSwitchControl : public ParameterControl {
    Q_OBJECT
    Q_PROPERTY(int alpha READ Alpha WRITE SetAlpha)
public:
    /// The title is not shown; the tooltip goes on the button.
    FilterSwitchControl(int key, const QString& title, const QString& tooltip);
    ~FilterSwitchControl() override;

    QVector<int> ParameterKeys() const override;

    /// The button's background gradient at this opacity (0 to 255).
    void SetAlpha(int value);
    int Alpha() const { return alpha; }

    int CurrentCode() const { return currentCode; }
    QWidget* Button() const { return button; }
    QLabel* IconLabel() const { return iconLabel; }
    QLabel* NameLabel() const { return nameLabel; }
    FilterSwitchPopup* Popup() const { return popup; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    /// Opens the chooser below the button, unless it is shown or hid 300 ms
    /// ago or less.
    void OnChangeFilterModeClicked();
    /// The chooser's choice; -1 (it hid) stands for the effect shown.
    void OnFilterModeChanged(int p_NewFilterMode);

signals:
    void AddUndoStep();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int key;
    QWidget* button = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* handleLabel = nullptr;
    int currentCode;
    FilterSwitchPopup* popup = nullptr;
    int alpha = 255;
};

} // namespace didora
