#pragma once
// When the effect dialog's preview draws again. A setting or content change
// arms both steps; a view change (zoom, scroll, size) arms them too and
// starts the view clock again. On each tick of the window's redraw timer
// step 1 (the pass at the preview's size) goes out once `Step1Delay` has
// passed since the view change and step 2 (full resolution) once
// `Step2Delay` has. A full-resolution pass under way that ends soon enough
// (LetPreviewPassFinish) is let finish before step 1 goes out again; one
// that does not is cancelled by it. The window owns the timer and the view
// clock and sends the steps to the preview.
// UI thread only.

#include <QElapsedTimer>

#include <functional>

namespace didora {

/// Whether a preview pass under way is left to finish when the setting
/// changes again, rather than cancelled for the new value: when the last
/// finished pass took `lastPassMs` (0: none yet), this one has run
/// `elapsedMs` and, allowing half as long again, ends within `withinMs`; or
/// it has run past that allowance by less than `withinMs` (shared
/// processors slow every pass alike: cancelled, the next one would overrun
/// too). With `afterCancelled` (a pass was already cancelled for a newer
/// value since the last picture) it is let finish when it ends within twice
/// `withinMs`: a drag no longer cancels pass after pass of an effect that
/// takes up to two thirds of a second, and shows a new picture every pass
/// or two whatever the load, the newest value following within two passes.
/// Slower passes are still given up for the newest value, which would
/// otherwise wait for a whole pass of an older one.
bool LetPreviewPassFinish(qint64 lastPassMs, qint64 elapsedMs, qint64 withinMs, bool afterCancelled = false);

class RedrawSchedule {
public:
    /// Milliseconds after a view change before step 1 and step 2 go out.
    int Step1Delay() const { return step1Delay; }
    int Step2Delay() const { return step2Delay; }

    /// Both steps are due again.
    void Arm() { step1Sent = step2Sent = false; }
    /// No step is due.
    bool Idle() const { return step1Sent && step2Sent; }
    /// The view changed: both steps are due again, and passes of the new
    /// view take their own time.
    void ViewChanged();
    /// A tick `sinceViewChange` milliseconds after the last view change,
    /// while the preview's full-resolution pass is `passBusy` (a
    /// `progressive` preview shows its quick pass first anyway): calls
    /// `step1` and `step2` for the steps that go out now, each counted as
    /// sent once its call returns (a step the call arms again stays sent).
    void Tick(qint64 sinceViewChange, bool passBusy, bool progressive, const std::function<void()>& step1,
              const std::function<void()>& step2);

    /// The preview's full-resolution pass started, or finished with a picture.
    void PassStarted() { passClock.restart(); }
    void PassFinished();

private:
    int step1Delay = 10;
    int step2Delay = 500;
    bool step1Sent = true;
    bool step2Sent = true;
    QElapsedTimer passClock;
    qint64 lastPassMs = 0;
    /// A pass was cancelled for a newer value since the last picture.
    bool passCancelled = false;
};

} // namespace didora
