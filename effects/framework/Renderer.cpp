#include "effects/framework/Renderer.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/RenderDelegate.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/UsageReport.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/parameters/ValueText.h"
#include "image/core/FourCC.h"
#include "image/core/LargeBlock.h"
#include "image/qt/ImageResize.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace didora {

namespace {

/// Resize filter 3: the Lanczos-2 main lobe, widened by the reduction.
constexpr int32_t kReductionFilter = 3;

bool g_batchRunning = false;

class BatchInProgress {
public:
    BatchInProgress() : acquired(!g_batchRunning && !IsRenderJobRunning())
    {
        if (acquired)
            g_batchRunning = true;
    }
    ~BatchInProgress()
    {
        if (acquired)
            g_batchRunning = false;
    }
    BatchInProgress(const BatchInProgress&) = delete;
    BatchInProgress& operator=(const BatchInProgress&) = delete;

    const bool acquired;
};

/// The English text of a language map when it has a non-empty one, else the
/// single-language text.
QString EnglishOr(const ParameterMap& parameters, int32_t languageMapCode, int32_t textCode)
{
    if (parameters.contains(languageMapCode)) {
        const QString english = parameters.value(languageMapCode).toMap().value(QStringLiteral("en-us")).toString();
        if (!english.isEmpty())
            return english;
    }
    return ParameterValueAsString(parameters, textCode);
}

/// The loaded image reduced so that its longer side is at most `limit`
/// pixels, with the three rectangles scaled alike and kept inside it. An
/// image within the limit is returned as it is. Result codes of the resize
/// other than 0 come back in `result` with a null image.
boost::shared_ptr<KWImageBuffer> LimitSize(const boost::shared_ptr<KWImageBuffer>& image, int limit,
                                           const PixelFormat& format, Rect& filterRect, Rect& imageRect,
                                           Rect& selectionRect, KWResult& result)
{
    result = KWResult::Done;
    const int32_t longer = std::max(image->Width(), image->Height());
    if (limit < 1 || longer <= 0)
        return image;
    const double x = static_cast<double>(limit) / longer;
    if (x >= 1.0)
        return image; // never enlarged: the rectangles would leave the source
    if (image->bytesPerSample != 1 && image->bytesPerSample != 2)
        throw std::logic_error("final render: images have 8 or 16 bits per sample");

    const Rect bounds = Rect::Intersection(image->bounds.Scaled(x), image->bounds);
    filterRect = Rect::Intersection(filterRect.Scaled(x), bounds);
    imageRect = Rect::Intersection(imageRect.Scaled(x), bounds);
    selectionRect = Rect::Intersection(selectionRect.Scaled(x), bounds);

    boost::shared_ptr<KWImageBuffer> reduced(new KWImageBuffer(bounds, image->bytesPerSample, image->channels));
    PixelFormat f = format;
    f.UpdateSamplesPerPixel();
    result = ResizeImage(*reduced, *image, image->bytesPerSample, f, image->bounds, bounds, kReductionFilter,
                         QThread::idealThreadCount());
    if (result.Code() != KWResult::Done)
        return boost::shared_ptr<KWImageBuffer>();
    return reduced;
}

} // namespace

QString Renderer::RenderFailureText(const QString& path, KWResult result, bool toFile)
{
    QString text;
    switch (result.Code()) {
    case KWResult::Cancelled:
        text = QCoreApplication::translate("Renderer", "%1: rendering was cancelled.");
        break;
    case KWResult::OutOfMemory:
        text = QCoreApplication::translate("Renderer", "%1: there was not enough memory to render this image.");
        break;
    default:
        text = QCoreApplication::translate("Renderer", "%1: this image could not be rendered.");
        break;
    }
    text = text.arg(path);
    if (toFile)
        text += QLatin1Char(' ') + QCoreApplication::translate("Renderer", "The file was not changed.");
    return text;
}

KWResult Renderer::RenderAndSaveFiles(RenderDelegate& delegate, const QList<int>& ids)
{
    return RunBatch(delegate, ids, false);
}

KWResult Renderer::RenderFilesForHost(RenderDelegate& delegate, const QList<int>& ids)
{
    return RunBatch(delegate, ids, true);
}

