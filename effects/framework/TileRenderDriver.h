#pragma once
// Renders one RenderJob from start to end. The render area is cut into the
// pipeline's chunks; for every chunk every stage runs in order, its tasks in
// parallel on the global QtConcurrent pool while the calling thread (the UI
// thread) waits in a nested event loop that polls cancellation and reports
// progress every 33 ms. Each finished chunk is written to the job's
// destination before the next one starts; a chunk whose stage fails or is
// cancelled is dropped, chunks written before it stay.
//
// Results (KWResult): 0 done; 1 cancelled; -1 failed; -108 out of memory;
// the worst task result of a stage wins (CombineResults); a failed read,
// mask fetch or write ends the render with its own code. Exceptions while
// setting up (building stages, splitting into chunks, making the masks) leave
// to the caller; inside the chunk loop out of memory gives -108 and any other
// exception -1. The filter's `parameters` become the job's map only when the
// render succeeds.
//
// The context's `source` is valid while its stage runs and `output` while its
// chunk renders: their memory is reused by the next stage and chunk, so
// stages and tasks must not keep them. `source` is read only: when the job's
// stored source already holds the frame's pixels at the render's depth, it
// is a view of that stored source instead of a copy.
//
// One render at a time: cancellation is one process-wide flag
// (FinalRenderingAbort::aborted), cleared when a render starts, so a render
// asked for while another one runs (from inside its nested event loop) is
// refused with -1 and leaves the running one untouched.
//
// Threads: call on the UI thread (any thread with an event loop); the proxy,
// the progress object, the delegate and all image writes of the driver stay
// on it.

#include "effects/framework/FinalRenderingProgress.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/RenderStageTask.h"
#include "image/core/KWResult.h"
#include "image/core/ProgressUpdateSink.h"

#include <QObject>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace didora {

class AbortTester;

/// The depth is the host's ImageDepth, or the stored source's bytesPerSample
/// without a host: 1 runs RunStagesUint8 on the filter's 8-bit pipeline, 2
/// RunStagesUint16 on its 16-bit one; any other depth (and a job without a
/// filter) gives -1 without touching a pipeline.
KWResult RunRenderJob(const RenderJob& job);

/// The driver of one depth; `pipeline` is normally the job's filter's.
KWResult RunStagesUint8(const RenderJob& job, RenderPipeline<unsigned char>& pipeline);
KWResult RunStagesUint16(const RenderJob& job, RenderPipeline<unsigned short>& pipeline);

/// True while a render of these drivers runs (also inside its nested loops).
bool IsRenderJobRunning();

/// The timer target of one stage of one chunk; lives as a child of the
/// stage's event loop.
class RenderStageProxy : public QObject {
    Q_OBJECT
public:
    explicit RenderStageProxy(QObject* parent) : QObject(parent) {}

public slots:
    /// One poll: stops when the render is cancelled; raises the abort flag
    /// when the delegate asks to stop; reports the least progress of the
    /// stage's tasks through the stage's range and the render's per-mille
    /// maximum to the delegate. An exception raised meanwhile cancels the
    /// render.
    void update() { Update(); }

protected:
    virtual void Update() = 0;
};

template <typename T>
class TileRenderProxy : public RenderStageProxy {
public:
    explicit TileRenderProxy(QObject* parent) : RenderStageProxy(parent) {}

    AbortTester* abortTester = nullptr;
    const RenderJob* job = nullptr;
    const std::vector<boost::shared_ptr<RenderStageTask<T>>>* tasks = nullptr;
    boost::shared_ptr<ProgressUpdateSink> stageRange;
    FinalRenderingProgress* progress = nullptr;

protected:
    void Update() override;
};

using Uint8Proxy = TileRenderProxy<unsigned char>;
using Uint16Proxy = TileRenderProxy<unsigned short>;

extern template class TileRenderProxy<unsigned char>;
extern template class TileRenderProxy<unsigned short>;

} // namespace didora
