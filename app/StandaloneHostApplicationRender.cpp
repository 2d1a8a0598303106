// StandaloneHostApplication: rendering to disk, the no-window mode, and the
// render server's start and renders for the plug-in host.

#include "app/StandaloneHostApplication.h"
#include "effects/framework/parameters/FrameworkCodes.h"

#include "app/CommandLine.h"
#include "app/FilterWindowAccess.h"
#include "app/PresetLookup.h"
#include "app/RenderAndSaveToDiskDelegate.h"
#include "app/RenderServer.h"
#include "app/StandAloneProgressAbort.h"
#include "app/StandaloneHostAdapter.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/ProgressAbortDelegate.h"
#include "effects/framework/RenderDelegate.h"
#include "effects/framework/Renderer.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/DebugSupport.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"

#include <QCoreApplication>
#include <QMap>

#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include <string>

namespace didora {

namespace {

/// The installed effect of `code`; null when the program has none.
const EffectCatalogEntry* CatalogEntryOf(int32_t code)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

/// An effect code for a message: its four characters in quotes when they are
/// all printable, else the number.
QString EffectCodeText(int32_t code)
{
    const std::string characters = FourCCToString(code);
    for (char c : characters) {
        if (c < 0x20 || c > 0x7e)
            return QString::number(code);
    }
    return QLatin1Char('\'') + QString::fromLatin1(characters.data(), 4) + QLatin1Char('\'');
}

/// A message that does not fail the run: on stderr without a window.
void ShowNotice(const QString& text)
{
    MessageBoxRequest request;
    request.title = QStringLiteral("Didora");
    request.text = text;
    request.icon = QMessageBox::Information;
    request.buttons = QMessageBox::Ok;
    MessageBoxSeam::Show(request);
}

} // namespace

void StandaloneHostApplication::doCommandLineProcessing()
{
    // Nothing is rendered unless exactly one preset was named and read: the
    // images are never overwritten with any other setting.
    if (presetSpecs.size() != 1) {
        FailAndQuit(presetSpecs.isEmpty()
                        ? tr("Nothing was rendered: without a window exactly one preset is needed, named as "
                             "-s:\"factory|<category>|<name>\" or -s:\"user|<category>|<name>\".")
                        : tr("Nothing was rendered: without a window exactly one preset is applied, but %1 were "
                             "named.")
                              .arg(presetSpecs.size()));
        return;
    }
    const PresetSpec spec = CommandLine::ParsePresetSpec(presetSpecs.first());
    if (!spec.valid) {
        FailAndQuit(tr("Nothing was rendered: the preset \"%1\" is not of the form kind|category|name.")
                        .arg(presetSpecs.first()));
        return;
    }
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!generalFilter || !hostAdapter || !bridge) {
        FailAndQuit(tr("General error processing image.  Reinstalling the product may fix the problem. (2)"));
        return;
    }
    QString presetError;
    ParameterMap presetRead;
    if (PresetLookup::Load(*bridge, spec, presetError, &presetRead).Code() != KWResult::Done) {
        FailAndQuit(tr("Nothing was rendered: %1").arg(presetError));
        return;
    }
    // A preset without an effect code keeps the current effect, which in a
    // run without a window is the registered default; the user is told,
    // since the preset's own folder may suggest another effect.
    const int32_t effect = ParameterValueAsInt(bridge->currentParameters, kFilterModeCode);
    const EffectCatalogEntry* entry = CatalogEntryOf(effect);
    if (!entry) {
        FailAndQuit(tr("Nothing was rendered: the preset \"%1\" names the effect %2, which this program does not "
                       "have.")
                        .arg(spec.name, EffectCodeText(effect)));
        return;
    }
    if (!SettingEffectCode(presetRead)) {
        ShowNotice(tr("The preset \"%1\" names no effect: it is rendered with the default effect, %2.")
                       .arg(spec.name, QCoreApplication::translate("QObject", entry->displayName)));
    }
    // The current setting, completed with every default, is what the
    // preset's effect renders with.
    const ParameterMap parameters = bridge->currentParameters;

