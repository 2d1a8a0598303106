/*
 * Routes the handles' callbacks to the two virtual hooks HandlePressed and ApplyHandleDrag, so
 * that a subclass decides only how a position changes its value.
 */
#include "ui/inpreview/InPreviewHandleControl.h"

namespace didora {

InPreviewHandleControl::InPreviewHandleControl(WindowServices* owner, int key, int effectCode)
    : InPreviewParameterControl(key), activation(owner, effectCode, this), context(owner)
{
}

InPreviewHandleControl::~InPreviewHandleControl() = default;

void InPreviewHandleControl::GrabPointPressed(int id)
{
    HandlePressed(id);
}

void InPreviewHandleControl::GrabPointMoved(int id, QPointF position)
{
    ApplyHandleDrag(id, position);
}

void InPreviewHandleControl::GrabPointReleased(int id, QPointF position)
{
    // Applied before the signal, so that a listener reading the value on AddUndoStep finds the
    // release position in it.
    ApplyHandleDrag(id, position);
    emit AddUndoStep();
}

int InPreviewHandleControl::ActiveMode()
{
    return activation.Mode();
}

void InPreviewHandleControl::OnUndoStep()
{
    emit AddUndoStep();
}

void InPreviewHandleControl::HandlePressed(int)
{
}

} // namespace didora
