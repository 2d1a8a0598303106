#include "ui/preview/PreviewTile.h"

#include "effects/framework/DetachedPyramidRead.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/ProcessTask.h"
#include "effects/framework/RenderHelperPool.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/core/RenderException.h"
#include "effects/framework/core/RenderStatus.h"
#include "image/core/ParallelFor.h"
#include "image/qt/ImageResize.h"
#include "ui/preview/CopyMaskBuffer.h"
#include "ui/preview/DisplayWork.h"
#include "ui/preview/HostReadGuard.h"
#include "ui/preview/PreviewServices.h"

#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace didora {

namespace {

/// Same samples in the same places: images of one layout can be reused for
/// each other.
bool SameLayout(const PixelFormat& a, const PixelFormat& b)
{
    return a.colorModel == b.colorModel && a.colorChannels == b.colorChannels && a.hasAlpha == b.hasAlpha &&
           a.alphaStraight == b.alphaStraight && a.alphaLast == b.alphaLast && a.samplesPerPixel == b.samplesPerPixel;
}

/// floor(v + 0.5) as a coordinate, saturated to the 32-bit range.
int32_t RoundCoordinate(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > INT_MIN))
        return r != r ? 0 : INT_MIN;
    return r >= INT_MAX ? INT_MAX : static_cast<int32_t>(r);
}

int32_t FloorCoordinate(double v)
{
    return RoundCoordinate(std::floor(v));
}

int32_t CeilCoordinate(double v)
{
    return RoundCoordinate(std::ceil(v));
}

} // namespace

PreviewTile::PreviewTile(IHostAdapter* host, int divisor, int resampleFilter, QObject* parent)
    : QObject(parent), m_host(host), m_divisor(std::max(1, divisor)), m_resampleFilter(resampleFilter),
      m_parameters(NewParameterMap())
{
    RegisterPreviewErrorMetaType();
    m_context.abortTester = &m_abortTester;
    m_context.purpose = m_divisor > 1 ? 1 : 2;
}

PreviewTile::~PreviewTile()
{
    if (m_watcher)
        m_watcher->disconnect(this);
    if (m_fetchWatcher)
        m_fetchWatcher->disconnect(this);
    for (PictureWork* work : {&m_resultWork, &m_originalWork})
        if (work->watcher)
            work->watcher->disconnect(this);
    Abort();
    m_future.waitForFinished();
    m_fetchFuture.waitForFinished();
    m_resultWork.future.waitForFinished();
    m_originalWork.future.waitForFinished();
}

void PreviewTile::Abort()
{
    m_abortTester.Set(true);
    m_future.cancel();
}

void PreviewTile::SetView(const QRectF& visibleRect, const QRectF& targetRect, int sw, int sh, double zoom)
{
    m_visibleRect = visibleRect;
    m_targetRect = targetRect;
    m_scaledWidth = sw;
    m_scaledHeight = sh;
    m_zoom = zoom;
    ++m_generation;

    const IntPoint size = PreviewOutputSize(m_host);
    Rect render;
    if (zoom >= 2.0 || (m_divisor == 1 && zoom > 1.0))
        render = Rect(0, 0, std::max(1, size.x), std::max(1, size.y));
    else
        render = Rect(0, 0, std::max(1, sw / m_divisor), std::max(1, sh / m_divisor));
    if (!render.SameSize(m_renderRect)) {
        m_sourceStale = true;
        m_readOnTheSpot = false;
        m_readFailed = false;
    }
    m_renderRect = render;
    m_displaySizeRect = Rect(0, 0, std::max(1, sw), std::max(1, sh));
    m_needsSource = true;
    m_resultInvalid = true;
    // Both pixmaps show the old region; they are rebuilt for the new one.
    m_originalPixmap = QPixmap();
    m_resultPixmap = QPixmap();
    if (m_future.isRunning())
        Abort();
}

void PreviewTile::DropSource()
{
    ++m_generation;
    m_sourceStale = true;
    m_needsSource = true;
    m_resultInvalid = true;
    m_source.reset();
    ++m_fetchSerial; // a read under way belongs to the old image
    m_fetchPending = false;
    m_fetchImage.reset();
    m_readOnTheSpot = false;
    m_readFailed = false;
    m_resultImage.reset();
    m_maskBuffer.reset();
    m_fullMask.reset();
    m_scaledMask.reset();
    m_originalPixmap = QPixmap();
    m_resultPixmap = QPixmap();
    ++m_sourcePixels;
    ++m_resultPixels;
    m_originalPicture = DisplayPicture();
    m_resultPicture = DisplayPicture();
    ++m_originalWork.serial; // pictures of the old image are never shown
    m_originalWork.job.reset();
    m_originalWork.failed = false;
    if (m_future.isRunning())
        Abort();
}

