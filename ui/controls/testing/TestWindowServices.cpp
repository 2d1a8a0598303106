/*
 * Listens to its own signals, through which registered controls report their edits, to keep the
 * setting and count undo steps.
 */
#include "ui/controls/testing/TestWindowServices.h"

namespace didora {

TestWindowServices::TestWindowServices(QObject* parent) : WindowServices(parent)
{
    connect(this, &WindowServices::UIParameterChanged, this,
            [this](int key, const QVariant& value) { parameters.insert(key, value); });
    connect(this, &WindowServices::UndoStepRequested, this, [this]() { ++undoSteps; });
}

TestWindowServices::~TestWindowServices() = default;

void TestWindowServices::Push(int key, const QVariant& value)
{
    // Stored before the emit, so a slot that reads `parameters` finds the new value.
    parameters.insert(key, value);
    emit CurrentParametersChanged(key, value);
}

} // namespace didora
