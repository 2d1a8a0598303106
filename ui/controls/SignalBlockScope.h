#pragma once
// Blocks an object's signals for the life of a scope and restores the state
// it had before, also when an exception leaves the scope. The parameter
// controls make every programmatic change of their child widgets inside one,
// so that the child's change signal does not come back as a user edit.

#include <QObject>

namespace didora {

class SignalBlockScope {
public:
    /// Blocks `blocked`'s signals; a null object is allowed and left alone.
    explicit SignalBlockScope(QObject* blocked)
        : previouslyBlocked(blocked ? blocked->blockSignals(true) : false), object(blocked)
    {
    }
    ~SignalBlockScope() { RestoreSignalBlocking(); }

    SignalBlockScope(const SignalBlockScope&) = delete;
    SignalBlockScope& operator=(const SignalBlockScope&) = delete;

    /// Puts back the blocking state the object had when the scope began.
    void RestoreSignalBlocking()
    {
        if (object)
            object->blockSignals(previouslyBlocked);
    }

private:
    bool previouslyBlocked;
    QObject* object;
};

} // namespace didora
