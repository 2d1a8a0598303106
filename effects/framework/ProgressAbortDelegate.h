#pragma once
// The interface through which a host or a batch shows render progress and
// asks for cancellation. Called on the UI thread.

namespace didora {

class ProgressAbortDelegate {
public:
    virtual ~ProgressAbortDelegate() = default;
    /// The user or the host wants the render stopped.
    virtual bool IsAborted() = 0;
    /// Progress of the current render, 0..1.
    virtual void SetProgress(double fraction) = 0;
    /// Share of the files of a batch done, 0..1.
    virtual void SetBatchProgress(double fraction) = 0;
};

} // namespace didora
