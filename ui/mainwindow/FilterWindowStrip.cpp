// FilterWindow: the strip of opened images. Images reach it from the host
// (at start, and whenever files are added: a later start of the program
// hands its files to this window), choosing an item makes its image current
// with its own setting, and each item shows its image rendered with that
// image's setting once the preview of it has finished.

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/RenderJob.h"
#include "effects/framework/TileRenderDriver.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/Image.h"
#include "ui/mainwindow/WindowState.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <new>

namespace didora {

namespace {

/// The value strip thumbnails hand to the effects as the render's purpose.
const int32_t kStripThumbnailPurpose = 4;

} // namespace

void FilterWindow::updateImagesFromHost()
{
    IHostAdapter* host = Host();
    if (!host)
        return;
    filesAdded(host->ImageIds());
    if (navigatorThumbnail)
        navigatorThumbnail->NewImage();
    connect(host, &IHostAdapter::FilesAdded, this, &FilterWindow::filesAdded, Qt::UniqueConnection);
    if (imageStrip)
        connect(host, &IHostAdapter::FilesRemoved, imageStrip, &MultipleThumbnailsWidget::filesRemoved,
                Qt::UniqueConnection);
}

void FilterWindow::filesAdded(QList<int> ids)
{
    IHostAdapter* host = Host();
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!host || !imageStrip)
        return;
    // Until its thumbnail is rendered an item shows the placeholder; the
    // item keeps its own copy of the pixels.
    const int side = std::max(1, imageStrip->ItemSize());
    const QImage icon = placeholderImage->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB888);
    Image<unsigned char> placeholder(PixelFormat(ColorModelRGB, 3, false), Rect(0, 0, icon.width(), icon.height()));
    for (int y = 0; y < icon.height(); ++y)
        std::memcpy(placeholder.PixelAddress(0, y), icon.constScanLine(y), size_t(icon.width()) * 3);
    const int firstRow = imageStrip->count();
    for (int id : ids) {
        // Its thumbnail is made anew.
        stripThumbnails.insert(id, StripThumbnailRecord());
        // An image opened without a setting of its own starts with the
        // current one.
        if (bridge && host->ImageParameters(id).isEmpty()) {
            ParameterMap copy = NewParameterMap();
            for (auto it = bridge->currentParameters.cbegin(); it != bridge->currentParameters.cend(); ++it)
                copy.insert(it.key(), it.value());
            host->SetImageParameters(id, copy);
        }
        // Each item is named after its own file.
        const QString path = host->ImagePath(id);
        const QString name = path.isEmpty() ? host->ImageName() : QFileInfo(path).fileName();
        imageStrip->AddImageItem(id, placeholder, name, path.isEmpty() ? name : path);
    }
    // Files added again within 3 s do not take the current image away.
    if (!ids.isEmpty() && (!filesAddedClock.isValid() || filesAddedClock.elapsed() > 3000)) {
        filesAddedClock.restart();
        UpdateForNewImageSelected(0, ids.first());
        imageStrip->ScrollToItem(firstRow, QItemSelectionModel::ClearAndSelect, false, false, true);
    }
    const bool several = host->HasMultipleImages();
    ShowBatchControls(several);
    if (several) {
        // A strip the user hid stays hidden.
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        if (!settings.value(MainWindowKeys::BatchWidgetVisible, true).toBool())
            ShowBatchArea(false);
    }
    // Edits reach every image until the user narrows the selection.
    imageStrip->SelectAll(true);
    if (host->IsStandalone() && okButton) {
        if (host->ImageCount() <= 1) {
            okButton->setText(tr("OK"));
            okButton->setToolTip(tr("Applies the filter with the current setting"));
        } else {
            okButton->setText(tr("Finish Batch"));
            okButton->setToolTip(tr("Finish the batch session. The current setting will be applied to any "
                                    "unmodified images in the batch list."));
        }
    }
    stripThumbnailDue = true;
}