bool PreviewTile::FetchSource()
{
    if (!m_needsSource)
        return false;
    if (HostReadDepth() != 0)
        return true; // another read is under way; this one stays due
    HostReadGuard guard;

    const int d = m_zoom >= 2.0 ? 1 : m_divisor;
    m_fetchedTarget = m_targetRect;
    const IntPoint size = PreviewOutputSize(m_host);
    const bool imagePixels = int64_t(m_displaySizeRect.Width()) >= int64_t(d) * size.x ||
                             int64_t(m_displaySizeRect.Height()) >= int64_t(d) * size.y;
    const QRectF& r = imagePixels ? m_visibleRect : m_targetRect;
    Rect sourceRect(RoundCoordinate(r.x() / d), RoundCoordinate(r.y() / d), RoundCoordinate((r.x() + r.width()) / d),
                    RoundCoordinate((r.y() + r.height()) / d));
    sourceRect.Inflate(1);
    sourceRect.Intersect(m_renderRect);
    m_sourceRect = sourceRect;

    const PixelFormat format = m_host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    if (format.colorChannels < 1 || format.samplesPerPixel < 1 || !PreviewHasImage(m_host))
        throw RenderException(); // no image the preview could read
    ++m_generation;
    if (m_sourceStale || !m_source || !SameLayout(m_source->format, format) ||
        !m_source->Bounds().SameSize(m_renderRect)) {
        m_sourceStale = true;
        if (m_readFailed)
            return true; // reported; waits for another scale or image
        // A read from a level the pyramid has not made yet would give other
        // bytes than the picture shown once it is complete: the fetch waits
        // for that level (the renderer retries), so the first picture is the
        // one that stays.
        if (!m_host->PyramidReadIsFinal(IntPoint(m_renderRect.Width(), m_renderRect.Height())))
            return true;
        // A host still reading its picture (the plug-in's server while the
        // layer comes) has no area to render yet: nothing is read, and the
        // fetch stays due until the picture's arrival starts the view over.
        if (m_renderRect.IsEmpty())
            return true;
        if (!m_readOnTheSpot) {
            if (m_fetchPending && m_fetchRect.SameSize(m_renderRect) && SameLayout(m_fetchFormat, format))
                return true; // its pixels are on their way
            if (StartDetachedFetch(format))
                return true;
        }
        ReuseOrCreateImage(m_source, format, m_renderRect);
        ++m_sourcePixels;
        ThrowOnRenderStatus(
            m_host->ReadPyramidPixels(*m_source, IntPoint(m_renderRect.Width(), m_renderRect.Height()), true));
        m_sourceStale = false;
    } else {
        m_source->buffer.bounds = m_renderRect;
    }
    m_originalPixmap = QPixmap();
    m_needsSource = false;
    return true;
}

bool PreviewTile::StartDetachedFetch(const PixelFormat& format)
{
    auto* host = dynamic_cast<DetachedPyramidReads*>(m_host);
    if (!host)
        return false;
    const DetachedPyramidReads::Read read =
        host->DetachPyramidRead(IntPoint(m_renderRect.Width(), m_renderRect.Height()));
    if (!read)
        return false;
    const int serial = ++m_fetchSerial;
    const Rect rect = m_renderRect;
    auto image = std::make_shared<ImagePtr>();
    m_fetchImage = image;
    m_fetchRect = rect;
    m_fetchFormat = format;
    m_fetchPending = true;
    // The image is made on the worker too: its first touch costs as much as
    // the read.
    m_fetchFuture = QtConcurrent::run([read, image, format, rect] {
        try {
            *image = ImagePtr(new Image<unsigned char>(format, rect));
            return read(**image);
        } catch (const std::bad_alloc&) {
            return KWResult(KWResult::OutOfMemory);
        } catch (...) {
            return KWResult(KWResult::Failed);
        }
    });
    auto watcher = std::make_unique<QFutureWatcher<KWResult>>();
    connect(watcher.get(), &QFutureWatcherBase::finished, this, [this, serial] { DetachedFetchFinished(serial); });
    watcher->setFuture(m_fetchFuture);
    if (m_fetchWatcher) {
        m_fetchWatcher->disconnect(this);
        m_fetchWatcher.release()->deleteLater();
    }
    m_fetchWatcher = std::move(watcher);
    return true;
}

