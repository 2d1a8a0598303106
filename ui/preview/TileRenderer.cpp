/*
 * Turns change requests into render passes on two tiles and picks the picture to show. A request
 * enters at Step1. In progressive mode it starts the low-resolution tile, whose processDone leads
 * through LowResProcessingDone to ProcessFullRes; otherwise the full-resolution tile starts
 * directly. A start that cannot happen yet is remembered, in m_lowResPending for the
 * low-resolution pass and in the running m_fullResTimer for the other, and is tried again from
 * there. SetView must have given the tiles their geometry before a pass is of use, and it also
 * fixes which of the two modes applies.
 */
#include "ui/preview/TileRenderer.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/preview/PreviewServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>

#include <algorithm>
#include <climits>
#include <cmath>

namespace didora {

namespace {

constexpr int kLowResRetryMs = 20;
constexpr int kFullResRetryMs = 5;
constexpr int64_t kProgressAfterMs = 1000;
constexpr double kProgressiveBelowZoom = 2.0;

/// Display size of an image side: max(1, floor(side * zoom + 0.5)),
/// saturated to the int range.
int ScaledSide(int side, double zoom)
{
    // Halves round up: a side of 5 at zoom 0.5 gives floor(2.5 + 0.5) = 3.
    const double v = std::floor(side * zoom + 0.5);
    // Written as a negated comparison so that NaN lands here too and never reaches the cast.
    if (!(v >= 1.0))
        return 1;
    // The limit is tested before the cast, because converting a double outside int's range is
    // undefined.
    return v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}

/// One axis of the image in the viewport: where it is drawn and which
/// display pixels are visible.
struct AxisLayout {
    int offset = 0;
    double targetStart = 0.0;
    double targetLength = 0.0;
};

/// An image side of `scaled` display pixels no longer than the viewport's
/// is centred and wholly visible; a longer one starts at the viewport's
/// edge and shows the visible part.
AxisLayout LayOutAxis(int scaled, int viewport, double visibleStart, double visibleLength, double zoom)
{
    AxisLayout axis;
    if (scaled <= viewport) {
        // An odd remainder leaves the spare pixel at the far edge: 301 pixels in a viewport of 800
        // start at 249.
        axis.offset = (viewport - scaled) / 2;
        axis.targetLength = scaled;
    } else {
        // The start is rounded but the length below is cut off: at zoom 1.5 a visible start of 33
        // becomes 50, and a visible length of 101 becomes 151.
        axis.targetStart = std::floor(zoom * visibleStart + 0.5);
        axis.targetLength = static_cast<int>(zoom * visibleLength);
    }
    return axis;
}

void ZeroWatch(Stopwatch& watch)
{
    if (watch.IsRunning())
        watch.Stop();
    watch.Reset();
}

} // namespace

TileRenderer::TileRenderer(IHostAdapter* host, QObject* parent)
    : QObject(parent), m_host(host), m_lowRes(host, 3, 1), m_fullRes(host, 1, 5)
{
    connect(&m_lowRes, &PreviewTile::processDone, this, &TileRenderer::LowResProcessingDone);
    connect(&m_fullRes, &PreviewTile::processDone, this, &TileRenderer::FullResProcessingDone);
    connect(&m_lowRes, &PreviewTile::renderingError, this, &TileRenderer::processError);
    connect(&m_fullRes, &PreviewTile::renderingError, this, &TileRenderer::processError);
    connect(&m_lowRes, &PreviewTile::forcePipelineRerun, this, &TileRenderer::forwardRerunRequest);
    connect(&m_fullRes, &PreviewTile::forcePipelineRerun, this, &TileRenderer::forwardRerunRequest);
    connect(&m_lowRes, &PreviewTile::sourceReadFailed, this, &TileRenderer::sourceReadFailed);
    connect(&m_fullRes, &PreviewTile::sourceReadFailed, this, &TileRenderer::sourceReadFailed);
    // A start refused for want of its source goes ahead here without waiting for the single shot.
    // That shot still fires later, finds m_lowResPending cleared and does nothing.
    connect(&m_lowRes, &PreviewTile::sourceArrived, this, [this] {
        emit newPixmapAvailable(); // its unfiltered picture can be drawn now
        if (m_lowResPending)
            ProcessLowRes();
    });
    connect(&m_fullRes, &PreviewTile::sourceArrived, this, [this] {
        emit newPixmapAvailable();
        // The active timer is the sign that a full-resolution start is waiting; without one, an
        // arriving source only causes a repaint.
        if (m_fullResTimer.isActive())
            ProcessFullRes();
    });
    connect(&m_lowRes, &PreviewTile::originalPictureArrived, this, &TileRenderer::newPixmapAvailable);
    connect(&m_fullRes, &PreviewTile::originalPictureArrived, this, &TileRenderer::newPixmapAvailable);
    m_fullResTimer.setInterval(kFullResRetryMs);
    connect(&m_fullResTimer, &QTimer::timeout, this, &TileRenderer::ProcessFullRes);
}

TileRenderer::~TileRenderer() = default;

bool TileRenderer::ProgressiveSetting()
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    GeneralFilter* bridge = GeneralFilter::Instance();
    // The key is looked up in the filter's own subgroup; with no filter loaded it is read from the
    // dialog's group itself.
    if (bridge && bridge->filter)
        settings.beginGroup(bridge->filter->InternalName());
    return settings.value(PreferenceKeys::UseProgressivePreview, true).toBool();
}

