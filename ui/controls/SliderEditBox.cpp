#include "ui/controls/SliderEditBox.h"

#include "ui/controls/DoubleMaxValidator.h"
#include "ui/controls/IntRangeValidator.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QIntValidator>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace didora {

namespace {

/// The box beside a slider is at least as wide as this text.
const QString kNarrowestText = QStringLiteral(" 999.99");

QString DoubleText(double v)
{
    return QString::number(v, 'f', 2);
}

int RoundHalfUp(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

/// A first press (not a repeat) of Ctrl+Z or Ctrl+Y: a held key's repeats
/// are the line edit's own.
bool IsUndoOrRedoKey(const QKeyEvent* event)
{
    return !event->isAutoRepeat() && (event->modifiers() & Qt::ControlModifier) &&
           (event->key() == Qt::Key_Z || event->key() == Qt::Key_Y);
}

/// A shortcut override seen by the application while an edit box exists:
/// ignored and reported handled, so that no widget claims the key and the
/// window's shortcut wins (Return and Enter excepted). Anything else passes. Typing not yet committed in
/// the box that has the focus is committed before an undo or redo key acts:
/// it becomes the step that the undo takes back. (The override is seen on
/// its way to the focus widget, first addressed to the top-level window.)
bool LeaveShortcutsToTheWindow(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    // Return and Enter are the focused field's when it takes typing (the
    // window decides, see FilterWindow): they pass on untouched.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    auto* box = qobject_cast<SliderEditBox*>(QApplication::focusWidget());
    if (box && IsUndoOrRedoKey(static_cast<QKeyEvent*>(event)))
        box->CommitTyping();
    event->ignore();
    return true;
}

/// The one application event filter that all edit boxes share: every event
/// of the program passes an application filter, so one filter costs the same
/// whatever the number of boxes. It lives while any box does.
class ShortcutOverrideFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched);
        return LeaveShortcutsToTheWindow(event);
    }
};

int liveBoxes = 0;
ShortcutOverrideFilter* sharedFilter = nullptr;

void AddBox()
{
    ++liveBoxes;
    if (!sharedFilter && qApp) {
        sharedFilter = new ShortcutOverrideFilter;
        qApp->installEventFilter(sharedFilter);
    }
}

void RemoveBox()
{
    if (--liveBoxes > 0 || !sharedFilter)
        return;
    // Deleting a filter also takes it off the application.
    delete sharedFilter;
    sharedFilter = nullptr;
}

} // namespace

SliderEditBox::SliderEditBox(QWidget* parent) : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("QLineEdit:!focus:!hover { border: none ; background-color: transparent; }"));
    setAlignment(Qt::AlignRight);
    setMaximumWidth(fontMetrics().horizontalAdvance(kNarrowestText));
    setFocusPolicy(Qt::StrongFocus);
    AddBox();
}

SliderEditBox::~SliderEditBox()
{
    RemoveBox();
}

void SliderEditBox::MinimumWidthFor(const QString& text)
{
    widestText = text;
    ApplyWidth();
}

int SliderEditBox::RangeWidth() const
{
    const QFontMetrics metrics = fontMetrics();
    return std::max(metrics.horizontalAdvance(widestText), metrics.horizontalAdvance(kNarrowestText));
}

void SliderEditBox::SetColumnWidth(int width)
{
    columnWidth = std::max(width, 0);
    if (columnWidth == 0)
        setMaximumWidth(fontMetrics().horizontalAdvance(kNarrowestText));
    ApplyWidth();
}

void SliderEditBox::ApplyWidth()
{
    if (columnWidth > 0)
        setFixedWidth(std::max(columnWidth, RangeWidth()));
    else
        setMinimumWidth(fontMetrics().horizontalAdvance(widestText));
}

void SliderEditBox::SetIntRange(int minimum, int maximum)
{
    isInteger = true;
    MinimumWidthFor(QString::number(static_cast<qlonglong>(maximum) * 10));
    ReplaceValidator(new IntRangeValidator(minimum, maximum, this));
}

void SliderEditBox::SetDoubleRange(double minimum, double maximum)
{
    isInteger = false;
    auto* validator = new DoubleMaxValidator(minimum, maximum, 2, this);
    validator->setNotation(QDoubleValidator::StandardNotation);
    ReplaceValidator(validator);
    MinimumWidthFor(QString::number(maximum * 10, 'f', 3));
}

void SliderEditBox::ReplaceValidator(QValidator* validator)
{
    // A size slider sets a range for every value the window shows: the
    // previous validator goes, rather than pile up as the box's child.
    setValidator(validator);
    delete ownValidator;
    ownValidator = validator;
}

void SliderEditBox::SetIntValue(int v)
{
    intValue = v;
    setText(QString::number(v));
}

void SliderEditBox::SetDoubleValue(double v)
{
    doubleValue = v;
    setText(DoubleText(v));
}

void SliderEditBox::SetStep(double step)
{
    isInteger = false;
    doubleStep = step;
}

void SliderEditBox::SetIntStep(int step)
{
    intStep = step;
}