bool FilterWindow::UpdateForNewImageSelected(int p_OldFileIndex, int p_NewFileIndex)
{
    IHostAdapter* host = Host();
    if (!host || p_NewFileIndex == -1)
        return false;
    if (imageStrip) {
        const int row = imageStrip->currentRow();
        if (nextImageButton)
            nextImageButton->setEnabled(row < imageStrip->count() - 1);
        if (previousImageButton)
            previousImageButton->setEnabled(row > 0);
    }
    if (p_NewFileIndex == host->CurrentImageId())
        return true;
    if (!host->ImageIds().contains(p_NewFileIndex)) {
        if (previewView)
            previewView->ResetView();
        if (navigatorThumbnail)
            navigatorThumbnail->NewImage();
        UpdateSelectedSettingInTree();
        return true;
    }
    emit rerunFilterComingSoon();
    if (previewScene)
        previewScene->StopRenderingAndWait();
    bool switched = host->SetCurrentImage(p_NewFileIndex, true);
    if (switched) {
        // The image brings its own setting; switching records no undo step.
        GeneralFilter* bridge = GeneralFilter::Instance();
        if (bridge) {
            const ParameterMap own = host->ImageParameters(host->CurrentImageId());
            if (!own.isEmpty())
                bridge->SetParameters(own);
        }
        CopyCurrentParametersToControls();
    } else if (host->ImageIds().contains(p_OldFileIndex)) {
        host->SetCurrentImage(p_OldFileIndex, true);
    }
    ShowCurrentImage();
    UpdateSelectedSettingInTree();
    stripThumbnailDue = true;
    return switched;
}

void FilterWindow::MaximumItemSizeChanged(int)
{
    if (imageStrip)
        imageStrip->CollectItems();
    stripThumbnailDue = true;
}

// ---- strip thumbnails ----

StripThumbnailRecord FilterWindow::StripThumbnail(int id) const
{
    return stripThumbnails.value(id);
}

void FilterWindow::StoreStripThumbnail(int id, const StripThumbnailRecord& record)
{
    stripThumbnails.insert(id, record);
}

boost::shared_ptr<KWImageBuffer> FilterWindow::ReadThumbnailSource(int id, PixelFormat& format)
{
    IHostAdapter* host = Host();
    if (!host)
        return boost::shared_ptr<KWImageBuffer>();
    format = PixelFormat(ColorModelUnspecified, 0, false);
    return host->LoadImageFile(id, format);
}

ThumbnailSourceResult FilterWindow::LoadImageForThumbnail(int id, boost::shared_ptr<Image<unsigned char>>& image)
{
    image.reset();
    try {
        PixelFormat format;
        const boost::shared_ptr<KWImageBuffer> pixels = ReadThumbnailSource(id, format);
        if (!pixels)
            return ThumbnailSourceResult::Unreadable;
        if (pixels->bytesPerSample == 1) {
            // Already 8-bit: the picture is the host's buffer, kept alive
            // with it, rather than a copy of 3 or 4 bytes a pixel.
            image.reset(new Image<unsigned char>(format, *pixels),
                        [pixels](Image<unsigned char>* view) { delete view; });
        } else if (pixels->bytesPerSample == 2) {
            const Image<unsigned short> view(format, *pixels);
            image.reset(new Image<unsigned char>(format, view.Bounds()));
            view.ConvertTo8Bit(*image);
        } else {
            return ThumbnailSourceResult::Unreadable;
        }
    } catch (const std::bad_alloc&) {
        image.reset();
        return ThumbnailSourceResult::OutOfMemory;
    } catch (...) {
        image.reset();
        return ThumbnailSourceResult::Unreadable;
    }
    return ThumbnailSourceResult::Made;
}

void FilterWindow::ReportThumbnailOutOfMemory(int id)
{
    IHostAdapter* host = Host();
    const QString name = host ? QFileInfo(host->ImagePath(id)).fileName() : QString();
    ShowNotifyPanel(1, tr("There is not enough memory to show \"%1\" in the batch list; the image stays in the "
                          "batch and is rendered when you finish.")
                           .arg(name));
}