QPoint TileRenderer::SetView(const QRectF& exposed, const QRectF& sceneRect, const QRectF& viewport, double zoom)
{
    // Decided once per view: a changed preference takes effect at the next SetView. A zoom of
    // exactly 2.0 is already not progressive.
    m_progressive = ProgressiveSetting() && zoom < kProgressiveBelowZoom;
    const QRectF visible = exposed.intersected(sceneRect);
    const int vw = static_cast<int>(viewport.width());
    const int vh = static_cast<int>(viewport.height());
    const IntPoint size = PreviewOutputSize(m_host);
    const int sw = ScaledSide(size.x, zoom);
    const int sh = ScaledSide(size.y, zoom);

    const AxisLayout x = LayOutAxis(sw, vw, visible.x(), visible.width(), zoom);
    const AxisLayout y = LayOutAxis(sh, vh, visible.y(), visible.height(), zoom);
    const QRectF target(x.targetStart, y.targetStart, x.targetLength, y.targetLength);

    // The old passes are stopped before the tiles get the new geometry. No pass is started here;
    // that takes a Step1 or a start already waiting for its retry.
    m_repeat = false;
    m_lowRes.CancelIfRunning();
    m_fullRes.CancelIfRunning();
    ZeroWatch(m_lowResWatch);
    ZeroWatch(m_fullResWatch);
    m_lowRes.SetView(visible, target, sw, sh, zoom);
    m_fullRes.SetView(visible, target, sw, sh, zoom);
    return QPoint(x.offset, y.offset);
}

void TileRenderer::CancelAll()
{
    m_repeat = false;
    m_lowRes.CancelIfRunning();
    m_fullRes.CancelIfRunning();
    ZeroWatch(m_lowResWatch);
    ZeroWatch(m_fullResWatch);
}

void TileRenderer::CancelAndWait()
{
    CancelAll();
    if (!m_lowRes.IsBusy() && !m_fullRes.IsBusy())
        return;
    // The tiles learn of their tasks' end through events; turn the loop
    // (without user input) until both are idle.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!m_lowRes.IsBusy() && !m_fullRes.IsBusy())
            loop.quit();
    });
    poll.start(1);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TileRenderer::DropSources()
{
    m_lowRes.DropSource();
    m_fullRes.DropSource();
}

bool TileRenderer::ShowProgress() const
{
    return !m_repeat && m_fullRes.IsBusy() && m_fullResWatch.ElapsedMs() > kProgressAfterMs;
}