void PreviewTile::DetachedFetchFinished(int serial)
{
    if (serial != m_fetchSerial || !m_fetchPending)
        return; // overtaken by a later read or a new image
    m_fetchPending = false;
    const std::shared_ptr<ImagePtr> holder = std::move(m_fetchImage);
    const KWResult result = m_fetchFuture.resultCount() > 0 ? m_fetchFuture.result() : KWResult(KWResult::Failed);
    // A view of another render scale reads again, and an empty one (a host
    // still reading its picture) not at all.
    if (!m_sourceStale || !m_fetchRect.SameSize(m_renderRect) || m_renderRect.IsEmpty())
        return;
    if (result.Code() != KWResult::Done || !holder || !*holder) {
        // Read again here, as without a worker. Should that fail too, it is
        // reported once and the source waits for another scale or image.
        m_readOnTheSpot = true;
        try {
            if (HostReadDepth() != 0)
                return; // the next fetch reads on the spot
            HostReadGuard guard;
            ReuseOrCreateImage(m_source, m_fetchFormat, m_renderRect);
            ++m_sourcePixels;
            ThrowOnRenderStatus(
                m_host->ReadPyramidPixels(*m_source, IntPoint(m_renderRect.Width(), m_renderRect.Height()), true));
        } catch (...) {
            m_source.reset();
            m_readFailed = true;
            const KWResult failure = CurrentPreviewFailure();
            if (failure.Code() != KWResult::Done)
                emit sourceReadFailed(PreviewErrorException(failure));
            return;
        }
    } else {
        m_source = *holder;
    }
    ++m_sourcePixels;
    m_source->buffer.bounds = m_renderRect;
    m_sourceStale = false;
    m_needsSource = true; // the next fetch picks the region of the view shown then
    m_originalPixmap = QPixmap();
    emit sourceArrived();
}

void PreviewTile::ReuseOrCreateImage(ImagePtr& holder, const PixelFormat& format, const Rect& rect)
{
    if (rect.IsEmpty()) {
        holder.reset();
        return;
    }
    // A holder shared with anyone else (a view a cancelled task may still
    // read) is left to them.
    if (holder && holder.use_count() == 1 && SameLayout(holder->format, format) && holder->Bounds().SameSize(rect)) {
        holder->buffer.bounds = rect;
        return;
    }
    holder.reset();
    holder.reset(new Image<unsigned char>(format, rect));
}

PreviewTile::ImagePtr PreviewTile::SourceView(const Rect& area) const
{
    const ImagePtr source = m_source;
    return ImagePtr(new Image<unsigned char>(*source, area), [source](Image<unsigned char>* view) { delete view; });
}