    const QList<int> named = hostAdapter->ImageIds();
    if (named.isEmpty()) {
        FailAndQuit(tr("Nothing was rendered: no image file was named."));
        return;
    }
    QMap<int, QString> paths;
    for (int id : named)
        paths.insert(id, hostAdapter->ImagePath(id));
    // One JPEG file: its pixels are decoded on a thread of their own while
    // the render begins with what it makes from the selection alone. A read
    // that fails before they come is done again below, where a file that
    // cannot be read is reported; one that fails later is reported by the
    // render's load in the same words.
    auto* standalone = qobject_cast<StandaloneHostAdapter*>(hostAdapter);
    std::shared_ptr<ArrivingRead> arriving;
    if (named.size() == 1 && standalone && ImageIO::FormatForPath(paths.value(named.first())) == ImageIO::FormatJpeg) {
        try {
            arriving = std::make_shared<ArrivingRead>(paths.value(named.first()));
        } catch (const std::system_error&) {
            arriving.reset(); // no thread: read below
        }
    }
    boost::shared_ptr<ImageIO> readWhole;
    if (arriving && !arriving->Coming()) {
        std::exception_ptr failure;
        readWhole = arriving->Finish(failure);
        arriving.reset();
    }
    if (arriving)
        standalone->SetCurrentImageRead(named.first(), nullptr);
    else if (readWhole)
        standalone->SetCurrentImageRead(named.first(), readWhole);
    else
        hostAdapter->SetCurrentImage(named.first(), false);
    // Making an image current drops files that cannot be read; each one is
    // reported here, with its reason, rather than left out silently.
    const QList<int> remaining = hostAdapter->ImageIds();
    QStringList dropped;
    if (auto* standalone = qobject_cast<StandaloneHostAdapter*>(hostAdapter))
        dropped = standalone->TakeLoadFailures();
    if (dropped.isEmpty()) {
        for (int id : named) {
            if (!remaining.contains(id))
                dropped << QObject::tr("Unable to load '%1'.").arg(paths.value(id));
        }
    }
    if (!dropped.isEmpty())
        ReportFailure(dropped.join(QLatin1Char('\n')));
    if (remaining.isEmpty()) {
        exitStatus = 1;
        onQuitApp();
        return;
    }
    for (int id : remaining)
        hostAdapter->SetImageParameters(id, parameters);
    // The current image was read above to see that it loads: its render
    // takes that reading rather than reading the file a second time (and
    // the adapter no longer holds a picture that nothing shows).
    if (standalone) {
        const int current = hostAdapter->CurrentImageId();
        firstReadPath = hostAdapter->ImagePath(current);
        firstRead = standalone->TakeCurrentImageIO();
    }
    firstArriving = std::move(arriving);
    RenderFilesToDisk(hostAdapter->ImageIds());
}

void StandaloneHostApplication::RenderFilesToDisk(QList<int> filesToRender)
{
    const bool multiple = hostAdapter && hostAdapter->HasMultipleImages();
    // Without a window nothing shows progress or offers Cancel: no dialog is
    // made (the first widget would load the fonts, which such a run never
    // needs, before the render could begin).
    std::optional<StandAloneProgressAbort> dialog;
    if (showUi) {
        dialog.emplace(multiple);
        dialog->show();
    }
    RenderAndSaveToDiskDelegate delegate(dialog ? &*dialog : nullptr, QString(), QString());
    if (firstRead)
        delegate.UseLoaded(firstReadPath, firstRead);
    firstRead.reset();
    if (firstArriving)
        delegate.UseArriving(firstArriving);
    firstArriving.reset();
    Renderer renderer;
    const KWResult result = renderer.RenderAndSaveFiles(delegate, filesToRender);
    if (delegate.ReportedErrors() || result.Code() != KWResult::Done)
        exitStatus = 1;
    // The window's history entry counts a run whose render reached the disk.
    if (historyEntry && delegate.CompletedFiles() > 0)
        historyEntry();
    historyEntry = {};
    onQuitApp();
}

void StandaloneHostApplication::startAsServer()
{
    const RenderServerMakers& server = InstalledRenderServer();
    if (!server.makeHostAdapter || !server.makeRenderDelegate) {
        FailAndQuit(tr("The render server for the filter plug-in is not part of this build of %1.")
                        .arg(ProductFolderName()));
        return;
    }
    try {
        hostAdapter = server.makeHostAdapter(serverName, clientPid);
    } catch (const std::exception& e) {
        // No link to the plug-in: the start fails as any failed start does.
        DebugLogString(std::string(e.what()) + "\n");
        ReportFailure(tr("A general error occurred at runtime. Please try again."));
        exitStatus = -1;
        quitting = true;
        exit(exitStatus);
        return;
    }
    generalFilter = CreateGeneralFilter(hostAdapter, 0);
    // The dialog is shown while the host's layer is read, where it can be shown.
    hostAdapter->SetBackgroundLoading(WindowsCanBeShown());
    connect(hostAdapter, &IHostAdapter::exitApplication, this, &StandaloneHostApplication::onQuitApp);
    connect(hostAdapter, &IHostAdapter::showUI, this, &StandaloneHostApplication::RunUI);
    connect(hostAdapter, &IHostAdapter::activateUI, this, [this] { FilterWindowAccess::Activate(mainWindow); });
    connect(this, &StandaloneHostApplication::filterDialogCanceled, this, &StandaloneHostApplication::onCancel);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, this, &StandaloneHostApplication::onOK);
    connect(this, &StandaloneHostApplication::filterDialogCanceled, hostAdapter, &IHostAdapter::onCancel);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, hostAdapter, &IHostAdapter::onOK);
    connect(hostAdapter, &IHostAdapter::RenderFiles, this, &StandaloneHostApplication::RenderFilesToHost);
    // A dialog that could not be shown counts as cancelled: the plug-in is
    // told, and the server keeps serving until the plug-in ends it.
    connect(this, &StandaloneHostApplication::filterDialogFailed, this,
            &StandaloneHostApplication::filterDialogCanceled);
}

void StandaloneHostApplication::RenderFilesToHost(QList<int> filesToRender)
{
    const RenderServerMakers& server = InstalledRenderServer();
    if (filesToRender.isEmpty() || !hostAdapter || !server.makeRenderDelegate)
        return;
    auto* progress = dynamic_cast<ProgressAbortDelegate*>(hostAdapter);
    const std::unique_ptr<RenderDelegate> delegate = server.makeRenderDelegate(progress);
    Renderer renderer;
    const KWResult result = renderer.RenderFilesForHost(*delegate, filesToRender);
    hostAdapter->onFinishedRendering(filesToRender.first(), result.Code());
}

} // namespace didora