int SliderEditBox::IntValue() const
{
    if (isInteger)
        return intValue;
    // Committed values lie within the validator's range, which the slider
    // controls keep inside 32 bits.
    return static_cast<int>(std::trunc(doubleValue));
}

double SliderEditBox::Bottom() const
{
    if (const auto* v = qobject_cast<const QIntValidator*>(validator()))
        return v->bottom();
    if (const auto* v = qobject_cast<const QDoubleValidator*>(validator()))
        return v->bottom();
    return 0.0;
}

double SliderEditBox::Top() const
{
    if (const auto* v = qobject_cast<const QIntValidator*>(validator()))
        return v->top();
    if (const auto* v = qobject_cast<const QDoubleValidator*>(validator()))
        return v->top();
    return 0.0;
}

void SliderEditBox::CommitText()
{
    QString input = text();
    int cursor = 0;
    const bool invalid = validator() && validator()->validate(input, cursor) == QValidator::Invalid;
    bool parsed = false;
    if (isInteger) {
        // Read in 64 bits: a number typed beyond the range may pass 32.
        const qlonglong number = text().toLongLong(&parsed, 10);
        if (text().isEmpty() || !parsed || invalid) {
            SetIntValue(intValue);
            emit valueChanged(intValue);
        } else {
            const qlonglong bottom = static_cast<qlonglong>(Bottom());
            const qlonglong top = static_cast<qlonglong>(Top());
            const int clamped = static_cast<int>(number < bottom ? bottom : std::min(top, number));
            if (clamped != intValue)
                emit valueChanged(clamped);
            SetIntValue(clamped);
        }
    } else {
        const double number = text().toDouble(&parsed);
        if (text().isEmpty() || !parsed || invalid || !std::isfinite(number)) {
            SetDoubleValue(doubleValue);
            emit valueChanged(doubleValue);
        } else {
            const double clamped = number < Bottom() ? Bottom() : std::min(Top(), number);
            if (std::abs(doubleValue - clamped) >= 0.01)
                emit valueChanged(clamped);
            SetDoubleValue(clamped);
        }
    }
    deselect();
}

void SliderEditBox::CommitTyping()
{
    const QString committed = isInteger ? QString::number(intValue) : DoubleText(doubleValue);
    if (isModified() && text() != committed)
        CommitText();
}

void SliderEditBox::StepInt(int delta)
{
    const int bottom = RoundHalfUp(Bottom());
    const int top = RoundHalfUp(Top());
    // Summed in 64 bits: the text may hold a number beyond 32 bits.
    const qlonglong sum = text().toLongLong() + delta;
    const int v = static_cast<int>(sum < bottom ? bottom : std::min<qlonglong>(top, sum));
    QString stepped = QString::number(v);
    int cursor = 0;
    if (validator() && validator()->validate(stepped, cursor) != QValidator::Acceptable)
        return;
    SetIntValue(v);
    emit valueChanged(v);
}

void SliderEditBox::StepDouble(double delta)
{
    double number = text().toDouble();
    if (!std::isfinite(number))
        number = 0.0;
    const double sum = number + delta;
    const double v = sum < Bottom() ? Bottom() : std::min(Top(), sum);
    QString stepped = DoubleText(v);
    int cursor = 0;
    if (validator() && validator()->validate(stepped, cursor) != QValidator::Acceptable)
        return;
    SetDoubleValue(v);
    emit valueChanged(v);
}

bool SliderEditBox::eventFilter(QObject* watched, QEvent* event)
{
    // What the application's shared filter does while this box exists.
    Q_UNUSED(watched);
    return LeaveShortcutsToTheWindow(event);
}

void SliderEditBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!event->isAutoRepeat()) {
        const bool control = event->modifiers() & Qt::ControlModifier;
        if ((control && (key == Qt::Key_Z || key == Qt::Key_Y)) || key == Qt::Key_Space) {
            QWidget* above = parentWidget() ? parentWidget()->parentWidget() : nullptr;
            if (above)
                QApplication::sendEvent(above, event);
            event->accept();
            return;
        }
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int arrowSteps = shift ? 10 : 1;
    int steps = 0;
    switch (key) {
    case Qt::Key_Up:
        steps = arrowSteps;
        break;
    case Qt::Key_Down:
        steps = -arrowSteps;
        break;
    case Qt::Key_PageUp:
        steps = 10;
        break;
    case Qt::Key_PageDown:
        steps = -10;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Commits as leaving the box does; the box keeps the focus.
        CommitText();
        emit editingFinished();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (isInteger)
        StepInt(steps * intStep);
    else
        StepDouble(steps * doubleStep);
    event->accept();
}

void SliderEditBox::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    const int key = event->key();
    if (!event->isAutoRepeat() &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown))
        emit editingFinished();
}

void SliderEditBox::focusInEvent(QFocusEvent* event)
{
    selectAll();
    QLineEdit::focusInEvent(event);
}

void SliderEditBox::focusOutEvent(QFocusEvent* event)
{
    CommitText();
    QLineEdit::focusOutEvent(event);
}

} // namespace didora