bool PreviewTile::StartPass(bool unseen, bool settled)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return false;
    const Rect filterBounds = m_host->FilterBounds();
    const double scaleX = std::max(1.0, double(filterBounds.Width()) / std::max(1, m_renderRect.Width()));
    const double scaleY = std::max(1.0, double(filterBounds.Height()) / std::max(1, m_renderRect.Height()));
    if (m_future.isRunning()) {
        Abort();
        return false;
    }
    if (m_resultWork.job)
        return false; // the previous pass ends when its picture is there
    // A source still due would render the old view or image; a read under
    // way elsewhere must end before this pass reads the mask.
    if (m_needsSource || !m_source || (HostReadDepth() != 0 && m_host->HasSelectionMask()))
        return false;

    // The previous stage's watcher may still deliver its end: it belongs to
    // no pass any more.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher.release()->deleteLater();
    }
    m_stageRunning = false;
    m_busy = false;
    m_tasks.clear();

    Rect selectionBounds = m_host->SelectionBounds();
    m_parameters = bridge->currentParameters;
    m_abortTester.Set(false);
    emit passStarted();

    const IntPoint size = PreviewOutputSize(m_host);
    const double zx = double(m_displaySizeRect.Width()) / std::max(1, size.x);
    const double zy = double(m_displaySizeRect.Height()) / std::max(1, size.y);
    const bool imagePixels = m_zoom >= 2.0 || (m_divisor == 1 && m_zoom > 1.0);
    Rect selection = selectionBounds;
    if (!imagePixels) {
        selection = Rect(FloorCoordinate(selectionBounds.left * zx) / m_divisor,
                         FloorCoordinate(selectionBounds.top * zy) / m_divisor,
                         CeilCoordinate(selectionBounds.right * zx) / m_divisor,
                         CeilCoordinate(selectionBounds.bottom * zy) / m_divisor);
    }
    selection.Intersect(m_renderRect);
    // A selection that covers nothing (the host allows one) leaves the picture
    // as it is: the pass draws nothing and its mask, which has no pixels, is
    // not read.
    const bool nothingSelected = selectionBounds.IsEmpty();

    if (m_host->HasSelectionMask() && !nothingSelected) {
        HostReadGuard guard;
        if (!m_fullMask) {
            const boost::shared_ptr<KWImageBuffer> buffer = m_host->MaskBuffer();
            if (!buffer || !buffer->data || buffer->channels != 1)
                throw RenderException();
            if (buffer->bytesPerSample == 1) {
                m_maskBuffer = buffer;
            } else {
                boost::shared_ptr<KWImageBuffer> eightBit(new KWImageBuffer(buffer->bounds, 1, 1));
                if (CopyMaskBuffer(PixelFormat(ColorModelGray, 1, false, 1, 1), buffer, *eightBit).Code() !=
                    KWResult::Done)
                    throw RenderException();
                m_maskBuffer = eightBit;
            }
            m_fullMask.reset(new SingleChannelImage<unsigned char>(*m_maskBuffer));
        }
        if (selection.IsEmpty()) {
            // A selection too small for the render scale still covers one pixel.
            const int32_t fx = std::max(1, static_cast<int32_t>(scaleX));
            const int32_t fy = std::max(1, static_cast<int32_t>(scaleY));
            selection = Rect(selectionBounds.left / fx, selectionBounds.top / fy, selectionBounds.left / fx + 1,
                             selectionBounds.top / fy + 1);
            selection.Intersect(m_renderRect);
            if (selection.IsEmpty())
                selection = m_renderRect;
        }
        const IntPoint renderSize(m_renderRect.Width(), m_renderRect.Height());
        if (!m_scaledMask || m_scaledMask->Bounds() != selection || m_scaledMaskSize != renderSize) {
            m_scaledMask.reset();
            m_scaledMask.reset(new SingleChannelImage<unsigned char>(selection));
            m_scaledMaskSize = IntPoint();
            ThrowOnRenderStatus(m_host->ReadThumbnailPixels(*m_scaledMask, renderSize));
            m_scaledMaskSize = renderSize;
        }
    } else {
        m_maskBuffer.reset();
        m_fullMask.reset();
        m_scaledMask.reset();
    }

    RenderContext<unsigned char> context;
    context.filterRect = filterBounds;
    context.selectionRect = selectionBounds;
    context.imageRect = m_host->ImageBounds();
    context.referenceRect = filterBounds;
    context.scaledFilterRect = m_renderRect;
    context.outputRect = m_renderRect;
    context.scaledSelectionRect = selection;
    context.scaledMask = m_scaledMask.get();
    context.fullMask = m_fullMask.get();
    context.parameters = &m_parameters;
    context.abortTester = &m_abortTester;
    context.inverseScale = std::max(scaleX, scaleY);
    context.layerTransparencyIsMask = m_host->UsesLayerTransparency() && m_source->format.hasAlpha;
    context.notFinalRender = true;
    context.purpose = m_divisor > 1 ? 1 : 2;
    context.imageState = m_host->ImageState(m_host->CurrentImageId());
    context.chunkIndex = 0;
    context.chunkCount = 1;
    context.applyFlag = m_host->ApplyFlag();
    context.unseen = unseen;
    context.settled = settled && !unseen;
    m_context = context;

    RenderPipeline<unsigned char>& pipeline = bridge->filter->RenderPipelineUint8();
    pipeline.Begin(1);
    pipeline.BuildStages(m_parameters);
    m_stages = pipeline.Stages();
    if (!SumStageWeights(m_stages, m_context, m_totalWeight))
        throw RenderException();
    m_passRect = nothingSelected ? Rect()
                                 : bridge->filter->ExpandRenderRect(selection, m_context.imageRect,
                                                                    m_context.inverseScale, m_parameters);
    m_passRect.Intersect(m_renderRect);
    m_passRect.Intersect(m_sourceRect);
    InstallRenderHelperPool();

    m_doneWeight = 0.0;
    m_stageWeight = 0.0;
    m_currentStage = 0;
    m_busy = true;
    m_errorReported = false;
    m_renderedGeneration = m_generation;
    advanceStage();
    return true;
}

bool PreviewTile::CancelIfRunning()
{
    if (m_future.isRunning()) {
        Abort();
        return false;
    }
    return true;
}

bool PreviewTile::IsBusy() const
{
    return m_busy || m_future.isRunning();
}

double PreviewTile::Progress() const
{
    if (!(m_totalWeight > 0.0) || !std::isfinite(m_totalWeight))
        return 0.0;
    const double least = LeastTaskProgress(m_tasks);
    return std::clamp((least * m_stageWeight + m_doneWeight) / m_totalWeight, 0.0, 1.0);
}

