/*
 * Keeps one LightingModel in step with the ball, the edit boxes, the sliders and the colour
 * control. An edit in a box, a slider or the colour control writes its own field of the model and
 * goes out through Publish; a ball drag writes both angles and emits by itself. A pushed value
 * runs the other way: it replaces the model, which the parts then show without reporting it back.
 * The value sent out is the text of the whole model, whichever field changed.
 */
#include "ui/controls/LightingControl.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/DoubleSliderControl.h"
#include "ui/controls/LightingBall.h"
#include "ui/controls/SignalBlockScope.h"
#include "ui/controls/SliderEditBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace didora {

namespace {

/// A caption and its edit box on one row.
QHBoxLayout* CaptionRow(const QString& caption, const QString& tooltip, SliderEditBox* box)
{
    auto* label = new QLabel(caption);
    label->setMinimumHeight(22);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setToolTip(tooltip);
    box->setToolTip(tooltip);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(box);
    return row;
}

/// A percentage of a slider's value; 0 for what is no number.
double Percent(const QVariant& val)
{
    const double v = val.toDouble();
    // The negated test also catches NaN, which fails every comparison: -5 and NaN give 0, 130
    // gives 100.
    if (!(v > 0.0))
        return 0.0;
    return v < 100.0 ? v : 100.0;
}

} // namespace

LightingControl::LightingControl(int key_, bool showHighlightColor, double minimumInclination) : key(key_)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    ball = new LightingBall;
    ball->SetMinimumInclination(minimumInclination);
    ball->setToolTip(tr("Click and drag to change the lighting direction and inclination"));
    connect(ball, &LightingBall::lightChanged, this, &LightingControl::lightingBallChanged);
    connect(ball, &LightingBall::lightChangingDidEnd, this, &LightingControl::lightingBallDoneChanging);

    directionBox = new SliderEditBox;
    directionBox->SetDoubleRange(0.0, 360.0);
    directionBox->SetStep(1.0);
    connect(directionBox, qOverload<double>(&SliderEditBox::valueChanged), this, &LightingControl::directionChanged);
    inclinationBox = new SliderEditBox;
    // The same lower limit as the ball's, so typing and dragging reach the same inclinations.
    inclinationBox->SetDoubleRange(minimumInclination, 90.0);
    inclinationBox->SetStep(1.0);
    connect(inclinationBox, qOverload<double>(&SliderEditBox::valueChanged), this,
            &LightingControl::inclinationChanged);

    auto* boxes = new QVBoxLayout;
    boxes->addLayout(CaptionRow(tr("Direction:"), tr("Direction from which the light originates"), directionBox));
    boxes->addLayout(CaptionRow(tr("Inclination:"), tr("Angle formed between the light and the page"), inclinationBox));
    auto* top = new QHBoxLayout;
    top->addWidget(ball);
    top->addLayout(boxes);
    outer->addLayout(top);

    // The sliders' double click restores the parameter's own default.
    LightingModel defaults;
    defaults.SetDefaults();
    // The default is read once, here; only its brightness and size are used, as the sliders'
    // defaults.
    defaults.FromString(ParameterDefault(key).toString());

    brightnessSlider = new DoubleSliderControl(0, tr("Highlight Brightness:"), tr("Intensity of the shiny highlights"),
                                               0.0, 100.0, 0.0, 0.0, 1.0, 0);
    brightnessSlider->SetDefaultValue(defaults.highlightBrightness);
    connect(brightnessSlider, &ParameterControl::ValueChanged, this, &LightingControl::highlightBrightnessChanged);
    // A slider decides when its edit is complete; its undo signal is only passed on, which is why
    // the two highlight slots below add no step themselves.
    connect(brightnessSlider, &SliderControl::AddUndoStep, this, &LightingControl::EmitAddUndo);
    sizeSlider = new DoubleSliderControl(0, tr("Highlight Size:"), tr("Size of the shiny highlights"), 0.0, 100.0, 0.0,
                                         0.0, 1.0, 0);
    sizeSlider->SetDefaultValue(defaults.highlightSize);
    connect(sizeSlider, &ParameterControl::ValueChanged, this, &LightingControl::highlightSizeChanged);
    connect(sizeSlider, &SliderControl::AddUndoStep, this, &LightingControl::EmitAddUndo);

    colorControl = new ColorControl(0, tr("Highlight Color"), tr("Color of the shiny highlights"), true);
    connect(colorControl, &ColorControl::valueChanged, this, &LightingControl::highlightColorChanged);

    outer->addWidget(brightnessSlider);
    outer->addWidget(sizeSlider);
    if (showHighlightColor)
        outer->addWidget(colorControl);
    else
        colorControl->setParent(this); // kept (hidden) so that one code path serves both
    // Must follow the parenting above: a widget shown while it has no parent opens as a window of
    // its own.
    colorControl->setVisible(showHighlightColor);
}