KWResult Renderer::RunBatch(RenderDelegate& delegate, const QList<int>& ids, bool forHost)
{
    KWResult result = KWResult::Failed;
    // All renders share one abort flag: a second batch must not start inside
    // the first one's event loops.
    BatchInProgress batch;
    if (!batch.acquired)
        return result;
    GeneralFilter* general = GeneralFilter::Instance();
    if (!general || !general->hostAdapter || !general->filter)
        return result;
    IHostAdapter* host = general->hostAdapter;

    const boost::shared_ptr<Filter> filter = MakeDidoraFilter(general->filter->kind);
    if (!filter)
        return result;
    QStringList paths;
    for (int id : ids)
        paths << host->ImagePath(id);
    if (!delegate.BeginBatch(paths))
        return result;

    QString errors;
    for (int i = 0; i < ids.size(); ++i) {
        const int id = ids.at(i);
        const QString path = host->ImagePath(id);
        const ParameterMap parameters = host->ImageParameters(id);
        const int state = host->ImageState(id);
        delegate.BeginFile(i, path, parameters);

        // Whatever fails for one file (out of memory while the output or the
        // stages are made included) fails that file alone, with its own line;
        // nothing leaves the batch through the caller's event loop.
        try {
            RenderJob job;
            job.delegate = &delegate;
            job.filter = filter;
            job.scale = 1.0;
            job.multithreaded = true;
            job.parameters = parameters;
            job.isStandalone = host->IsStandalone();
            job.layerTransparencyIsMask = host->UsesLayerTransparency();
            job.applyFlag = host->ApplyFlag();
            job.imageState = state;
            job.purpose = 0;
            job.keepSourceOutside = true; // the destination is saved whole
            job.sourceMayBeResult = true; // an unchanged picture is saved from the source

            boost::shared_ptr<KWImageBuffer> loaded;
            // A file whose pixels are still being decoded while the render
            // begins: its load is ended (waited for) before anything else
            // reads the delegate's image, also when the render throws.
            struct LoadEnding {
                RenderDelegate* delegate = nullptr;
                ~LoadEnding()
                {
                    if (!delegate)
                        return;
                    boost::shared_ptr<KWImageBuffer> dropped;
                    QString ignored;
                    delegate->EndLoadImage(dropped, ignored);
                }
            } loadEnding;
            if (forHost) {
                job.host = host;
                job.pixelFormat = host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
                job.filterRect = host->FilterBounds();
                job.selectionRect = host->SelectionBounds();
                job.imageRect = host->ImageBounds();
            } else {
                PixelFormat format(ColorModelUnspecified, 0, false, 1, 1);
                Rect filterRect, imageRect, selectionRect;
                std::shared_ptr<const SourceArrival> arrival;
                if (delegate.MaximumImageSize() < 1 &&
                    delegate.BeginLoadImage(loaded, arrival, format, filterRect, imageRect, selectionRect)) {
                    loadEnding.delegate = &delegate;
                    job.sourceArrival = arrival;
                } else {
                    delegate.LoadImage(loaded, errors, format, filterRect, imageRect, selectionRect);
                }
                if (!loaded)
                    continue;
                KWResult resized;
                const boost::shared_ptr<KWImageBuffer> renderSource = LimitSize(
                    loaded, delegate.MaximumImageSize(), format, filterRect, imageRect, selectionRect, resized);
                if (!renderSource) {
                    result = resized;
                    errors += RenderFailureText(path, resized, true) + QLatin1Char('\n');
                    continue;
                }
                const IntPoint size =
                    filter->CopySize(0, parameters, IntPoint(renderSource->Width(), renderSource->Height()));
                job.pixelFormat = format;
                job.pixelFormat.UpdateSamplesPerPixel();
                job.filterRect = filterRect;
                job.selectionRect = selectionRect;
                job.imageRect = imageRect;
                job.source = renderSource;
                job.destination.reset(new KWImageBuffer(Rect(0, 0, std::max(size.x, 0), std::max(size.y, 0)),
                                                        renderSource->bytesPerSample, renderSource->channels));
            }

            const QDateTime start = QDateTime::currentDateTime();
            const KWResult before = result;
            result = RunRenderJob(job);
            if (loadEnding.delegate) {
                // The load's own failure is what the file gets, whatever the
                // render made of pixels that never all came.
                loadEnding.delegate = nullptr;
                delegate.EndLoadImage(loaded, errors);
                job.sourceArrival.reset();
                if (!loaded) {
                    result = before; // as a load that fails before any render
                    continue;
                }
            }
            // The pages the render's working images kept for its later ones
            // go back now: the save and the next file's load would only hold
            // them beside their own.
            ReleaseKeptLargeBlocks();
            // A file is saved only when the render wrote every one of its pixels
            // (a setting whose effect renders nothing would otherwise save memory
            // that was never written over the user's picture).
            const boost::shared_ptr<KWImageBuffer> rendered = job.ResultIsSource() ? job.source : job.destination;
            if (!forHost && result.Code() == KWResult::Done && !job.ResultIsSource() && !job.DestinationFullyWritten())
                result = KWResult::Failed;
            ReportFinalRender(result, start, loaded, parameters);
            if (result.Code() == KWResult::Done)
                delegate.SaveImage(forHost ? boost::shared_ptr<KWImageBuffer>() : rendered, result, errors);
            else
                errors += RenderFailureText(path, result, !forHost) + QLatin1Char('\n');
        } catch (const std::bad_alloc&) {
            result = KWResult::OutOfMemory;
            errors += RenderFailureText(path, result, !forHost) + QLatin1Char('\n');
        } catch (const std::exception&) {
            result = KWResult::Failed;
            errors += RenderFailureText(path, result, !forHost) + QLatin1Char('\n');
        }
        if (result.Code() == KWResult::Cancelled)
            break;
    }
    delegate.ReportErrors(errors);
    return result;
}