void PreviewTile::OnFutureCanceled()
{
    m_busy = false;
    m_currentStage = m_stages.size();
}

void PreviewTile::ReportError(KWResult code)
{
    if (m_errorReported)
        return;
    m_errorReported = true;
    emit renderingError(PreviewErrorException(code));
}

void PreviewTile::AbandonPass()
{
    m_future.cancel();
    m_context.source.reset();
    m_tasks.clear();
    if (!m_future.isRunning())
        m_busy = false;
}

void PreviewTile::advanceStage()
{
    if (m_stageRunning) {
        // A stage ended: every stage's result counts, not only the last one's.
        m_stageRunning = false;
        if (m_future.isCanceled()) {
            m_busy = false;
            m_currentStage = m_stages.size();
            return;
        }
        const KWResult result = m_future.resultCount() > 0 ? m_future.result() : KWResult(KWResult::Done);
        m_context.source.reset();
        if (result.Code() == KWResult::Failed || result.Code() == KWResult::OutOfMemory) {
            m_busy = false;
            m_tasks.clear();
            ReportError(result);
            return;
        }
        if (result.Code() != KWResult::Done) {
            m_busy = false; // cancelled: ends quietly
            m_tasks.clear();
            return;
        }
    }
    while (m_currentStage < m_stages.size() && !m_passRect.IsEmpty()) {
        if (!m_source || m_generation != m_renderedGeneration) {
            m_future.cancel();
            m_busy = false;
            m_tasks.clear();
            emit forcePipelineRerun();
            return;
        }
        RenderStage<unsigned char>& stage = *m_stages[m_currentStage];
        try {
            // Stages of a pass build on each other's output: it is made at
            // the first stage only.
            if (!m_context.output)
                ReuseOrCreateImage(m_stageOutput, m_source->format, m_passRect);
            StageSources<unsigned char> sources;
            sources.readArea = [this](const Rect& area, ImagePtr& image) {
                image = SourceView(area);
                return KWResult(KWResult::Done);
            };
            sources.readWhole = [this](KWImageBuffer& extra) {
                HostReadGuard guard;
                return m_host->ReadInputPixelsAtSize(extra, IntPoint(extra.Width(), extra.Height()));
            };
            const KWResult prepared =
                SetUpStage(stage, m_passRect, IntPoint(m_renderRect.Width(), m_renderRect.Height()), m_context,
                           m_stageOutput, std::max(1, QThread::idealThreadCount()), sources, m_tasks);
            ThrowOnRenderStatus(prepared);
            m_doneWeight += m_stageWeight;
            m_stageWeight = stage.Weight(&m_context);
            ++m_currentStage;
            if (m_tasks.empty())
                continue;
            m_future =
                QtConcurrent::mappedReduced<KWResult>(m_tasks, ProcessTask<unsigned char>(), CombineResults,
                                                      QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce);
            auto watcher = std::make_unique<QFutureWatcher<KWResult>>();
            connect(watcher.get(), &QFutureWatcherBase::finished, this, &PreviewTile::advanceStage);
            connect(watcher.get(), &QFutureWatcherBase::canceled, this, &PreviewTile::OnFutureCanceled);
            watcher->setFuture(m_future);
            if (m_watcher) {
                m_watcher->disconnect(this);
                m_watcher.release()->deleteLater();
            }
            m_watcher = std::move(watcher);
            m_stageRunning = true;
            return;
        } catch (const std::bad_alloc&) {
            AbandonPass();
            emit renderingError(PreviewErrorException(KWResult::OutOfMemory));
            return;
        } catch (const RenderAbortException&) {
            AbandonPass();
            return;
        } catch (const RenderException&) {
            AbandonPass();
            emit renderingError(PreviewErrorException(KWResult::Failed));
            return;
        } catch (...) {
            AbandonPass();
            return;
        }
    }
    FinishPass();
}

