/*
 * Writes a control's two signals into one list of texts, so their order relative to each other is
 * kept. Logging starts with the constructor; what the control emitted earlier is not in the list.
 */
#include "ui/controls/testing/ControlSignalLog.h"

#include <stdexcept>

namespace didora {

ControlSignalLog::ControlSignalLog(ParameterControl* control)
{
    const QVector<int> keys = control->ParameterKeys();
    // A control without keys gets 0 here, so a value under another key is logged with its prefix.
    firstKey = keys.isEmpty() ? 0 : keys.first();
    connect(control, &ParameterControl::ValueChanged, this, [this](int key, const QVariant& value) {
        const QString text = Describe(value);
        entries << (key == firstKey ? text : QString::number(key) + QStringLiteral(": ") + text);
    });
    // Every control declares its own undo signal; the base has none.
    if (!connect(control, SIGNAL(AddUndoStep()), this, SLOT(OnUndo())))
        throw std::logic_error("the control declares no AddUndoStep() signal");
}

ControlSignalLog::~ControlSignalLog() = default;

void ControlSignalLog::OnUndo()
{
    entries << QStringLiteral("undo");
}

QStringList ControlSignalLog::Take()
{
    QStringList taken;
    taken.swap(entries);
    return taken;
}

QString ControlSignalLog::Describe(const QVariant& value)
{
    // Ten significant digits hide rounding noise: 0.1 + 0.2 is written as 0.3.
    QString text =
        value.userType() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 10) : value.toString();
    return QString::fromLatin1(value.typeName() ? value.typeName() : "invalid") + QLatin1Char(' ') + text;
}

} // namespace didora
