#pragma once
// What render tasks and long engine passes poll for cancellation. A tester is
// shared by all tasks of a render and asked from any worker thread.

#include "effects/framework/core/RenderException.h"

namespace didora {

class AbortTester {
public:
    virtual bool IsAborted() = 0;
    /// Throws RenderAbortException once IsAborted is true.
    virtual void ThrowIfAborted()
    {
        if (IsAborted())
            throw RenderAbortException();
    }
    virtual ~AbortTester() = default;
};

/// Never aborts.
class DummyAbortTester : public AbortTester {
public:
    bool IsAborted() override { return false; }
    void ThrowIfAborted() override {}
};

} // namespace didora