void PreviewTile::FinishPass()
{
    m_busy = false;
    m_tasks.clear();
    if (m_generation != m_renderedGeneration || !m_source)
        return;
    // Where the host can hand its display correction over, the result is put
    // together and its picture made on a worker; the pass ends when they are
    // there, and what is shown until then stays.
    if (!m_sourceRect.IsEmpty()) {
        auto job = std::make_shared<DisplayJob>();
        job->source = m_source;
        job->output = m_context.output;
        job->resultRect = m_sourceRect;
        job->pixels = m_resultPixels + 1;
        if (StartPicture(m_resultWork, job, m_resultPicture, &PreviewTile::ResultPictureFinished)) {
            ++m_resultPixels;
            m_context.output.reset();
            m_busy = true;
            return;
        }
    }
    try {
        ++m_resultPixels;
        ReuseOrCreateImage(m_resultImage, m_source->format, m_sourceRect);
        if (m_resultImage) {
            m_resultImage->CopyRectFrom(*m_source, m_sourceRect);
            if (m_context.output)
                m_resultImage->CopyRectFrom(*m_context.output, m_context.output->Bounds());
        }
    } catch (const std::bad_alloc&) {
        m_resultImage.reset();
        m_context.output.reset();
        emit renderingError(PreviewErrorException(KWResult::OutOfMemory));
        return;
    }
    m_context.output.reset();
    m_resultPixmap = QPixmap();
    m_resultInvalid = false;
    emit processDone();
}

void PreviewTile::SetScreenPoint(const QPoint& screenPoint)
{
    m_lastScreenPoint = screenPoint;
    m_screenPointKnown = true;
}

const QPixmap* PreviewTile::ResultPixmap(const QPoint& screenPoint)
{
    SetScreenPoint(screenPoint);
    if (m_resultInvalid || !m_resultImage)
        return nullptr;
    if (m_resultPixmap.isNull())
        MakeDisplayPixmap(m_resultImage, m_resultPixels, m_resultPicture, m_resultPixmap, screenPoint);
    return &m_resultPixmap;
}

const QPixmap* PreviewTile::OriginalPixmap(const QPoint& screenPoint)
{
    SetScreenPoint(screenPoint);
    if (m_needsSource)
        FetchSource();
    // After a fetch deferred by another read, a source of the same view and
    // scale is still good to show; anything else would be shown in the wrong
    // place.
    const bool current = !m_needsSource || (m_fetchedTarget == m_targetRect && !m_sourceStale);
    if (m_originalPixmap.isNull() && m_source && current && m_source->Bounds().SameSize(m_renderRect)) {
        // The first picture of an image is made whole: on a worker where it
        // can be (drawn when it arrives). Later ones mostly copy the part of
        // the last one still in view, here.
        const std::shared_ptr<DisplayJob>& pending = m_originalWork.job;
        const bool underWay = pending && !m_needsSource && pending->image == m_source &&
                              pending->pixels == m_sourcePixels && pending->geometry == CurrentGeometry(screenPoint);
        const auto job = std::make_shared<DisplayJob>();
        job->image = m_source;
        job->pixels = m_sourcePixels;
        if (!underWay && (!m_originalPicture.picture.isNull() || m_needsSource || m_originalWork.failed ||
                          !StartPicture(m_originalWork, job, m_originalPicture, &PreviewTile::OriginalPictureFinished)))
            MakeDisplayPixmap(m_source, m_sourcePixels, m_originalPicture, m_originalPixmap, screenPoint);
    }
    return &m_originalPixmap;
}

PreviewTile::DisplayGeometry PreviewTile::CurrentGeometry(const QPoint& screenPoint) const
{
    const QRectF& t = m_fetchedTarget;
    DisplayGeometry g;
    g.displayRect = Rect(static_cast<int32_t>(t.x()), static_cast<int32_t>(t.y()),
                         static_cast<int32_t>(t.x() + t.width()), static_cast<int32_t>(t.y() + t.height()));
    g.displayRect.Intersect(m_displaySizeRect);
    g.renderRect = m_renderRect;
    g.displaySizeRect = m_displaySizeRect;
    g.screenPoint = screenPoint;
    g.resampleFilter = m_resampleFilter;
    return g;
}

void PreviewTile::MakeDisplayPixmap(const ImagePtr& image, uint64_t pixels, DisplayPicture& kept, QPixmap& target,
                                    const QPoint& screenPoint)
{
    const DisplayGeometry geometry = CurrentGeometry(screenPoint);
    if (geometry.displayRect.IsEmpty() || !image) {
        m_displayImage.reset();
        kept = DisplayPicture();
        return;
    }
    IHostAdapter* host = m_host;
    const QImage shown =
        MakeDisplayPicture(*image, pixels, geometry, kept, m_displayImage,
                           [host](Image<unsigned char>& part, const IntPoint& position, uint32_t* destination) {
                               host->ColorCorrectForDisplay(part, position, destination);
                           });
    target = PixmapOfDisplayPicture(shown, kept.opaque);
}

