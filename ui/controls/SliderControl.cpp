/*
 * Ties a slider's whole-number positions to a parameter's value and to the number in an edit box.
 * PositionOf and ValueAt convert between the two scales, and the other paths go through them:
 * slider moves through OnSliderValueChanged, typing through partialChange, committed numbers
 * through onSpinBoxChanged and outside values through SetValueWithKey. Child widgets are updated
 * with their signals blocked, so that a programmatic change is not taken for a user edit.
 * undoReference holds the position from which SliderMouseUp measures whether a drag was long
 * enough for an undo step. ApplyDescription must have set range, travel and default before a
 * conversion means anything, which the constructor sees to.
 */
#include "ui/controls/SliderControl.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ValueText.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace didora {

namespace {

/// Half up, kept within 32 bits (NaN gives 0).
int RoundHalfUp(double v)
{
    // Halves go towards the larger number: 2.5 gives 3 and -2.5 gives -2.
    return ClampToInt32(std::floor(v + 0.5));
}

/// a / b, with 0 where the quotient is no number (0 / 0 of an empty range).
double Ratio(double a, double b)
{
    // Only the undefined quotient is replaced; a nonzero number over 0 stays infinite and is left
    // to the callers' limits.
    const double r = a / b;
    return std::isnan(r) ? 0.0 : r;
}

/// The largest magnitude a pushed value is shown with as it is.
constexpr double kLargestShown = 2147483647.0;

} // namespace

SliderControl::SliderControl(int key_, const SliderDescription& description) : key(key_)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    setToolTip(description.tooltip);

    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);

    label = new QLabel(description.label);
    // A positive width puts the label in front of the slider, in a column of fixed width;
    // otherwise it stands on a line of its own above the row.
    if (description.labelWidth > 0) {
        label->setMinimumWidth(description.labelWidth);
        label->setMaximumWidth(description.labelWidth);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        column->addSpacing(4);
    } else {
        column->addWidget(label);
    }

    slider = new CustomSlider(Qt::Horizontal);
    // Keyboard focus belongs to the edit box, where OnSliderValueChanged puts it after each move.
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setTickPosition(QSlider::TicksAbove);
    slider->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    row->addWidget(slider);
    row->addSpacing(4);

    editBox = new SliderEditBox(this);
    editBox->setToolTip(description.tooltip);
    row->addWidget(editBox);
    column->addLayout(row);

    connect(slider, &QSlider::valueChanged, this, &SliderControl::OnSliderValueChanged);
    connect(slider, &CustomSlider::mouseWasReleased, this, &SliderControl::SliderMouseUp);
    connect(slider, &CustomSlider::doubleClicked, this, &SliderControl::setToDefault);
    connect(editBox, &QLineEdit::textChanged, this, &SliderControl::partialChange);
    connect(editBox, qOverload<int>(&SliderEditBox::valueChanged), this,
            qOverload<int>(&SliderControl::onSpinBoxChanged));
    connect(editBox, qOverload<double>(&SliderEditBox::valueChanged), this,
            qOverload<double>(&SliderControl::onSpinBoxChanged));

    undoReference = kUndoReferenceUnset;
    ApplyDescription(description);
    // Taken after ApplyDescription has checked the default against the range. A later
    // ApplyDescription changes defaultValue but not this one.
    fallbackDefault = defaultValue;
}

SliderControl::~SliderControl() = default;

QVector<int> SliderControl::ParameterKeys() const
{
    return QVector<int>{key};
}

void SliderControl::ApplyDescription(const SliderDescription& description)
{
    isInteger = description.isInteger;
    if (isInteger) {
        minimum = RoundHalfUp(description.minimum);
        maximum = RoundHalfUp(description.maximum);
        {
            SignalBlockScope block(editBox);
            editBox->SetIntRange(static_cast<int>(minimum), static_cast<int>(maximum));
        }
        {
            // setRange moves a handle that lies outside the new range and would report that as a
            // slider move.
            SignalBlockScope block(slider);
            travelStart = description.minimum;
            travelEnd = description.maximum;
            slider->setRange(RoundHalfUp(description.minimum), RoundHalfUp(description.maximum));
        }
        editBox->SetIntStep(RoundHalfUp(description.step));
    } else {
        minimum = description.minimum;
        maximum = description.maximum;
        {
            SignalBlockScope block(editBox);
            editBox->SetDoubleRange(minimum, maximum);
        }
        {
            SignalBlockScope block(slider);
            // Real values use a fixed travel of 1000 steps: on a range of 0 to 2, one step is
            // 0.002.
            travelStart = 0.0;
            travelEnd = 1000.0;
            slider->setRange(0, 1000);
        }
        editBox->SetStep(description.step);
    }
    // A curve outside 0 to 1, or NaN, means a linear slider. A default outside the range falls
    // back to the minimum, so the knee always belongs to a value within the range.
    curve = description.curve >= 0.0 && description.curve <= 1.0 ? description.curve : 0.0;
    defaultValue =
        description.defaultValue >= minimum && description.defaultValue <= maximum ? description.defaultValue : minimum;
    label->setText(description.label);
    setToolTip(description.tooltip);
    editBox->setToolTip(description.tooltip);
    AlignOnPage();
}

