/*
 * Keeps the snapshot list and the undone count in step, so that the snapshot shown sits at index
 * size - 1 - position.
 */
#include "ui/mainwindow/UndoHistory.h"

namespace didora {

bool UndoHistory::Record(const ParameterMap& current)
{
    if (suspended)
        return false;
    if (position >= 0 && position < snapshots.size() && Shown() == current)
        return false;
    // With five snapshots and position 2, the two newest go and the new one becomes the fourth.
    for (int i = 0; i < position && snapshots.size() > 1; ++i)
        snapshots.removeLast();
    position = 0;
    snapshots.append(current);
    return true;
}

void UndoHistory::Restart(const ParameterMap& current)
{
    snapshots.clear();
    snapshots.append(current);
    position = 0;
}

const ParameterMap& UndoHistory::StepBack()
{
    ++position;
    return Shown();
}

const ParameterMap& UndoHistory::StepForward()
{
    --position;
    return Shown();
}

} // namespace didora