QImage PreviewTile::MakeDisplayPicture(const Image<unsigned char>& image, uint64_t pixels,
                                       const DisplayGeometry& geometry, DisplayPicture& kept, ImagePtr& scratch,
                                       const Correction& correct)
{
    const Rect& displayRect = geometry.displayRect;
    // Blue, green, red, alpha bytes are QImage's ARGB32 in memory; the host
    // writes them straight into the picture, which the pixmap then shows.
    // The picture of two paints ago is written again when no pixmap shows
    // it any more: fresh memory costs its first touch.
    const QSize size(displayRect.Width(), displayRect.Height());
    QImage picture = ImageToWriteWhole(std::move(kept.spare), size, QImage::Format_ARGB32);
    kept.spare = QImage();

    Rect overlap;
    if (kept.pixels == pixels && kept.renderRect == geometry.renderRect &&
        kept.displaySizeRect == geometry.displaySizeRect && kept.screenPoint == geometry.screenPoint &&
        !kept.picture.isNull())
        overlap = Rect::Intersection(kept.area, displayRect);
    bool opaque = true;
    if (overlap.IsEmpty()) {
        opaque = MakeDisplayPart(image, displayRect, displayRect, geometry, picture, scratch, correct);
    } else {
        const QImage& previous = kept.picture;
        const size_t rowBytes = static_cast<size_t>(overlap.Width()) * 4;
        for (int32_t y = overlap.top; y < overlap.bottom; ++y)
            std::memcpy(picture.scanLine(y - displayRect.top) + (overlap.left - displayRect.left) * 4,
                        previous.constScanLine(y - kept.area.top) + (overlap.left - kept.area.left) * 4, rowBytes);
        opaque = kept.opaque;
        // What came into view: the bands above and below the kept part, and
        // beside it.
        const Rect parts[] = {
            Rect(displayRect.left, displayRect.top, displayRect.right, overlap.top),
            Rect(displayRect.left, overlap.bottom, displayRect.right, displayRect.bottom),
            Rect(displayRect.left, overlap.top, overlap.left, overlap.bottom),
            Rect(overlap.right, overlap.top, displayRect.right, overlap.bottom),
        };
        for (const Rect& part : parts)
            if (!part.IsEmpty())
                opaque = MakeDisplayPart(image, part, displayRect, geometry, picture, scratch, correct) && opaque;
    }
    // Every alpha byte 255: RGB32, the raster pixmap's own opaque form, which
    // it shows as it is. (Told ARGB32, it would look for a translucent pixel
    // and copy the picture to RGB32 on finding none.)
    if (opaque)
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    kept.spare = std::move(kept.picture);
    kept.picture = picture;
    kept.opaque = opaque;
    kept.area = displayRect;
    kept.renderRect = geometry.renderRect;
    kept.displaySizeRect = geometry.displaySizeRect;
    kept.screenPoint = geometry.screenPoint;
    kept.pixels = pixels;
    if (opaque) {
        kept.premultiplied = QImage();
        kept.premultipliedSpare = QImage();
        return picture;
    }
    const QImage shown = PremultipliedForPixmap(picture, std::move(kept.premultipliedSpare));
    kept.premultipliedSpare = std::move(kept.premultiplied);
    kept.premultiplied = shown;
    return shown;
}

bool PreviewTile::MakeDisplayPart(const Image<unsigned char>& image, const Rect& part, const Rect& area,
                                  const DisplayGeometry& geometry, QImage& picture, ImagePtr& scratch,
                                  const Correction& correct)
{
    ReuseOrCreateImage(scratch, image.format, part);
    HelperPoolScope helpers(&DisplayHelpers());
    // Only these display pixels are computed, in cells on the pool with this
    // thread taking part (the same bytes as one resample of the whole).
    if (geometry.renderRect.SameSize(geometry.displaySizeRect) ||
        ResizeImage(scratch->buffer, image.buffer, 1, image.format, geometry.renderRect, geometry.displaySizeRect,
                    geometry.resampleFilter, std::max(1, QThread::idealThreadCount()))
                .Code() != KWResult::Done)
        scratch->Resample(image, geometry.renderRect, geometry.displaySizeRect, geometry.resampleFilter);

    const IntPoint position(geometry.screenPoint.x(), geometry.screenPoint.y());
    const int32_t width = part.Width();
    if (width == area.Width()) {
        // Whole rows: written in place.
        correct(*scratch, position, reinterpret_cast<uint32_t*>(picture.scanLine(part.top - area.top)));
    } else {
        std::vector<uint32_t> corrected(static_cast<size_t>(width) * part.Height());
        correct(*scratch, position, corrected.data());
        for (int32_t y = part.top; y < part.bottom; ++y)
            std::memcpy(picture.scanLine(y - area.top) + (part.left - area.left) * 4,
                        corrected.data() + static_cast<size_t>(y - part.top) * width, static_cast<size_t>(width) * 4);
    }
    if (!image.format.hasAlpha)
        return true; // the host writes 255
    QRgb all = 0xff000000u;
    for (int32_t y = part.top; y < part.bottom; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y - area.top)) + (part.left - area.left);
        for (int32_t x = 0; x < width; ++x)
            all &= row[x];
    }
    return qAlpha(all) == 255;
}