bool TileRenderer::StartRepeat()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    // The order matters: the filter is used only after the null checks before it. The parameters
    // must equal those of the shown result, since a repeat for another setting would change the
    // picture unannounced.
    if (m_progressive || m_lowRes.IsBusy() || m_fullRes.IsBusy() || m_fullResTimer.isActive() || m_lowResPending ||
        !m_fullRes.Result() || m_fullRes.ResultInvalid() || !bridge || !bridge->filter ||
        !(bridge->currentParameters == m_fullRes.PassParameters()) ||
        !bridge->filter->RenderPipelineUint8().KeepsMoreOnRepeat())
        return false;
    // Set before the start, so IsRepeat and ShowProgress already treat the pass as a repeat while
    // it is being started.
    m_repeat = true;
    try {
        // A repeat is optional work, so an exception is dropped and treated like a refused start:
        // the picture shown remains valid.
        if (StartFullRes(true))
            return true;
    } catch (...) {
    }
    m_repeat = false;
    // StartFullRes may have thrown after starting the watch, so it is zeroed here as well.
    ZeroWatch(m_fullResWatch);
    return false;
}

double TileRenderer::Progress() const
{
    return m_fullRes.IsBusy() ? m_fullRes.Progress() : 0.0;
}

bool TileRenderer::StartLowRes()
{
    // Cleared first, so an exception from the fetch leaves no request behind. When false is
    // returned, the callers set it again through RetryLowRes.
    m_lowResPending = false;
    m_lowRes.FetchSource();
    m_lowResWatch.Reset();
    m_lowResWatch.Start();
    if (!m_lowRes.StartPass()) {
        ZeroWatch(m_lowResWatch);
        return false;
    }
    emit newPixmapAvailable();
    return true;
}

bool TileRenderer::StartFullRes(bool unseen)
{
    // The timer repeats, and ProcessFullRes cancels a busy full-resolution tile. Left running, it
    // would stop the pass started here at its next tick.
    m_fullResTimer.stop();
    m_fullResWatch.Reset();
    m_fullRes.FetchSource();
    m_fullResWatch.Start();
    // Only a pass that will be seen can be settled. One change made by hand is enough to prevent
    // it, because NoteSettingChange moves to Settled only from None.
    if (!m_fullRes.StartPass(unseen, !unseen && m_changes == SettingChanges::Settled)) {
        ZeroWatch(m_fullResWatch);
        return false;
    }
    // Reached only after a successful start, so a retry still sees the same changes; a repeat does
    // not use them up.
    if (!unseen)
        m_changes = SettingChanges::None;
    return true;
}

void TileRenderer::RetryLowRes()
{
    // Without the flag ProcessLowRes would ignore the shot. Several shots may be outstanding: the
    // first that starts a pass clears the flag and the others return.
    m_lowResPending = true;
    QTimer::singleShot(kLowResRetryMs, this, &TileRenderer::ProcessLowRes);
}

void TileRenderer::Step1()
{
    if (m_repeat) {
        // A repeat gives way at once, unseen.
        m_repeat = false;
        m_fullRes.CancelIfRunning();
        ZeroWatch(m_fullResWatch);
    }
    if (m_progressive) {
        // Raised before the busy check, so a low-resolution pass just finishing does not go on to
        // the full-resolution one for an outdated setting.
        m_lowResPending = true;
        m_fullResTimer.stop();
        m_fullRes.CancelIfRunning();
        // A running low-resolution pass is not cancelled. During a drag it finishes and is shown,
        // then the retry renders the newest setting.
        if (m_lowRes.IsBusy() || m_fullRes.IsBusy()) {
            RetryLowRes();
            return;
        }
        if (!StartLowRes())
            RetryLowRes(); // the source could not be fetched yet
        return;
    }
    // The low-resolution tile can still be busy from an earlier progressive view, so both are
    // checked although only one is about to start.
    if (m_lowRes.IsBusy() || m_fullRes.IsBusy()) {
        m_fullRes.CancelIfRunning();
        m_fullResTimer.start(kFullResRetryMs);
        return;
    }
    if (!StartFullRes())
        m_fullResTimer.start(kFullResRetryMs);
}

