#pragma once
// Enabling and disabling the controls a panel keeps for its reactions.

#include <QWidget>

namespace didora {

/// Enables or disables a kept control; nothing for one already gone.
inline void SetControlEnabled(QWidget* control, bool enabled)
{
    if (control)
        control->setEnabled(enabled);
}

} // namespace didora
