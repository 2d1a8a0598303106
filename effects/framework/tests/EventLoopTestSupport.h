#pragma once
// An application object and event-loop helpers for tests that need Qt's
// event loop (render drivers, network replies, timers).

#include "effects/testing/RenderTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace didora::testing {

/// The application object the drivers' and the network's event loops need.
inline void EnsureCoreApplication()
{
    EnsureRenderTestApplication();
}

/// Runs the event loop until `done()` holds or `timeoutMs` has passed; returns
/// whether it holds. The timeout only keeps a broken test from hanging.
template <typename Predicate>
bool SpinUntil(Predicate done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Runs the event loop for about `ms` milliseconds.
inline void SpinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace didora::testing
