// FilterWindow: the strip of opened images. Images reach it from the host
// (at start, and whenever files are added: a later start of the program
// hands its files to this window), choosing an item makes its image current
// with its own setting, and each item shows its image rendered with that
// image's setting once the preview of it has finished (StripThumbnails).

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"
#include "ui/preview/ThumbnailWidget.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace didora {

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
    // Until its thumbnail is rendered an item shows the placeholder.
    const Image<unsigned char> placeholder = thumbnails.Placeholder(imageStrip->ItemSize());
    const int firstRow = imageStrip->count();
    for (int id : ids) {
        // Its thumbnail is made anew.
        thumbnails.Store(id, StripThumbnailRecord());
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
            panes.ShowBatchArea(false);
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
    thumbnails.MarkDue();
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
    thumbnails.MarkDue();
    return switched;
}

void FilterWindow::MaximumItemSizeChanged(int)
{
    if (imageStrip)
        imageStrip->CollectItems();
    thumbnails.MarkDue();
}

boost::shared_ptr<KWImageBuffer> FilterWindow::ReadThumbnailSource(int id, PixelFormat& format)
{
    IHostAdapter* host = Host();
    if (!host)
        return boost::shared_ptr<KWImageBuffer>();
    format = PixelFormat(ColorModelUnspecified, 0, false);
    return host->LoadImageFile(id, format);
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
        thumbnails.Render(host, host->CurrentImageId());
}

} // namespace didora
