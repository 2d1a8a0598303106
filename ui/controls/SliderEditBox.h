#pragma once
// The numeric field of the slider controls (also used on its own by the
// preferences dialog and the rotation and lighting controls).
//
// It holds a committed value (intValue in integer mode, doubleValue in real
// mode) next to its text. Typing changes only the text; the value is
// committed when the box loses focus (CommitText): bad text (empty, no
// number, refused by the validator) brings the committed value back and
// reports it once more; good text is clamped to the validator's range and
// reported when it differs from the committed value (in real mode by at least
// 0.01). Both modes let a number beyond either end of the range be typed, and
// show that end when it is committed (TypedNumberRule.h). Return and Enter
// commit as well (the box keeps the focus; the dialog's OK does not fire).
// Up and Down step by the step (ten
// steps with Shift), Page Up and Page Down by ten steps; every step is
// reported, also at the ends of the range. Ctrl+Z, Ctrl+Y and Space (first
// press, not auto-repeats) go to the widget above the control, so that the
// dialog's undo, redo and preview keys work while the box has focus; while
// any box exists, shortcuts win over the focused widget's own use of a key
// (Return and Enter aside).
// Typing not yet committed is committed before the undo or redo key acts, so
// that an undo takes the typed value back.
//
// The box is borderless and transparent unless it has focus or the mouse is
// over it, and selects its whole text when it receives focus. A range must be
// set before the box is shown (before that it has no validator). None of the
// setters emits valueChanged. UI thread only.

#include <QLineEdit>

class QValidator;

namespace didora {

class SliderEditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SliderEditBox(QWidget* parent = nullptr);
    ~SliderEditBox() override;

    /// Integer mode with an IntRangeValidator(minimum, maximum); the box is
    /// at least as wide as the text of maximum x 10.
    void SetIntRange(int minimum, int maximum);
    /// Real mode with a DoubleMaxValidator(minimum, maximum, 2 decimals); the
    /// box is at least as wide as maximum x 10 written with 3 decimals.
    void SetDoubleRange(double minimum, double maximum);
    /// Stores and shows an integer ("%1").
    void SetIntValue(int v);
    /// Stores and shows a real number with 2 decimals.
    void SetDoubleValue(double v);
    /// The width the box takes beside a slider: that of the text of its
    /// range's widest value (see the range setters), at least that of " 999.99".
    int RangeWidth() const;
    /// Fixes the box at `width`, or at RangeWidth() where that is wider, also
    /// through later range changes, so that boxes of other ranges line up with
    /// it; 0 gives the box back its own range's width.
    void SetColumnWidth(int width);
    /// Real mode with the given arrow-key step.
    void SetStep(double step);
    /// The arrow-key step of integer mode.
    void SetIntStep(int step);

    bool IsInteger() const { return isInteger; }
    /// intValue in integer mode, else doubleValue truncated toward zero.
    int IntValue() const;
    double DoubleValue() const { return doubleValue; }
    /// The validator's range (integer mode: its integer bounds).
    double Bottom() const;
    double Top() const;

    /// Commits the text (see the class comment); also run on focus loss.
    void CommitText();
    /// Commits the text when the user typed something other than the
    /// committed value (run before the undo and redo keys act).
    void CommitTyping();
    /// One arrow-key step of `delta` from the number in the text.
    void StepInt(int delta);
    void StepDouble(double delta);

signals:
    /// A value committed or stepped by the user.
    void valueChanged(int value);
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void MinimumWidthFor(const QString& widestText);
    void ApplyWidth();
    void ReplaceValidator(QValidator* validator);

    bool isInteger = true;
    int intValue = 0;
    double doubleValue = 0.0;
    double doubleStep = 0.1;
    int intStep = 1;
    QValidator* ownValidator = nullptr; ///< the range's validator, owned
    QString widestText;                 ///< the text the range needs room for
    int columnWidth = 0;                ///< SetColumnWidth's width, 0 for none
};

} // namespace didora
