#include "effects/framework/TileRenderDriver.h"

#include "effects/framework/RenderHelperPool.h"

#include "effects/framework/Filter.h"
#include "effects/framework/FinalRenderingAbort.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/ParallelCopy.h"
#include "effects/framework/ProcessTask.h"
#include "effects/framework/ProgressAbortDelegate.h"
#include "effects/framework/RenderInputFacts.h"
#include "effects/framework/RenderStage.h"
#include "effects/framework/RenderStageSetUp.h"
#include "effects/framework/core/RenderStatus.h"
#include "effects/framework/parameters/RenderContext.h"
#include "image/core/Image.h"
#include "image/core/LargeBlock.h"
#include "image/core/ParallelFor.h"
#include "image/core/SampleTraits.h"
#include "image/core/SingleChannelImage.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>


#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace didora {

namespace {

/// Interval of the progress and cancellation poll, in milliseconds.
constexpr int kPollIntervalMs = 33;

std::atomic<bool> g_renderRunning{false};

/// Marks the render as running for its lifetime; `acquired` is false when
/// another render already runs.
class RenderInProgress {
public:
    RenderInProgress() : acquired(!g_renderRunning.exchange(true)) {}
    ~RenderInProgress()
    {
        if (acquired)
            g_renderRunning.store(false);
    }
    RenderInProgress(const RenderInProgress&) = delete;
    RenderInProgress& operator=(const RenderInProgress&) = delete;

    const bool acquired;
};

/// Waits for a stage's tasks before the objects they use are released, on
/// every way out of the stage.
template <typename R>
class FutureGuard {
public:
    explicit FutureGuard(QFuture<R>& future) : m_future(future) {}
    ~FutureGuard()
    {
        if (m_future.isRunning())
            m_future.waitForFinished();
    }
    FutureGuard(const FutureGuard&) = delete;
    FutureGuard& operator=(const FutureGuard&) = delete;

private:
    QFuture<R>& m_future;
};

template <typename T>
using TaskList = std::vector<boost::shared_ptr<RenderStageTask<T>>>;

/// Memory reused by the images of successive chunks and stages of one
/// render. Fresh blocks of chunk size cost a page fault per page on every
/// chunk; one block per role, grown when needed, does not. Images made over a
/// block are valid until the next image is made over the same block.
class ReusedBlock {
public:
    /// An image with `format` over `bounds` whose pixels lie in the block
    /// (not initialised). Throws std::bad_alloc when the block cannot grow or
    /// the image does not fit the 32-bit row and step fields.
    template <typename T>
    boost::shared_ptr<Image<T>> ImageOver(const PixelFormat& format, const Rect& bounds)
    {
        const int32_t channels = format.colorChannels + (format.hasAlpha ? 1 : 0);
        const int64_t rowBytes =
            KWImageBuffer::RoundedRowBytes(bounds.Width(), static_cast<int32_t>(sizeof(T)), channels);
        const int64_t height = std::max<int64_t>(bounds.Height(), 0);
        if (rowBytes > INT32_MAX || (height > 0 && rowBytes > INT64_MAX / height))
            throw std::bad_alloc();
        const size_t bytes = static_cast<size_t>(std::max<int64_t>(rowBytes * height, 1));
        if (bytes > m_size) {
            m_data.reset();
            m_data.reset(Allocate(bytes));
            m_size = bytes;
        }
        const KWImageBuffer view(m_data.get(), static_cast<int32_t>(rowBytes), static_cast<int32_t>(sizeof(T)),
                                 channels, bounds);
        return boost::shared_ptr<Image<T>>(new Image<T>(format, view));
    }

    /// An owning buffer of the block's memory laid out as `view` (an image
    /// made over the block), and the block empty; a null buffer when `view`
    /// does not start at the block.
    KWImageBuffer Release(const KWImageBuffer& view)
    {
        KWImageBuffer owned;
        if (!m_data || view.data != m_data.get())
            return owned;
        owned = KWImageBuffer(m_data.release(), view.rowBytes, view.bytesPerSample, view.channels, view.bounds);
        owned.owns = true;
        m_size = 0;
        return owned;
    }

private:
    static uint8_t* Allocate(size_t bytes) { return static_cast<uint8_t*>(AllocateLargeBlock(bytes)); }

