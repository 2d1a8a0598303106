#pragma once
// An angle parameter in whole degrees: a dial the user drags, a caption and
// an integer edit box. A direction control (0 to 360, a full circle) or an
// inclination control (0 to 90, a quarter circle) by the constructor's flag.
// Angles are degrees counterclockwise from the direction pointing right on
// the screen (90 points up); an inclination is degrees above the page.
//
// Values are normalised (NormalizeAngle) wherever they enter: a direction is
// taken modulo 360 keeping its sign (370 shows 10, -30 stays -30); an
// inclination above 90 folds to 0 beyond 225 and to 90 otherwise, so a dial
// dragged below the page snaps to 0 and past the vertical to 90.
//
// User edits: every turn of a drag emits ValueChanged (an int) and the drag's
// end one AddUndoStep; an edit-box value emits ValueChanged, and the box's
// editingFinished AddUndoStep. The dial keeps the angle it computed during a
// drag; the window's echo through SetValueWithKey brings it in line.
// SetValueWithKey shows a value on dial and box and emits nothing.
//
// The per-effect panels build it for their direction parameters; the
// in-preview controls put one beside their handles. UI thread only.

#include "ui/controls/ParameterControl.h"

class QLabel;

namespace didora {

class RotationCanvas;
class SliderEditBox;

class RotationControl : public ParameterControl {
    Q_OBJECT
public:
    RotationControl(int key, const QString& label, const QString& tooltip, bool inclination);
    ~RotationControl() override;

    QVector<int> ParameterKeys() const override;

    /// `angle` folded into the range (360: remainder with the sign of the
    /// angle; 90: see the class comment).
    static int NormalizeAngle(int angle, int range);

    int Value() const { return value; }
    RotationCanvas* Canvas() const { return canvas; }
    SliderEditBox* EditBox() const { return editBox; }
    QLabel* Caption() const { return caption; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    /// A value committed or stepped in the edit box.
    void onSpinBoxChanged(int val);
    /// A turn of the dial.
    void updateSpinBox(int val);
    virtual void EmitUndoStep();

signals:
    void AddUndoStep();

private:
    int key;
    SliderEditBox* editBox = nullptr;
    int value = 0;
    int range = 360;
    RotationCanvas* canvas = nullptr;
    QLabel* caption = nullptr;
};

} // namespace didora