bool PreviewTile::StartPicture(PictureWork& work, const std::shared_ptr<DisplayJob>& job, DisplayPicture& kept,
                               void (PreviewTile::*finished)(int))
{
    auto* detached = dynamic_cast<DetachedPyramidReads*>(m_host);
    if (!detached || !m_screenPointKnown || !DisplayWorkers())
        return false;
    const DisplayGeometry geometry = CurrentGeometry(m_lastScreenPoint);
    if (geometry.displayRect.IsEmpty())
        return false;
    Correction correct = detached->DetachDisplayCorrection();
    if (!correct)
        return false;
    job->geometry = geometry;
    job->correct = std::move(correct);
    job->generation = m_generation;
    // The kept picture goes to the worker and comes back made anew; a
    // pixmap shown meanwhile keeps its own reference to what it shows.
    job->kept = std::move(kept);
    kept = DisplayPicture();
    job->scratch = std::move(work.scratch);
    work.job = job;
    const int serial = ++work.serial;
    work.future = QtConcurrent::run(DisplayWorkers(), [job] {
        try {
            if (job->source) {
                // A pass's result: its source with the last stage's output
                // over it.
                auto result = ImagePtr(new Image<unsigned char>(job->source->format, job->resultRect));
                result->CopyRectFrom(*job->source, job->resultRect);
                if (job->output)
                    result->CopyRectFrom(*job->output, job->output->Bounds());
                job->output.reset();
                job->image = result;
            }
        } catch (const std::bad_alloc&) {
            job->outOfMemory = true;
            return;
        } catch (...) {
            return;
        }
        try {
            job->shown =
                MakeDisplayPicture(*job->image, job->pixels, job->geometry, job->kept, job->scratch, job->correct);
        } catch (...) {
            job->failed = true;
        }
    });
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    connect(watcher.get(), &QFutureWatcherBase::finished, this,
            [this, serial, finished] { (this->*finished)(serial); });
    watcher->setFuture(work.future);
    if (work.watcher) {
        work.watcher->disconnect(this);
        work.watcher.release()->deleteLater();
    }
    work.watcher = std::move(watcher);
    return true;
}

std::shared_ptr<PreviewTile::DisplayJob> PreviewTile::TakePicture(PictureWork& work, int serial)
{
    if (serial != work.serial || !work.job)
        return {};
    std::shared_ptr<DisplayJob> job = std::move(work.job);
    work.scratch = std::move(job->scratch);
    return job;
}

void PreviewTile::ResultPictureFinished(int serial)
{
    const std::shared_ptr<DisplayJob> job = TakePicture(m_resultWork, serial);
    if (!job)
        return;
    m_busy = false;
    // A view or image that changed meanwhile makes the result stale, as it
    // would have the pass (the owner was asked to run again).
    if (job->generation != m_generation || job->source != m_source)
        return;
    if (!job->image) {
        m_resultImage.reset();
        emit renderingError(PreviewErrorException(job->outOfMemory ? KWResult::OutOfMemory : KWResult::Failed));
        return;
    }
    m_resultImage = job->image;
    m_resultPixmap = QPixmap();
    if (!job->failed) {
        m_resultPicture = std::move(job->kept);
        m_resultPixmap = PixmapOfDisplayPicture(job->shown, m_resultPicture.opaque);
    }
    // else made when first drawn, as without a worker
    m_resultInvalid = false;
    emit processDone();
}

void PreviewTile::OriginalPictureFinished(int serial)
{
    const std::shared_ptr<DisplayJob> job = TakePicture(m_originalWork, serial);
    if (!job)
        return;
    if (job->failed) {
        // Made in the next paint, as without a worker.
        m_originalWork.failed = true;
        emit originalPictureArrived();
        return;
    }
    const bool current = job->image == m_source && job->pixels == m_sourcePixels && !m_needsSource &&
                         job->geometry == CurrentGeometry(m_lastScreenPoint);
    if (current || m_originalPicture.picture.isNull())
        m_originalPicture = std::move(job->kept);
    if (!current)
        return; // the next paint asks again
    m_originalPixmap = PixmapOfDisplayPicture(job->shown, m_originalPicture.opaque);
    emit originalPictureArrived();
}

} // namespace didora
