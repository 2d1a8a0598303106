#pragma once
// The effect dialog's undo history: snapshots of the whole setting, oldest
// first, and how many of the newest are undone. A step equal to the one
// shown is not recorded; recording after an undo drops what could have been
// redone, but the oldest snapshot always stays. While suspended (undo and
// redo apply a snapshot, which reaches the controls as edits) nothing is
// recorded. Plain data: the window applies what it hands out.
// UI thread only.

#include "effects/framework/parameters/ParameterMap.h"

#include <QList>

namespace didora {

class UndoHistory {
public:
    /// Records `current` as the newest step and shows it, unless recording
    /// is suspended or it equals the step shown (same keys, equal values, in
    /// order). True when it was recorded.
    bool Record(const ParameterMap& current);
    /// Forgets every step: `current` becomes the only one, and is shown.
    void Restart(const ParameterMap& current);

    bool CanUndo() const { return position + 1 < snapshots.size(); }
    bool CanRedo() const { return position >= 1 && position < snapshots.size(); }
    /// One step back (CanUndo) or forward (CanRedo): the snapshot now shown.
    const ParameterMap& StepBack();
    const ParameterMap& StepForward();

    /// The snapshots, oldest first.
    const QList<ParameterMap>& Snapshots() const { return snapshots; }
    /// How many of the newest snapshots are undone; -1 while none is recorded.
    int Position() const { return position; }

    /// Suspends recording for its lifetime.
    class Suspension {
    public:
        explicit Suspension(UndoHistory& history) : history(history), was(history.suspended)
        {
            history.suspended = true;
        }
        ~Suspension() { history.suspended = was; }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        UndoHistory& history;
        bool was;
    };

private:
    const ParameterMap& Shown() const { return snapshots.at(snapshots.size() - 1 - position); }

    QList<ParameterMap> snapshots;
    int position = -1;
    bool suspended = false;
};

} // namespace didora
