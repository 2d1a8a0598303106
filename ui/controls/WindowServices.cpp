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

void WindowServices::RegisterParameterControl(ParameterControl* control, bool replace)
{
    if (!control)
        return;
    connect(this, &WindowServices::CurrentParametersChanged, control, &ParameterControl::SetValueWithKey);
    connect(control, &ParameterControl::ValueChanged, this, &WindowServices::UIParameterChanged);
    // Every control declares its own undo signal; the base has none.
    if (!connect(control, SIGNAL(AddUndoStep()), this, SIGNAL(UndoStepRequested())))
        throw std::logic_error("a parameter control without an AddUndoStep() signal");
    for (int code : control->ParameterKeys()) {
        QList<ParameterControl*>& recorded = m_controls[code];
        if (replace)
            recorded.clear();
        if (!recorded.contains(control))
            recorded.append(control);
    }
    if (!m_watched.contains(control)) {
        m_watched.insert(control);
        connect(control, &QObject::destroyed, this, [this, control]() { Forget(control); });
    }
}

void WindowServices::AddControlToTab(ParameterControl* control, TabWidget* page, bool replace)
{
    if (!control || !page)
        return;
    RegisterParameterControl(control, replace);
    control->setMinimumWidth(ControlWidth());
    control->setMaximumWidth(ControlPaneWidth() - ScrollBarAllowance());
    page->ControlColumn()->addWidget(control);
}

void WindowServices::AddScalingControlToTab(MultiModeSliderControl* control, TabWidget* page, bool replace)
{
    if (!control || !page)
        return;
    AddControlToTab(control, page, replace);
    connect(this, &WindowServices::ScalingModeChanged, control, &MultiModeSliderControl::OnScalingChanged);
}

QList<ParameterControl*> WindowServices::ControlsFor(int32_t code) const
{
    return m_controls.value(code);
}

void WindowServices::Forget(ParameterControl* control)
{
    // The control is being destroyed: its address is only compared.
    m_watched.remove(control);
    for (auto it = m_controls.begin(); it != m_controls.end();) {
        it->removeAll(control);
        it = it->isEmpty() ? m_controls.erase(it) : std::next(it);
    }
}

} // namespace didora