void Renderer::ReportFinalRender(KWResult result, const QDateTime& start, const boost::shared_ptr<KWImageBuffer>& image,
                                 const ParameterMap& parameters, UsageReport* report)
{
    UsageReport* reporter = report ? report : InstalledUsageReport();
    if (!reporter)
        return;
    const QString group = QStringLiteral("FinalRender");
    reporter->writeReport();
    reporter->addEntry(group, QStringLiteral("Result"), QStringLiteral("%1").arg(result.Code()));
    if (result.Code() == KWResult::Done) {
        GeneralFilter* general = GeneralFilter::Instance();
        IHostAdapter* host = general ? general->hostAdapter : nullptr;
        const QString name = EnglishOr(parameters, kSettingNamesCode, kSettingNameCode);
        const QString category = EnglishOr(parameters, kSettingCategoriesCode, kSettingCategoryCode);
        reporter->addEntry(group, QStringLiteral("Category"), EscapeFileNameCharacters(category));
        reporter->addEntry(group, QStringLiteral("Setting"), EscapeFileNameCharacters(name));
        reporter->addEntry(group, QStringLiteral("SettingModified"),
                           ParameterValueAsBool(parameters, kSettingModifiedCode) ? QStringLiteral("YES")
                                                                                  : QStringLiteral("NO"));
        reporter->addEntry(group, QStringLiteral("SettingType"),
                           ParameterValueAsBool(parameters, kUserSettingCode) ? QStringLiteral("UserSetting")
                                                                              : QStringLiteral("FactorySetting"));
        reporter->addEntry(group, QStringLiteral("FilterUsed"),
                           general && general->filter
                               ? general->filter->InternalNameOf(ParameterValueAsInt(parameters, kFilterModeCode))
                               : QString());
        const qint64 ms = start.msecsTo(QDateTime::currentDateTime());
        reporter->addEntry(group, QStringLiteral("TimeTaken"),
                           QStringLiteral("%1").arg(GeneralNumberText(ms / 1000.0)));
        reporter->addEntry(group, QStringLiteral("HasMask"),
                           host && host->HasSelectionMask() ? QStringLiteral("YES") : QStringLiteral("NO"));
        const Rect area = image ? image->bounds : (host ? host->FilterBounds() : Rect());
        reporter->addEntry(group, QStringLiteral("Area"), QStringLiteral("%1x%2").arg(area.Width()).arg(area.Height()));
        const int depth = image ? image->bytesPerSample : (host ? host->ImageDepth() : 0);
        reporter->addEntry(group, QStringLiteral("ColorDepth"), QStringLiteral("%1").arg(8 * depth));
        QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        reporter->addEntry(group, QStringLiteral("OutputInNewLayer"),
                           QStringLiteral("%1").arg(settings.value(PreferenceKeys::OutputOnNewLayer, 1).toInt()));
    }
    reporter->writeReport();
}

} // namespace didora
