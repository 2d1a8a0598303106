/*
 * Times preview passes and decides on each tick which drawing steps go out; PassStarted must
 * precede PassFinished, whose measured time tells Tick whether to hold step 1 back.
 */
#include "ui/mainwindow/RedrawSchedule.h"

namespace didora {

bool LetPreviewPassFinish(qint64 lastPassMs, qint64 elapsedMs, qint64 withinMs, bool afterCancelled)
{
    if (lastPassMs <= 0 || elapsedMs < 0)
        return false;
    // A last pass of 600 ms allows 900. After 100 ms, 800 remain: too long for a `withinMs` of
    // 500, but within the 1000 allowed after a cancelled pass.
    const qint64 expected = lastPassMs + lastPassMs / 2;
    if (elapsedMs >= expected)
        return elapsedMs - expected < withinMs;
    return expected - elapsedMs <= (afterCancelled ? 2 * withinMs : withinMs);
}

void RedrawSchedule::ViewChanged()
{
    lastPassMs = 0;
    passCancelled = false;
    Arm();
}

void RedrawSchedule::Tick(qint64 sinceViewChange, bool passBusy, bool progressive, const std::function<void()>& step1,
                          const std::function<void()>& step2)
{
    if (!step1Sent && passBusy && !progressive && passClock.isValid() &&
        LetPreviewPassFinish(lastPassMs, passClock.elapsed(), step2Delay, passCancelled))
        return; // shown first; the new value's pass starts when it ended
    if (!step1Sent && sinceViewChange >= step1Delay) {
        // Set before step1(), which may itself start a new pass.
        if (passBusy)
            passCancelled = true; // the pass under way gives way to this value
        step1();
        step1Sent = true;
    }
    if (!step2Sent && sinceViewChange >= step2Delay) {
        step2();
        step2Sent = true;
    }
}

void RedrawSchedule::PassFinished()
{
    lastPassMs = passClock.elapsed();
    passCancelled = false;
}

} // namespace didora