template <typename F>
void TileRenderer::Guarded(F&& start)
{
    // Started from the event loop, where no caller could handle an exception. The failure is read
    // inside the handler, while the exception is still current; a code of Done is not reported.
    try {
        start();
    } catch (...) {
        const KWResult failure = CurrentPreviewFailure();
        if (failure.Code() != KWResult::Done)
            emit renderingError(PreviewErrorException(failure));
    }
}

void TileRenderer::ProcessLowRes()
{
    if (!m_lowResPending)
        return;
    if (m_lowRes.ReadFailed()) {
        m_lowResPending = false; // told; nothing to render until the view or image changes
        return;
    }
    m_fullResTimer.stop();
    m_fullRes.CancelIfRunning();
    if (m_lowRes.IsBusy() || m_fullRes.IsBusy()) {
        RetryLowRes();
        return;
    }
    Guarded([this] {
        if (!StartLowRes())
            RetryLowRes();
    });
}

void TileRenderer::ProcessFullRes()
{
    if (m_fullRes.ReadFailed()) {
        // The repeating timer has to be stopped, or it would come back to this check every 5 ms.
        m_fullResTimer.stop();
        return;
    }
    if (m_lowRes.IsBusy() || m_fullRes.IsBusy()) {
        // A full-resolution pass under way is given up for the new request, while a low-resolution
        // one is left to finish. The timer tries again until both are idle.
        m_fullRes.CancelIfRunning();
        m_fullResTimer.start(kFullResRetryMs);
        return;
    }
    Guarded([this] {
        if (!StartFullRes())
            m_fullResTimer.start(kFullResRetryMs);
    });
}

void TileRenderer::LowResProcessingDone()
{
    // CurrentPixmap prefers a valid full-resolution result, so the older one must be invalidated
    // for the new low-resolution picture to appear.
    if (m_progressive)
        m_fullRes.InvalidateResult(); // the fresher low-resolution result is shown
    if (m_lowResWatch.IsRunning())
        m_lowResWatch.Stop();
    emit newPixmapAvailable();
    // Going through the event loop lets the tile's processDone signal return before its busy state
    // is tested. With a newer low-resolution request pending, the full-resolution pass waits for
    // that one.
    if (!m_lowResPending)
        QTimer::singleShot(0, this, &TileRenderer::ProcessFullRes);
}

void TileRenderer::FullResProcessingDone()
{
    if (m_fullResWatch.IsRunning())
        m_fullResWatch.Stop();
    emit FullResCompleted();
    emit newPixmapAvailable();
}

void TileRenderer::SetScreenPoint(const QPoint& screenPoint)
{
    m_lowRes.SetScreenPoint(screenPoint);
    m_fullRes.SetScreenPoint(screenPoint);
}

const QPixmap* TileRenderer::CurrentPixmap(const QPoint& screenPoint)
{
    SetScreenPoint(screenPoint);
    if (!m_fullRes.ResultInvalid())
        return m_fullRes.ResultPixmap(screenPoint);
    // Outside progressive mode a low-resolution result left from an earlier view is passed over,
    // even if still valid.
    if (m_progressive && !m_lowRes.ResultInvalid())
        return m_lowRes.ResultPixmap(screenPoint);
    return SplitOriginalPixmap(screenPoint);
}

const QPixmap* TileRenderer::SplitOriginalPixmap(const QPoint& screenPoint)
{
    SetScreenPoint(screenPoint);
    if (m_fullRes.NeedsSource())
        return m_lowRes.OriginalPixmap(screenPoint);
    const QPixmap* full = m_fullRes.OriginalPixmap(screenPoint);
    // The full-resolution picture may still be on its way from a worker:
    // the low-resolution tile's picture of the same view stands in until
    // it is there, rather than nothing.
    if (full->isNull()) {
        if (const QPixmap* low = m_lowRes.ShownOriginalPixmap())
            return low;
    }
    return full;
}

const QPixmap* TileRenderer::FullOriginalPixmap(const QPoint& screenPoint)
{
    SetScreenPoint(screenPoint);
    return m_fullRes.OriginalPixmap(screenPoint);
}

} // namespace didora