void SliderControl::AlignTrackEnds(QWidget* area)
{
    if (!area)
        return;
    const QList<SliderControl*> controls = area->findChildren<SliderControl*>();
    int width = 0;
    for (const SliderControl* control : controls) {
        // Visibility is asked relative to the area, so a page that is not on screen itself can
        // still be aligned.
        if (control->isVisibleTo(area))
            width = std::max(width, control->editBox->RangeWidth());
    }
    for (SliderControl* control : controls)
        control->editBox->SetColumnWidth(control->isVisibleTo(area) ? width : 0);
}

void SliderControl::AlignOnPage()
{
    // The nearest enclosing TabWidget counts; a control outside any page keeps its box width.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<TabWidget*>(w)) {
            AlignTrackEnds(page->widget());
            return;
        }
    }
}

void SliderControl::showEvent(QShowEvent* event)
{
    ParameterControl::showEvent(event);
    AlignOnPage();
}

void SliderControl::hideEvent(QHideEvent* event)
{
    ParameterControl::hideEvent(event);
    AlignOnPage();
}

// Maps minimum to default onto the travel before the knee, and default to maximum onto the rest.
// With range 0 to 100, default 20, curve 0.5 and travel 0 to 1000, the knee is 500: value 10 gives
// 250, 20 gives 500, and 60 gives 500 + 500 * 40 / 80 = 750. With curve 0 the whole range is one
// straight line. Fractions of a position are cut off.
int SliderControl::PositionOf(double v) const
{
    const double m = minimum;
    const double M = maximum;
    const double p0 = travelStart;
    const double p1 = travelEnd;
    const double d = defaultValue;
    if (std::isnan(v))
        v = 0.0;
    // Written out because std::clamp is undefined when the upper bound lies below the lower one. A
    // NaN would pass the first test and come out as the maximum, hence its replacement before.
    v = v < m ? m : std::min(M, v);
    // Products before quotients: an integer slider's exact positions stay
    // exact (29 of 0..100 is position 29, not 28.999...).
    double position = p0;
    if (curve > 0.0) {
        const double knee = p0 + curve * (p1 - p0);
        if (v <= d)
            position = p0 + Ratio((knee - p0) * (v - m), d - m);
        else
            position = knee + Ratio((p1 - knee) * (v - d), M - d);
    } else {
        // The bounds are sorted for std::clamp, so a travel that runs backwards is handled too.
        position = p0 + std::clamp(Ratio((p1 - p0) * (v - m), M - m), std::min(0.0, p1 - p0), std::max(0.0, p1 - p0));
    }
    // Within the travel by construction; kept there so that the conversion is
    // defined for any range.
    if (!(position >= std::min(p0, p1)))
        position = std::min(p0, p1);
    position = std::min(position, std::max(p0, p1));
    return ClampToInt32(std::trunc(position));
}

// The inverse of PositionOf: with the same numbers, position 750 gives 20 + 80 * 250 / 500 = 60.
double SliderControl::ValueAt(int position) const
{
    const double m = minimum;
    const double M = maximum;
    const double p0 = travelStart;
    const double p1 = travelEnd;
    const double d = defaultValue;
    const double pos = position;
    const double r = p1 - p0;
    double v = m;
    if (curve > 0.0) {
        // Cut to a whole position as PositionOf cuts its result. On a travel of 0 to 10 with curve
        // 0.25 the knee 2.5 becomes 2, the position PositionOf gives for a default above the
        // minimum, and position 2 yields exactly the default.
        const double knee = std::trunc(p0 + curve * r);
        if (pos > knee)
            v = d + Ratio((M - d) * (pos - knee), p1 - knee);
        else
            v = m + Ratio((d - m) * (pos - p0), knee - p0);
    } else {
        v = m + Ratio((M - m) * (pos - p0), r);
    }
    if (std::isnan(v))
        v = m;
    return v < m ? m : std::min(M, v);
}

