/*
 * Hands the optional parent to QWidget and holds no state.
 */
#include "ui/controls/ParameterControl.h"

namespace didora {

ParameterControl::ParameterControl(QWidget* parent) : QWidget(parent)
{
}

ParameterControl::~ParameterControl() = default;

} // namespace didora
