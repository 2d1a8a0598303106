#pragma once
// The base of every widget that edits effect parameters.
//
// The window drives all of them through one contract: it asks a control which
// parameter codes it edits (ParameterKeys), pushes values into it without
// hearing them back (SetValueWithKey), and hears from the control when the
// user changed a value (ValueChanged, also many times during one drag) and
// when a change is complete enough to become one undo step. The undo signal
// is not declared here: every concrete control declares its own signal
// `AddUndoStep()` (no arguments), which the window connects by that exact
// signature (see WindowServices::RegisterParameterControl).
//
// SetValueWithKey ignores codes the control does not edit; for its own code
// it converts the value with QVariant's conversions (an unusable value gives
// 0, false or an empty text), shows it and emits neither ValueChanged nor
// AddUndoStep. The check box control is the one exception: it reports a
// changed state as a user change would.
//
// Controls are made without a parent and handed to a panel, which puts them
// into a tab page or a section; the Qt parent then owns them. UI thread only.

#include <QVariant>
#include <QVector>
#include <QWidget>

namespace didora {

class ParameterControl : public QWidget {
    Q_OBJECT
public:
    explicit ParameterControl(QWidget* parent = nullptr);
    ~ParameterControl() override;

    /// The parameter codes the control edits.
    virtual QVector<int> ParameterKeys() const = 0;

public slots:
    /// Shows `val` when `in_key` is one of the control's codes; emits nothing.
    virtual void SetValueWithKey(int in_key, QVariant val) = 0;

signals:
    /// The user changed the value of `key`.
    void ValueChanged(int key, QVariant val);
};

} // namespace didora