void SliderControl::ShowValue(double v)
{
    // The negated comparison lets NaN into this branch as well.
    if (!(std::abs(v) <= kLargestShown)) {
        // Not finite, or too large to be shown or held as the box's integer:
        // the nearest end of the range (NaN counts as 0).
        if (std::isnan(v))
            v = 0.0;
        v = v < minimum ? minimum : std::min(maximum, v);
    }
    SignalBlockScope block(editBox);
    if (isInteger)
        editBox->SetIntValue(RoundHalfUp(v));
    else
        editBox->SetDoubleValue(v);
}

void SliderControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    SetValue(val.toDouble());
    // A value shown from outside (the first setting, an undo, a preset) is
    // where the next move is measured from.
    undoReference = slider->value();
}

void SliderControl::SetValue(double v)
{
    {
        SignalBlockScope block(slider);
        slider->setValue(PositionOf(v));
    }
    ShowValue(v);
}

void SliderControl::SetDefaultValue(double v)
{
    fallbackDefault = v;
}

void SliderControl::EmitValueChanged(double value)
{
    if (isInteger)
        emit ValueChanged(key, QVariant(RoundHalfUp(value)));
    else
        emit ValueChanged(key, QVariant(value));
}

// Only the handle follows the typing; ValueChanged waits until the box reports a value. Text that
// is no number, an empty field included, converts to 0, so the handle goes to the position of 0
// within the range.
void SliderControl::partialChange(const QString& val)
{
    SignalBlockScope block(slider);
    slider->setValue(PositionOf(val.toDouble()));
}

void SliderControl::OnSliderValueChanged(int val)
{
    SignalBlockScope blockEditBox(editBox);
    SignalBlockScope blockSlider(slider);
    // Typing can replace the value at once; the field that had the focus
    // loses it and commits.
    editBox->setFocus(Qt::TabFocusReason);
    const double v = ValueAt(val);
    // Another control showing the same key echoes the move back: the move is
    // still measured from where it started.
    const int reference = undoReference;
    // Emitted before the box is written, so the box ends up with this move's value even if an echo
    // has set another.
    EmitValueChanged(v);
    undoReference = reference;
    if (isInteger)
        editBox->SetIntValue(RoundHalfUp(v));
    else
        editBox->SetDoubleValue(v);
    editBox->selectAll();
}

void SliderControl::EmitUndoStep()
{
    emit AddUndoStep();
}

void SliderControl::setToDefault()
{
    if (ParameterRegistry::Instance().Find(key)) {
        // This also moves the undo reference to the default's position.
        SetValueWithKey(key, ParameterDefault(key));
        // SetValueWithKey moved the handle silently, so the move is reported by a direct call. The
        // value sent is that of the handle's position, which on a real slider can differ slightly
        // from the default itself.
        OnSliderValueChanged(slider->value());
        return;
    }
    // SetDefaultValue stores its argument unchecked and the range may have changed since, so the
    // value is limited here.
    double v = std::isnan(fallbackDefault) ? 0.0 : fallbackDefault;
    v = v < minimum ? minimum : std::min(maximum, v);
    {
        SignalBlockScope block(slider);
        slider->setValue(PositionOf(v));
    }
    // Handled as a user move, also when the handle was there already.
    OnSliderValueChanged(slider->value());
}

void SliderControl::SliderMouseUp()
{
    SignalBlockScope blockSlider(slider);
    SignalBlockScope blockEditBox(editBox);
    // Computed in 64 bits, since the distance between two 32-bit positions can exceed 32 bits.
    const long long position = slider->value();
    // A travel of 1000 gives 20, so a move of 21 records a step and one of 20 does not. Below 50
    // the division gives 0 and a move by one position is enough. With the reference still unset
    // (65535), a release on a 0 to 1000 slider records a step whatever the distance.
    const long long threshold = (static_cast<long long>(slider->maximum()) - slider->minimum()) / 50;
    if (threshold < std::llabs(undoReference - position)) {
        EmitUndoStep();
        // Moved only when a step is recorded, so several short drags in one direction add up until
        // they pass the threshold.
        undoReference = static_cast<int>(position);
    }
}

void SliderControl::onSpinBoxChanged(int val)
{
    onSpinBoxChanged(static_cast<double>(val));
}

void SliderControl::onSpinBoxChanged(double val)
{
    // The value goes out before the undo step, so whoever records the step already has the new
    // value.
    EmitValueChanged(val);
    EmitUndoStep();
    SignalBlockScope block(slider);
    slider->setValue(PositionOf(val));
}

void SliderControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // Double clicks on the label or the free space arrive here; those on the slider come through
    // its doubleClicked signal.
    setToDefault();
}

void SliderControl::wheelEvent(QWheelEvent* event)
{
    // An ignored event travels on to the parent widget, so scrolling over the control does not
    // change the value.
    event->ignore();
}

} // namespace didora
