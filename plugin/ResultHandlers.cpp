// The handlers that end the plug-in's waits and carry the render's outcome
// and progress into the host: OK, Cancel, render finished, progress.

#include "plugin/FilterGlobals.h"

#include "image/core/KWResult.h"
#include "ipc/Messages.h"
#include "plugin/PluginModule.h"

#include <algorithm>
#include <cmath>

namespace didora::plugin {

namespace {

// A bound of the host's progress bar as ten-thousandths; a value the
// descriptor made unusable (not finite) falls back to the default.
int64_t ProgressBound(double value, double fallback)
{
    if (!std::isfinite(value))
        value = fallback;
    return static_cast<int64_t>(std::clamp(value, 0.0, 1.0) * 10000.0);
}

} // namespace

void FilterGlobals::OnOK(const MessageSlot&)
{
    EndWaitDialog();
    requestLoopRunning = false;
    // Bringing the host's window to the top is the host's business here.
    Post(msgHideUI());
    runResult = KWResult::Done;
}

void FilterGlobals::OnCancel(const MessageSlot&)
{
    EndWaitDialog();
    requestLoopRunning = false;
    SendExit();
    runResult = KWResult::Cancelled;
}

void FilterGlobals::OnRenderFinished(const MessageSlot& message)
{
    requestLoopRunning = false;
    const msgRenderFinished m = msgRenderFinished::Decode(message.data());
    runResult = KWResult::FromCode(m.result).Code();
}

void FilterGlobals::OnProgress(const MessageSlot& message)
{
    const msgProgress m = msgProgress::Decode(message.data());
    if (m.done >= 0) {
        // The server always sends a total of 1000; anything else not above 0
        // cannot be divided by.
        if (m.total <= 0 || !filterRecord || !filterRecord->progressProc)
            return;
        const int64_t s = ProgressBound(progressStart, 0.0);
        const int64_t e = ProgressBound(progressEnd, 1.0);
        const int64_t done = s + static_cast<int64_t>(m.done) * (e - s) / m.total;
        filterRecord->progressProc(static_cast<int32_t>(std::clamp<int64_t>(done, INT32_MIN, INT32_MAX)), 10000);
        return;
    }
    // An abort poll: answered only when the user asked the host to stop.
    if (filterRecord && filterRecord->abortProc && filterRecord->abortProc()) {
        msgProgress answer;
        answer.done = 0;
        answer.total = 1000;
        Post(answer);
    }
}

} // namespace didora::plugin
