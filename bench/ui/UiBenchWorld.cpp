/*
 * Builds one shared preview window over a test picture and runs its event loop for the UI
 * benchmarks. The constructor goes step by step, from the picture and its pyramid to the filter
 * bridge and then the window, and leaves `ok` false when a step fails. Callers check `ok` before
 * Renderer, BarePreview or ApplyFactoryDefault, which use the window unchecked. Waiting goes
 * through WaitUntil, which handles events on the calling thread, so slots can run inside these
 * calls.
 */
#include "bench/ui/UiBenchWorld.h"

#include "app/CommandLine.h"
#include "app/PresetLookup.h"
#include "bench/ui/UiBench.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/GeneralFilter.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/TileRenderer.h"
#include "ui/preview/testing/PreviewHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace didora::uibench {

namespace {

const QSize kPreviewSize(1600, 1000);

std::unique_ptr<WindowWorld>& Holder()
{
    static std::unique_ptr<WindowWorld> world;
    return world;
}

} // namespace

WindowWorld& WindowWorld::Get()
{
    std::unique_ptr<WindowWorld>& world = Holder();
    if (!world) {
        // The constructor is private, so std::make_unique could not reach it.
        world.reset(new WindowWorld);
        ReleaseBeforeExit([] { Holder().reset(); });
    }
    return *world;
}

WindowWorld::WindowWorld()
{
    InstallDidoraEffects();
    InstallEffectPanels();
    // Nobody is there to close a message box during a bench; its text goes to stderr and the
    // default answer is returned.
    MessageBoxSeam::SetAnswerer([](const MessageBoxRequest& request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return MessageBoxSeam::DefaultAnswer(request);
    });
    bool pyramid = false;
    // Connected before ShowPicture, so that a signal sent during that call is not missed.
    QObject::connect(&host, &IHostAdapter::ImagePyramidDone, &monitor, [&pyramid] { pyramid = true; });
    host.ShowPicture(bench::MakePhotoPicture());
    if (!WaitUntil([&] { return pyramid; }, 120000))
        return;
    QObject::disconnect(&host, &IHostAdapter::ImagePyramidDone, &monitor, nullptr);
    bridge = CreateGeneralFilter(&host, 0);
    if (!bridge)
        return;
    window = new DidoraUI(nullptr);
    window->PrepareForShow();
    window->resize(1600, 1000);
    window->show();
    ok = window->PreviewScene() != nullptr && window->View();
    if (!ok)
        return;
    // The window grown until its preview is 1600 x 1000, as on a large screen.
    for (int attempt = 0; attempt < 3 && window->View()->viewport()->size() != kPreviewSize; ++attempt) {
        // If the viewport is 1100 x 800, 500 x 200 is missing and the window grows by that much; a
        // viewport that is too large gives a negative difference and shrinks it.
        const QSize missing = kPreviewSize - window->View()->viewport()->size();
        window->resize(window->size() + missing);
        // The result is ignored: `ok` stays true at another size, and the line printed below shows
        // the size reached.
        WaitUntil([&] { return window->View()->viewport()->size() == kPreviewSize; }, 2000);
    }
    std::fprintf(stderr, "preview %d x %d\n", window->View()->viewport()->width(),
                 window->View()->viewport()->height());
}

WindowWorld::~WindowWorld()
{
    // The bare preview works on `host` and goes first; the host is a member and outlives this
    // body.
    m_bare.reset();
    delete window;
    DestroyGeneralFilter(bridge);
}

bool WindowWorld::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The thread sleeps between events as the window's own loop does, so
    // that the render threads have every processor; a timer wakes it every
    // millisecond to look at `done`. A loop that polled without sleeping
    // would take a processor from a pass's cells and lengthen the pass.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    while (!done()) {
        // `done` is tested before the clock, so a condition that already holds succeeds even with
        // a timeout of 0.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void WindowWorld::Spin(double ms)
{
    const double end = bench::NowMs() + ms;
    // The timeout is only a backstop: for 16.7 ms the condition ends the wait, well before 1016
    // ms.
    WaitUntil([end] { return bench::NowMs() >= end; }, int(ms) + 1000);
}

TileRenderer& WindowWorld::Renderer() const
{
    return window->PreviewScene()->Renderer();
}

bool WindowWorld::ApplyFactoryDefault(const QString& effectFolder)
{
    GeneralFilter* b = GeneralFilter::Instance();
    QString error;
    const PresetSpec spec =
        CommandLine::ParsePresetSpec(QStringLiteral("factory|%1/|Factory Default").arg(effectFolder));
    if (PresetLookup::Load(*b, spec, error).Code() != KWResult::Done) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    bool full = false;
    // Connected before the parameters are applied, so that an early completion still counts;
    // disconnected on success and timeout alike, because the lambda writes to a local.
    const QMetaObject::Connection done =
        QObject::connect(&Renderer(), &TileRenderer::FullResCompleted, &monitor, [&full] { full = true; });
    // A copy, so that the argument is not the filter's own map while that is being replaced.
    const ParameterMap setting = b->currentParameters;
    b->ApplyParameters(setting);
    const bool shown = WaitUntil([&] { return full; }, 300000);
    QObject::disconnect(done);
    return shown;
}

PreviewHarness& WindowWorld::BarePreview()
{
    if (!m_bare) {
        // The viewport size is read once here; resizing the window later does not change the bare
        // preview.
        m_bare.reset(new PreviewHarness(&host, window->View()->viewport()->size()));
        m_bare->autoRender = false;
        m_bare->SetZoom(m_bare->FitZoom());
        m_bare->Grab(); // the layout
        m_bare->autoRender = true;
    }
    return *m_bare;
}

} // namespace didora::uibench
