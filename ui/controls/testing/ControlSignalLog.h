#pragma once
// Records what a parameter control emits, in order, as short texts that
// tables of expected results can list: each ValueChanged as its value's type
// and text ("int 12", "double 0.798", "QString 50 1179869540", "bool true")
// and each AddUndoStep() as "undo". Values of other keys than the control's
// first are prefixed with the key ("1145128260: int 3").

#include "ui/controls/ParameterControl.h"
#include "ui/controls/testing/QtPrinters.h"

#include <QStringList>

namespace didora {

class ControlSignalLog : public QObject {
    Q_OBJECT
public:
    explicit ControlSignalLog(ParameterControl* control);
    ~ControlSignalLog() override;

    const QStringList& Entries() const { return entries; }
    /// The entries so far, and empties the log.
    QStringList Take();

    /// "int 12" and so on: a variant as the log writes it.
    static QString Describe(const QVariant& value);

private slots:
    void OnUndo();

private:
    int firstKey = 0;
    QStringList entries;
};

} // namespace didora