LightingControl::~LightingControl() = default;

QVector<int> LightingControl::ParameterKeys() const
{
    return QVector<int>{key};
}

QString LightingControl::LightingText() const
{
    // The limits are applied to a copy, so asking for the text never alters the model.
    LightingModel copy = model;
    copy.SetHighlightBrightness(copy.highlightBrightness);
    copy.SetHighlightSize(copy.highlightSize);
    return copy.ToString();
}

// Reads into a local model and corrects its highlight before the member is replaced, so the model
// never holds samples out of range: 300 becomes 255 and -10 becomes 0.
void LightingControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    LightingModel read;
    read.FromString(val.toString());
    // A highlight outside 0..255 would wrap where it becomes 8-bit colour.
    KWColor highlight = read.HighlightAsColor();
    highlight.Clamp();
    highlight.ToPixelDouble255(read.highlightColor);
    model = read;

    {
        // Unblocked, the box would call directionChanged, which publishes the value again and adds
        // an undo step; the inclination box is blocked for the same reason.
        SignalBlockScope block(directionBox);
        directionBox->SetDoubleValue(model.direction);
    }
    {
        SignalBlockScope block(inclinationBox);
        inclinationBox->SetDoubleValue(model.inclination);
    }
    // The parts were built with key 0, so they accept only that code; SetValueWithKey is silent by
    // the contract of ParameterControl, so no blocking is needed.
    brightnessSlider->SetValueWithKey(0, model.highlightBrightness);
    sizeSlider->SetValueWithKey(0, model.highlightSize);
    colorControl->SetValueWithKey(0, model.HighlightAsColor().ToString());
    ball->SetState(model);
}

// Leaves the boxes and sliders alone, since the one just edited already shows its value. The ball
// is updated first, so it matches the model by the time listeners hear of the change.
void LightingControl::Publish()
{
    ball->SetState(model);
    emit ValueChanged(key, QVariant(LightingText()));
}

void LightingControl::directionChanged(double direction)
{
    model.direction = direction;
    Publish();
    // Comes after Publish, so the listeners have the new value before they are told to make an
    // undo step of it.
    emit AddUndoStep();
}

void LightingControl::inclinationChanged(double inclination)
{
    model.inclination = inclination;
    Publish();
    emit AddUndoStep();
}

void LightingControl::highlightBrightnessChanged(int ignore, QVariant val)
{
    Q_UNUSED(ignore);
    model.highlightBrightness = Percent(val);
    Publish();
}

void LightingControl::highlightSizeChanged(int ignore, QVariant val)
{
    Q_UNUSED(ignore);
    model.highlightSize = Percent(val);
    Publish();
}

void LightingControl::highlightColorChanged(KWColor c)
{
    // Writes the colour straight into the model's samples, on the 0..255 scale that
    // SetValueWithKey uses too.
    c.ToPixelDouble255(model.highlightColor);
    Publish();
    emit AddUndoStep();
}

// Does not go through Publish because the ball has already stored and repainted this light itself.
// The boxes are set with their signals blocked; otherwise every move of a drag would come back
// through their slots and add undo steps.
void LightingControl::lightingBallChanged(double direction, double inclination)
{
    model.direction = direction;
    model.inclination = inclination;
    {
        SignalBlockScope block(directionBox);
        directionBox->SetDoubleValue(direction);
    }
    {
        SignalBlockScope block(inclinationBox);
        inclinationBox->SetDoubleValue(inclination);
    }
    emit ValueChanged(key, QVariant(LightingText()));
}

void LightingControl::lightingBallDoneChanging()
{
    emit AddUndoStep();
}

void LightingControl::EmitAddUndo()
{
    emit AddUndoStep();
}

} // namespace didora
