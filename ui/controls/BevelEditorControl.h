#pragma once
// The editor of a bevel profile parameter ('BEpr' of Bevel, Chrome and
// Glass): either one of the eleven built-in profiles, chosen in a list that
// shows a picture of each, or a custom curve drawn on a canvas
// (BevelCurveControl) through at most 25 control points, any of which can be
// marked as a sharp corner.
//
// The value is the profile text (BevelProfile::ToString of the editor's
// curve): it always lists the control points, also while a built-in profile
// is chosen. Every user edit (a profile chosen, the type switched, a corner
// marked, a point deleted, any release on the canvas) publishes it once:
// ValueChanged(key, text), then AddUndoStep().
//
// SetValueWithKey reads a text with BevelProfile::FromString (a text of
// another form gives no points, the factory type and the first profile),
// shows it and emits nothing; while a point is being dragged it is ignored.
// UI thread only.

#include "surfaces/BevelProfileCurve.h"
#include "ui/controls/ParameterControl.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace didora {

class BevelCurveControl;

class BevelEditorControl : public ParameterControl {
    Q_OBJECT
public:
    explicit BevelEditorControl(int key);
    ~BevelEditorControl() override;

    QVector<int> ParameterKeys() const override;

    /// The value text of the curve as it stands.
    QString ValueText() const;

    BevelProfileCurve& Curve() { return curve; }
    QRadioButton* CustomRadio() const { return customRadio; }
    QComboBox* ProfileList() const { return profileList; }
    BevelCurveControl* Canvas() const { return canvas; }
    QCheckBox* SharpCornerBox() const { return sharpCorner; }
    QPushButton* DeleteButton() const { return deleteButton; }

public slots:
    void SetValueWithKey(int key, QVariant val) override;
    virtual void factoryProfileChanged(int index);
    virtual void curveTypeChanged(int id);
    virtual void sharpCornerCheckboxClicked(bool on);
    virtual void deleteControlPointButtonClicked();
    virtual void curveChanged();

signals:
    void AddUndoStep();

private:
    /// The check box and Delete follow the curve type and the selected point.
    void UpdateStates();
    void Publish();

    int key;
    BevelProfileCurve curve;
    QRadioButton* factoryRadio = nullptr;
    QComboBox* profileList = nullptr;
    QRadioButton* customRadio = nullptr;
    BevelCurveControl* canvas = nullptr;
    QCheckBox* sharpCorner = nullptr;
    QPushButton* deleteButton = nullptr;
    QButtonGroup* typeGroup = nullptr;
};

} // namespace didora