void FilterWindow::UpdateStripThumbnail()
{
    IHostAdapter* host = Host();
    if (host)
        RenderStripThumbnail(host->CurrentImageId());
}

void FilterWindow::RenderPendingStripThumbnail()
{
    IHostAdapter* host = Host();
    if (stripThumbnailBusy || !imageStrip || !host || !host->IsStandalone() || host->ImageCount() <= 1)
        return;
    const int id = imageStrip->TakeNextPendingFile();
    if (id >= 0)
        RenderStripThumbnail(id);
}

void FilterWindow::RenderStripThumbnail(int id)
{
    if (stripThumbnailBusy)
        return;
    stripThumbnailBusy = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{stripThumbnailBusy};

    IHostAdapter* host = Host();
    if (!imageStrip || !host || !host->IsStandalone() || host->ImageCount() <= 1 || !thumbnailFilter)
        return;
    if (id < 0 || !host->ImageIds().contains(id))
        return;
    // The driver renders one job at a time: the next finished preview tries again.
    if (IsRenderJobRunning()) {
        stripThumbnailDue = true;
        return;
    }
    StripThumbnailRecord record = StripThumbnail(id);
    const ParameterMap parameters = host->ImageParameters(id);
    const int itemSize = imageStrip->ItemSize();
    StripThumbnailGeometry geometry;
    const auto geometryFor = [&](const Rect& bounds) {
        const IntPoint size(bounds.Width(), bounds.Height());
        return ComputeStripThumbnailGeometry(size, thumbnailFilter->CopySize(kStripThumbnailPurpose, parameters, size),
                                             itemSize);
    };
    bool reuse = false;
    if (record.source) {
        geometry = geometryFor(record.imageRect);
        reuse = record.source->Bounds() == geometry.source;
    }
    if (!reuse) {
        boost::shared_ptr<Image<unsigned char>> whole;
        switch (LoadImageForThumbnail(id, whole)) {
        case ThumbnailSourceResult::Made:
            break;
        case ThumbnailSourceResult::Unreadable:
            // The file is gone or broken: it leaves the batch.
            host->RemoveImages(QList<int>() << id);
            imageStrip->filesRemoved(QList<int>() << id);
            return;
        case ThumbnailSourceResult::OutOfMemory:
            ReportThumbnailOutOfMemory(id);
            return;
        }
        try {
            record.format = whole->format;
            record.imageRect = whole->Bounds();
            record.filterRect = whole->Bounds();
            record.selectionRect = whole->Bounds();
            geometry = geometryFor(whole->Bounds());
            record.scale = geometry.scale;
            record.source = ShrinkForStripThumbnail(*whole, geometry.source);
            if (!record.source)
                return;
        } catch (const std::bad_alloc&) {
            ReportThumbnailOutOfMemory(id);
            return;
        }
    }
    StoreStripThumbnail(id, record);

    try {
        Image<unsigned char> output(record.format, geometry.output);
        RenderJob job;
        job.delegate = &thumbnailAbort;
        job.filter = thumbnailFilter;
        job.scale = record.scale;
        job.multithreaded = true;
        job.parameters = parameters;
        job.pixelFormat = record.format;
        job.imageRect = record.imageRect;
        job.filterRect = record.filterRect;
        job.selectionRect = record.selectionRect;
        job.imageState = host->ImageState(id);
        job.purpose = kStripThumbnailPurpose;
        job.isStandalone = host->IsStandalone();
        job.layerTransparencyIsMask = host->UsesLayerTransparency();
        job.source = MakeSharedImageBuffer(new KWImageBuffer(record.source->buffer));
        job.destination = MakeSharedImageBuffer(new KWImageBuffer(output.buffer));
        if (RunRenderJob(job).Code() == KWResult::Done && imageStrip)
            imageStrip->UpdateThumbnail(id, output, true);
    } catch (const std::bad_alloc&) {
        ReportThumbnailOutOfMemory(id);
    }
}

} // namespace didora