    struct Free {
        void operator()(uint8_t* p) const { FreeLargeBlock(p); }
    };
    std::unique_ptr<uint8_t, Free> m_data;
    size_t m_size = 0;
};

/// Runs the tasks of one stage on the global pool and waits for them in a
/// nested event loop, polled by the stage's proxy. Returns the combined
/// result (0 without tasks).
template <typename T>
KWResult RunStageTasks(const RenderJob& job, const TaskList<T>& tasks, AbortTester& abortTester,
                       const boost::shared_ptr<ProgressUpdateSink>& stageRange, FinalRenderingProgress& progress)
{
    if (tasks.empty())
        return KWResult::Done;

    QEventLoop loop;
    auto* proxy = new TileRenderProxy<T>(&loop);
    proxy->abortTester = &abortTester;
    proxy->job = &job;
    proxy->tasks = &tasks;
    proxy->stageRange = stageRange;
    proxy->progress = &progress;

    QFutureWatcher<KWResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QFuture<KWResult> future = QtConcurrent::mappedReduced<KWResult>(
        tasks, ProcessTask<T>(), CombineResults, QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
    FutureGuard<KWResult> guard(future);
    watcher.setFuture(future);

    QTimer timer;
    timer.setInterval(kPollIntervalMs);
    QObject::connect(&timer, &QTimer::timeout, proxy, &RenderStageProxy::update);
    timer.start();
    if (!watcher.isFinished())
        loop.exec();
    timer.stop();
    future.waitForFinished();
    return future.result();
}

/// Writes the source's pixels over each of `parts` to the job's destination,
/// as a chunk the effect left alone would be written.
template <typename T>
KWResult WriteSourceOver(const RenderJob& job, const std::vector<Rect>& parts, const IntPoint& frameSize,
                         int32_t channels)
{
    for (const Rect& part : parts) {
        if (part.IsEmpty())
            continue;
        KWImageBuffer view;
        if (job.StoredSourceView(part, frameSize, static_cast<int32_t>(sizeof(T)), channels, view)) {
            const KWResult written = job.WriteJobDestination(view);
            if (written.Code() != KWResult::Done)
                return written;
            continue;
        }
        KWImageBuffer copy(part, static_cast<int32_t>(sizeof(T)), channels);
        KWResult result = job.ReadJobSource(copy, frameSize);
        if (result.Code() == KWResult::Done)
            result = job.WriteJobDestination(copy);
        if (result.Code() != KWResult::Done)
            return result;
    }
    return KWResult::Done;
}

/// Pixels of a stored destination outside the render area keep the source, as
/// a host keeps its own pixels there: an effect that draws on part of the
/// image (a star, a shape's surroundings) leaves the rest as it was, and the
/// destination is written whole. Nothing unless the job asks for it
/// (RenderJob::keepSourceOutside), for a host, or without a stored source and
/// destination.
template <typename T>
KWResult KeepSourceOutside(const RenderJob& job, const Rect& area, const Rect& outputRect, const IntPoint& frameSize,
                           int32_t channels)
{
    if (!job.keepSourceOutside || job.host || !job.Destination())
        return KWResult::Done;
    const std::vector<Rect> outside = area.IsEmpty() ? std::vector<Rect>{outputRect} : outputRect.Subtract(area);
    return WriteSourceOver<T>(job, outside, frameSize, channels);
}

/// Waits on the render's thread for a stored source still arriving; the
/// job's delegate is asked meanwhile whether the render is to stop (no event
/// loop turns while it waits), and so is `flag` when given, which a stop
/// then raises. False when the pixels never all come; RenderAbortException
/// when the render is to stop.
bool AwaitJobSource(const RenderJob& job, FinalRenderingAbort* flag = nullptr)
{
    class AskingDelegate : public AbortTester {
    public:
        AskingDelegate(ProgressAbortDelegate* delegate, FinalRenderingAbort* flag) : m_delegate(delegate), m_flag(flag)
        {
        }
        bool IsAborted() override
        {
            if (m_delegate && m_delegate->IsAborted()) {
                if (m_flag)
                    FinalRenderingAbort::aborted.store(true, std::memory_order_relaxed);
                return true;
            }
            return m_flag && m_flag->IsAborted();
        }
        void ThrowIfAborted() override
        {
            if (IsAborted())
                throw RenderAbortException();
        }

    private:
        ProgressAbortDelegate* m_delegate;
        FinalRenderingAbort* m_flag;
    } asking(job.delegate, flag);
    return job.AwaitSource(&asking);
}

/// Whether every alpha sample of the job's stored source over the frame is
/// at the maximum; false when the source is not stored over the frame at the
/// render's depth (a host's pixels are not read for this).
template <typename T>
bool StoredSourceAlphaFull(const RenderJob& job, const PixelFormat& format, const IntPoint& frameSize, int32_t channels,
                           int threads)
{
    KWImageBuffer view;
    const Rect frame(0, 0, frameSize.x, frameSize.y);
    if (!format.hasAlpha || !job.StoredSourceView(frame, frameSize, static_cast<int32_t>(sizeof(T)), channels, view))
        return false;
    try {
        if (!AwaitJobSource(job))
            return false; // the stages' own wait then ends the render
    } catch (const RenderAbortException&) {
        return false;
    }
    const int32_t alpha = format.AlphaIndex();
    constexpr int32_t kRowsPerPart = 64;
    const int parts = (frame.Height() + kRowsPerPart - 1) / kRowsPerPart;
    std::atomic<bool> full{true};
    ParallelFor(parts, threads, [&](int part) {
        const int32_t y1 = std::min(frame.bottom, (part + 1) * kRowsPerPart);
        for (int32_t y = part * kRowsPerPart; y < y1 && full.load(std::memory_order_relaxed); ++y) {
            const T* p = reinterpret_cast<const T*>(view.SampleAddress(0, y)) + alpha;
            for (int32_t x = 0; x < frame.right; ++x, p += view.pixelStep) {
                if (*p != SampleTraits<T>::kMax) {
                    full.store(false, std::memory_order_relaxed);
                    return;
                }
            }
        }
    });
    return full.load();
}

/// A render whose result, by the effect's own rules, is its input: no stage
/// runs. A file render that takes the source as its result
/// (RenderJob::sourceMayBeResult) writes nothing; any other gets the
/// source's pixels where the chunks would have been written, and outside
/// them as KeepSourceOutside says. Returns false (and does nothing) when the
/// effect renders as usual.
template <typename T>
bool LeftAsItIs(const RenderJob& job, const PixelFormat& format, const Rect& area, const Rect& outputRect,
                const IntPoint& frameSize, int32_t channels, int threads, KWResult& result)
{
    // Only an output that is the input's frame can be the input itself.
    if (outputRect != Rect(0, 0, frameSize.x, frameSize.y))
        return false;
    RenderInputFacts facts;
    facts.parameters = &job.parameters;
    facts.selectionMask = job.HasMask();
    facts.hasAlpha = format.hasAlpha;
    facts.layerTransparencyIsMask = job.layerTransparencyIsMask && format.hasAlpha;
    facts.purpose = job.purpose;
    facts.applyFlag = job.applyFlag;
    facts.scaledSelectionRect = job.ScaledSelectionRect();
    facts.scaledFilterRect = job.ScaledFilterRect();
    facts.outputRect = outputRect;
    facts.alphaFull = [&] { return StoredSourceAlphaFull<T>(job, format, frameSize, channels, threads); };
    if (!job.filter->LeavesEveryPixel(facts))
        return false;
    try {
        if (!AwaitJobSource(job)) {
            result = KWResult::Failed;
            return true;
        }
    } catch (const RenderAbortException&) {
        result = KWResult::Cancelled;
        return true;
    }
    if (job.sourceMayBeResult && !job.host && job.source) {
        job.TakeSourceAsResult();
        result = KWResult::Done;
        return true;
    }
    // In pieces, so that a host's pixels pass in parts of bounded size.
    result = WriteSourceOver<T>(job, area.SplitIntoTiles(1000), frameSize, channels);
    if (result.Code() == KWResult::Done)
        result = KeepSourceOutside<T>(job, area, outputRect, frameSize, channels);
    return true;
}

template <typename T>
KWResult RunStages(const RenderJob& job, RenderPipeline<T>& pipeline)
{
    InstallRenderHelperPool();
    RenderInProgress running;
    if (!running.acquired)
        return KWResult::Failed; // would clear the running render's abort flag
    if (!job.filter || !(job.scale > 0.0) || !std::isfinite(job.scale))
        return KWResult::Failed;

    // 1-3: formats, rectangles, output size and render area.
    PixelFormat format = job.pixelFormat;
    format.UpdateSamplesPerPixel();
    const Rect sf = job.ScaledFilterRect();
    const Rect ss = job.ScaledSelectionRect();
    const boost::shared_ptr<KWImageBuffer> destination = job.Destination();
    IntPoint outputSize;
    if (destination)
        outputSize = IntPoint(destination->Width(), destination->Height());
    else
        outputSize = job.filter->CopySize(job.purpose, job.parameters, IntPoint(sf.Width(), sf.Height()));
    const Rect outputRect(0, 0, outputSize.x, outputSize.y);
    const double inverseScale = 1.0 / job.scale;
    const Rect area = Rect::Intersection(
        job.filter->ExpandRenderRect(ss, job.imageRect, inverseScale, job.parameters), outputRect);

    const int workers = job.multithreaded ? std::max(1, QThread::idealThreadCount()) : 1;
    const IntPoint frameSize(sf.Width(), sf.Height());
    const int32_t channels = format.colorChannels + (format.hasAlpha ? 1 : 0);
    KWResult unchanged;
    if (LeftAsItIs<T>(job, format, area, outputRect, frameSize, channels, workers, unchanged)) {
        if (unchanged.Code() == KWResult::Done)
            job.filter->parameters = job.parameters;
        return unchanged;
    }

    // 4-5: stages, chunks, progress and the cleared abort flag.
    pipeline.Begin(1);
    pipeline.BuildStages(job.parameters);
    const std::vector<Rect> chunks = pipeline.SplitIntoChunks(area, job.parameters);
    FinalRenderingProgress progress(chunks);
    FinalRenderingAbort abortTester;

    // 6: masks.
    std::unique_ptr<SingleChannelImage<T>> fullMask;
    std::unique_ptr<SingleChannelImage<T>> scaledMask;
    if (job.HasMask()) {
        fullMask.reset(new SingleChannelImage<T>(job.selectionRect));
        const KWResult fetched = job.FetchSelectionMask(job.selectionRect, fullMask->buffer);
        if (fetched.Code() != KWResult::Done)
            return fetched;
        if (job.scaledMask) {
            scaledMask.reset(new SingleChannelImage<T>(ss));
            const KWResult copied = job.CopyScaledMask(ss, scaledMask->buffer);
            if (copied.Code() != KWResult::Done)
                return copied;
        } else {
            scaledMask.reset(new SingleChannelImage<T>(fullMask->buffer));
        }
    }

    // 7: the context every stage and task sees.
    RenderContext<T> context;
    context.filterRect = job.filterRect;
    context.selectionRect = job.selectionRect;
    context.imageRect = job.imageRect;
    context.referenceRect = job.filterRect;
    context.scaledFilterRect = sf;
    context.outputRect = outputRect;
    context.scaledSelectionRect = ss;
    context.scaledMask = scaledMask.get();
    context.fullMask = fullMask.get();
    context.parameters = &job.parameters;
    context.abortTester = &abortTester;
    context.inverseScale = inverseScale;
    context.layerTransparencyIsMask = job.layerTransparencyIsMask && format.hasAlpha;
    context.notFinalRender = job.purpose != 0;
    context.purpose = job.purpose;
    context.imageState = job.imageState;
    context.applyFlag = job.applyFlag;
    context.chunkCount = static_cast<int32_t>(chunks.size());
    context.sourceArrival = job.sourceArrival.get();

    // 8-9.
    if (chunks.empty()) {
        try {
            if (!AwaitJobSource(job, &abortTester))
                return KWResult::Failed;
        } catch (const RenderAbortException&) {
            return KWResult::Cancelled;
        }
        const KWResult kept = KeepSourceOutside<T>(job, area, outputRect, frameSize, channels);
        if (kept.Code() != KWResult::Done)
            return kept;
        job.filter->parameters = job.parameters;
        return KWResult::Done;
    }

    // A pipeline without stages draws nothing: its chunks would be written
    // (to a file or to the host) with pixels nobody set.
    if (pipeline.Stages().empty())
        return KWResult::Failed;

    ReusedBlock chunkMemory;
    ReusedBlock sourceMemory;
    StageSources<T> sources;
    sources.readArea = [&](const Rect& input, boost::shared_ptr<Image<T>>& image) -> KWResult {
        KWImageBuffer stored;
        if (job.StoredSourceView(input, frameSize, static_cast<int32_t>(sizeof(T)), channels, stored)) {
            // A read would copy these samples unchanged; tasks only read the
            // source, so they read the caller's pixels in place.
            image.reset(new Image<T>(format, stored));
            return KWResult::Done;
        }
        // The same for a host that holds the layer whole: its pixels are read
        // in place, kept alive by the image.
        if (const boost::shared_ptr<const KWImageBuffer> held =
                job.HostSourceView(input, frameSize, static_cast<int32_t>(sizeof(T)), channels, stored)) {
            image.reset(new Image<T>(format, stored), [held](Image<T>* view) { delete view; });
            return KWResult::Done;
        }
        image = sourceMemory.ImageOver<T>(format, input);
        return job.ReadJobSource(image->buffer, frameSize);
    };
    sources.readWhole = [&](KWImageBuffer& extra) {
        return job.ReadJobSource(extra, IntPoint(extra.Width(), extra.Height()));
    };
    try {
        for (size_t i = 0; i < chunks.size(); ++i) {
            context.chunkIndex = static_cast<int32_t>(i);
            boost::shared_ptr<Image<T>> chunkImage = chunkMemory.ImageOver<T>(format, chunks[i]);

            const typename RenderPipeline<T>::StageList stages = pipeline.Stages();
            double totalWeight = 0.0;
            if (!SumStageWeights(stages, context, totalWeight))
                return KWResult::Failed;
            double from = 0.0;
            for (const auto& stage : stages) {
                const double weight = stage->Weight(&context);
                const double share =
                    (totalWeight > 0.0 && std::isfinite(totalWeight) && std::isfinite(weight)) ? weight / totalWeight : 0.0;
                boost::shared_ptr<ProgressUpdateSink> range(new ProgressRange(&progress, from, from + share));

                // A source still arriving: the driver waits here unless the
                // stage's tasks wait themselves and nothing here reads it.
                if (job.sourceArrival &&
                    (!stage->TasksAwaitSource(&context) || stage->OutputStartsAsSource(&context)) &&
                    !AwaitJobSource(job, &abortTester))
                    return KWResult::Failed;
                TaskList<T> tasks;
                const KWResult prepared =
                    SetUpStage(*stage, chunks[i], frameSize, context, chunkImage, workers, sources, tasks);
                if (prepared.Code() != KWResult::Done)
                    return prepared;
                const KWResult result = RunStageTasks<T>(job, tasks, abortTester, range, progress);
                context.source.reset();
                if (result.Code() != KWResult::Done)
                    return result; // the chunk is not written
                from += share;
            }
            context.output.reset();

            // A chunk that is the whole destination becomes its memory: no
            // copy, and the destination's own pages are never touched.
            KWImageBuffer owned;
            if (job.CanTakeDestinationMemory(chunkImage->buffer))
                owned = chunkMemory.Release(chunkImage->buffer);
            if (owned.owns) {
                job.TakeDestinationMemory(std::move(owned));
            } else {
                const KWResult written = job.WriteJobDestination(chunkImage->buffer);
                if (written.Code() != KWResult::Done)
                    return written;
            }
            progress.BeginChunk(static_cast<int>(i) + 1);
        }
        if (!AwaitJobSource(job, &abortTester))
            return KWResult::Failed;
        const KWResult kept = KeepSourceOutside<T>(job, area, outputRect, frameSize, channels);
        if (kept.Code() != KWResult::Done)
            return kept;
    } catch (const std::bad_alloc&) {
        return KWResult::OutOfMemory;
    } catch (const RenderAbortException&) {
        return KWResult::Cancelled; // cancelled while the source was still arriving
    } catch (...) {
        return KWResult::Failed;
    }

    job.filter->parameters = job.parameters;
    return KWResult::Done;
}

} // namespace

template <typename T>
void TileRenderProxy<T>::Update()
{
    if (!abortTester || abortTester->IsAborted())
        return; // nothing more is reported once a render is cancelled
    try {
        ProgressAbortDelegate* delegate = job ? job->delegate : nullptr;
        if (delegate && delegate->IsAborted())
            FinalRenderingAbort::aborted.store(true, std::memory_order_relaxed);
        const double least = tasks ? LeastTaskProgress<T>(*tasks) : 1.0;
        if (stageRange)
            stageRange->SetProgress(least);
        if (delegate && progress && progress->scale > 0)
            delegate->SetProgress(static_cast<double>(progress->maximum) / progress->scale);
    } catch (...) {
        FinalRenderingAbort::aborted.store(true, std::memory_order_relaxed);
    }
}

template class TileRenderProxy<unsigned char>;
template class TileRenderProxy<unsigned short>;

KWResult RunStagesUint8(const RenderJob& job, RenderPipeline<unsigned char>& pipeline)
{
    return RunStages<unsigned char>(job, pipeline);
}

KWResult RunStagesUint16(const RenderJob& job, RenderPipeline<unsigned short>& pipeline)
{
    return RunStages<unsigned short>(job, pipeline);
}

KWResult RunRenderJob(const RenderJob& job)
{
    if (!job.filter)
        return KWResult::Failed;
    const int depth = job.host ? job.host->ImageDepth() : (job.source ? job.source->bytesPerSample : 0);
    if (depth == 1)
        return RunStagesUint8(job, job.filter->RenderPipelineUint8());
    if (depth == 2)
        return RunStagesUint16(job, job.filter->RenderPipelineUint16());
    return KWResult::Failed;
}

bool IsRenderJobRunning()
{
    return g_renderRunning.load();
}

} // namespace didora
