#pragma once
// A number edited with a label, a slider and an edit box on one row, built
// from a SliderDescription. Integer controls (IntSliderControl) move the
// slider over the integer range itself; real ones (DoubleSliderControl) over
// 1000 steps. A curve puts the default value at a chosen fraction of the
// slider's travel (see PositionOf and ValueAt).
//
// User edits: a slider move emits ValueChanged for every new position and
// moves the keyboard focus to the edit box; releasing the slider records one
// undo step when the handle moved by more than 1/50 of the slider's range
// since the last recorded step or the last value pushed in; a committed or stepped edit-box value emits
// ValueChanged and then AddUndoStep; a double click on the slider or the
// control restores the default (the registry's default for the key, else
// SetDefaultValue's) and emits it as a slider move. The wheel is left to the
// surrounding page.
//
// Values pushed in (SetValueWithKey, SetValue) move the slider to the
// value's position (clamped to the range; NaN counts as 0) and show the value
// itself in the edit box, unclamped, without emitting anything. A value that
// is not finite or lies beyond the 32-bit integer range is shown at the
// nearest end of the range instead.
//
// On a page of controls (a TabWidget) the slider controls line up the right
// ends of their tracks: each edit box is as wide as the widest box among the
// page's shown slider controls needs (AlignTrackEnds), checked again whenever
// one of them is shown, hidden or given a new range.
//
// UI thread only.

#include "ui/controls/ParameterControl.h"
#include "ui/controls/SliderDescription.h"

class QLabel;
class QVBoxLayout;

namespace didora {

class CustomSlider;
class SliderEditBox;

class SliderControl : public ParameterControl {
    Q_OBJECT
public:
    /// undoReference's value while no position has been recorded.
    static constexpr int kUndoReferenceUnset = 65535;

    SliderControl(int key, const SliderDescription& description);
    ~SliderControl() override;

    QVector<int> ParameterKeys() const override;

    /// Takes the range, curve, default, step, texts and integer flag of a
    /// description (the label's place stays as the constructor made it).
    void ApplyDescription(const SliderDescription& description);
    /// SetValueWithKey's display for any caller: no key test, and the undo
    /// reference stays.
    void SetValue(double v);
    /// What setToDefault restores when the registry does not know the key;
    /// the description's default until set.
    void SetDefaultValue(double v);
    /// ValueChanged(key, v) as an int rounded half up (integer mode) or a double.
    virtual void EmitValueChanged(double value);

    /// The slider position of a value (NaN counts as 0; clamped to the range).
    int PositionOf(double v) const;
    /// The value of a slider position, clamped to the range.
    double ValueAt(int position) const;

    int Key() const { return key; }
    bool IsInteger() const { return isInteger; }
    double Minimum() const { return minimum; }
    double Maximum() const { return maximum; }
    double Curve() const { return curve; }
    double DefaultValue() const { return defaultValue; }
    int UndoReference() const { return undoReference; }
    CustomSlider* Slider() const { return slider; }
    SliderEditBox* EditBox() const { return editBox; }
    QLabel* Label() const { return label; }

    /// Makes the edit boxes of the slider controls inside `area` that are
    /// shown within it equally wide (the widest RangeWidth among them), so
    /// that their tracks end at one line.
    static void AlignTrackEnds(QWidget* area);

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    /// Every text change of the edit box: the slider follows the typing.
    virtual void partialChange(const QString& val);
    /// A slider move by the user.
    virtual void OnSliderValueChanged(int val);
    virtual void EmitUndoStep();
    virtual void setToDefault();
    /// The slider was released: records an undo step for a move large enough.
    void SliderMouseUp();
    void onSpinBoxChanged(int val);
    void onSpinBoxChanged(double val);

signals:
    void AddUndoStep();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    /// Shows a pushed value in the edit box (see the class comment).
    void ShowValue(double v);
    /// AlignTrackEnds over the page the control stands on, if any.
    void AlignOnPage();

    int key;
    CustomSlider* slider = nullptr;
    QVBoxLayout* column = nullptr; ///< the control's layout: label (or spacing), then the row
    QLabel* label = nullptr;
    SliderEditBox* editBox = nullptr;
    double curve = 0.0;
    double defaultValue = 0.0;
    double travelStart = 0.0;
    double travelEnd = 100.0;
    double minimum = 0.0;
    double maximum = 100.0;
    bool isInteger = true;
    double fallbackDefault = 0.0;
    int undoReference = kUndoReferenceUnset;
};

} // namespace didora
