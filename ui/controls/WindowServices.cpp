#include "ui/controls/WindowServices.h"

#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/ParameterControl.h"
#include "ui/controls/TabWidget.h"

#include <QLayout>

#include <stdexcept>

namespace didora {

WindowServices::WindowServices(QObject* parent) : QObject(parent)
{
}

WindowServices::~WindowServices() = default;

void WindowServices::RegisterParameterControl(ParameterControl* control, ControlBinding binding)
{
    if (!control)
        return;
    connect(this, &WindowServices::CurrentParametersChanged, control, &ParameterControl::SetValueWithKey);
    connect(control, &ParameterControl::ValueChanged, this, &WindowServices::UIParameterChanged);
    // Every control declares its own undo signal; the base has none.
    if (!connect(control, SIGNAL(AddUndoStep()), this, SIGNAL(UndoStepRequested())))
        throw std::logic_error("a parameter control without an AddUndoStep() signal");
    for (int code : control->ParameterKeys()) {
        if (binding == ControlBinding::Replace) {
            // The map's own insert: the newest entry of the code takes the
            // control, or a first entry is made.
            static_cast<QMap<int32_t, ParameterControl*>&>(controlsByKey).insert(code, control);
        } else {
            // One more entry, placed before the code's earlier ones.
            controlsByKey.insert(code, control);
        }
    }
    if (!m_watched.contains(control)) {
        m_watched.insert(control);
        connect(control, &QObject::destroyed, this, [this, control]() { Forget(control); });
    }
}

void WindowServices::AddControlToTab(ParameterControl* control, TabWidget* page, ControlBinding binding)
{
    if (!control || !page)
        return;
    RegisterParameterControl(control, binding);
    control->setMinimumWidth(ControlWidth());
    control->setMaximumWidth(ControlPaneWidth() - ScrollBarAllowance());
    page->ControlColumn()->addWidget(control);
}

void WindowServices::AddScalingControlToTab(MultiModeSliderControl* control, TabWidget* page, ControlBinding binding)
{
    if (!control || !page)
        return;
    AddControlToTab(control, page, binding);
    connect(this, &WindowServices::ScalingModeChanged, control, &MultiModeSliderControl::OnScalingChanged);
}

QList<ParameterControl*> WindowServices::ControlsFor(int32_t code) const
{
    return controlsByKey.values(code);
}

void WindowServices::Forget(ParameterControl* control)
{
    // The control is being destroyed: its address is only compared.
    m_watched.remove(control);
    for (auto it = controlsByKey.begin(); it != controlsByKey.end();)
        it = it.value() == control ? controlsByKey.erase(it) : std::next(it);
}

} // namespace didora
