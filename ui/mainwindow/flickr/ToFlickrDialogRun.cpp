// The upload run of the Flickr dialog (render, save, upload), and the
// photoset and group-pool steps that file the uploaded photos.

#include "ui/mainwindow/flickr/ToFlickrDialog.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/Renderer.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/qt/MessageBoxSeam.h"
#include "sharing/flickr/QtFlickr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <new>

namespace didora {

// Fixes the translation context to the bare class name; tr() in this class would look under
// didora::ToFlickrDialog, since the class lives in a namespace.
#define FLICKR_TR(text) QCoreApplication::translate("ToFlickrDialog", text)

namespace {

/// Steps of the bar per image: half for its render, half for its upload.
constexpr int kStepsPerImage = 200;

// Gives null when no filter instance exists; LoadImage treats that the same as a standalone host.
IHostAdapter* Host()
{
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}

// Finds the widget by its grid cell because no member holds it. An empty cell, or one without a
// widget, is skipped. Callers pass fixed rows (7 and 8), so moving rows in the grid means changing
// those numbers too.
void ShowGridLabel(QGridLayout* grid, int row, int column)
{
    if (QLayoutItem* item = grid->itemAtPosition(row, column))
        if (QWidget* widget = item->widget())
            widget->show();
}

} // namespace

QString ToFlickrDialog::RunFolder() const
{
    return runFolder ? runFolder->path() : QString();
}

// Resets the state of the last run, makes the private folder, decides whether the photoset already
// exists, then renders the batch. Uploads start from SaveImage while rendering goes on and may
// outlast this method; the run ends in FinishRunWhenComplete, not here.
void ToFlickrDialog::ProcessAndUpload()
{
    // The disabled upload button doubles as the guard against a second run: rendering spins nested
    // event loops, so this slot could otherwise be entered again halfway through.
    if (imageIds.isEmpty() || !uploadButton->isEnabled())
        return;
    uploadErrors.clear();
    uploadedCount = 0;
    renderedCount = 0;
    cancelled = false;
    // Zero means that no such request is out. UploadNext and AddToPhotoSet test these ids before
    // sending, so a value left from an earlier run would block the new one.
    addPhotoRequestId = 0;
    createPhotoSetRequestId = 0;
    uploadRequestId = 0;
    photoSetId.clear();
    photoSetQueue.clear();
    groupQueue.clear();
    uploadQueue.clear();
    batchSize = 0;
    batchBegun = false;
    currentFileOpen = false;
    runEnded = false;

    // The copies go to a folder of this run alone, made afresh with a name
    // nobody can foresee and readable by the user only.
    RemoveRunFiles();
    // A temporary folder that does not exist gives an empty path, which
    // must not become the root folder.
    const QString temporary = QDir::tempPath();
    if (!temporary.isEmpty() && QFileInfo(temporary).isDir())
        runFolder = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/didora-flickr-XXXXXX"));
    if (!runFolder || !runFolder->isValid()) {
        runFolder.reset();
        ShowError(FLICKR_TR("The photos cannot be prepared for the upload: no temporary folder can be made."));
        return;
    }
    QFile::setPermissions(runFolder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Must come after RemoveRunFiles, which clears exportFolder. OutputPathFor builds the path of
    // each copy from it.
    exportFolder = runFolder->path();

    poolLinkLabel->show();
    // Trimmed before the comparison below, so that " Holiday " finds the existing photoset
    // "Holiday" instead of creating another.
    photoSetCombo->setEditText(photoSetCombo->currentText().trimmed());
    ShowGridLabel(grid, 7, 0);
    const QString name = photoSetCombo->currentText();
    for (int i = 0; i < photoSetCombo->count(); ++i) {
        if (photoSetCombo->itemText(i) == name) {
            // Any value but 0 tells AddToPhotoSet not to create a photoset; -1 does so without
            // standing for a real request. With several photosets of the same title the first in
            // the list is taken. If none matches, the id stays 0 and the typed name becomes a new
            // photoset.
            createPhotoSetRequestId = -1;
            photoSetId = photoSetCombo->itemData(i, Qt::UserRole).toString();
            break;
        }
    }
    uploadButton->setEnabled(false);
    cancelButton->setDefault(true);

    Renderer renderer;
    // Returns when the renderer is through with the batch. Copies may still be queued or in flight
    // then, so the folder must not be removed here after a normal run.
    renderer.RenderAndSaveFiles(*this, imageIds);

    if (!batchBegun && !cancelled) {
        // The renderer refused the batch (another render runs): nothing was
        // rendered, so the run ends here and may be started again.
        RemoveRunFiles();
        progressLabel->hide();
        progressBar->hide();
        uploadButton->setEnabled(true);
        uploadButton->setDefault(true);
        ShowError(FLICKR_TR("The photos cannot be rendered now. Please try again when no other render is running."));
    }
}

// --- the render delegate ---

bool ToFlickrDialog::BeginBatch(const QStringList& paths)
{
    // Tells ProcessAndUpload that the renderer accepted the batch; if it stays false, the run is
    // undone there.
    batchBegun = true;
    batchSize = paths.size();
    renderedCount = 0;
    uploadedCount = 0;
    progressLabel->show();
    progressBar->show();
    progressBar->reset();
    progressBar->setRange(0, kStepsPerImage * batchSize);
    progressBar->setFormat(FLICKR_TR("Uploading : %p%"));
    return RenderAndSaveToDiskDelegate::BeginBatch(paths);
}

// Closes the account of the previous image before the base class moves on to the new one. An image
// for which SaveImage was never reached is thus still counted.
void ToFlickrDialog::BeginFile(int index, const QString& path, const ParameterMap& parameters_)
{
    // The previous image gave nothing to upload when nothing was saved.
    SettleCurrentFile();
    RenderAndSaveToDiskDelegate::BeginFile(index, path, parameters_);
    currentFileOpen = true;
    // The quotes keep a product name with spaces together as one tag, as Flickr separates tags by
    // spaces.
    productTag = QLatin1Char('"') + ProductIdentity::ProductDisplayName() + QLatin1Char('"');
}

void ToFlickrDialog::LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors, PixelFormat& format,
                               Rect& filterRect, Rect& imageRect, Rect& selectionRect)
{
    IHostAdapter* host = Host();
    if (!host || host->IsStandalone()) {
        RenderAndSaveToDiskDelegate::LoadImage(image, errors, format, filterRect, imageRect, selectionRect);
        return;
    }
    // Under the plug-in the image is the host's document.
    format = host->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    filterRect = host->FilterBounds();
    imageRect = host->ImageBounds();
    selectionRect = host->SelectionBounds();
    // The buffer takes its size from the filter bounds and its channel count from the format, so
    // both must be read from the host first.
    boost::shared_ptr<KWImageBuffer> pixels(new KWImageBuffer(filterRect, host->ImageDepth(), format.samplesPerPixel));
    const KWResult read = host->ReadInputPixels(*pixels);
    if (read.Code() != KWResult::Done) {
        // A null image together with the error text marks the failure; a partly read buffer is
        // never handed on.
        image.reset();
        errors += FLICKR_TR("Unable to load '%1': the image could not be read from the host.\n").arg(currentPath);
        return;
    }
    image = pixels;
}

int ToFlickrDialog::MaximumImageSize()
{
    // With no size selected the answer is 0, which means the image's own size.
    return sizeCombo->currentIndex() < 0 ? 0 : sizeCombo->currentData(Qt::UserRole).toInt();
}

// baseName() stops at the first dot: "trip.day1.nef" gives "trip.jpg", and ".nef" gives an empty
// base, hence "photo". If IMG.jpg is still waiting for its upload, the next image of that base
// becomes IMG2.jpg, then IMG3.jpg. A name is free again once its copy has been deleted.
QString ToFlickrDialog::OutputPathFor(const QString& path)
{
    QString base = QFileInfo(path).baseName();
    if (base.isEmpty())
        base = QStringLiteral("photo");
    const QDir folder(exportFolder);
    QString candidate = folder.filePath(base + QStringLiteral(".jpg"));
    // exists() follows links and is false for a dangling one, so links are tested separately;
    // otherwise the copy could be written through the link to its target.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.filePath(base + QString::number(n) + QStringLiteral(".jpg"));
    return candidate;
}

void ToFlickrDialog::SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString& errors)
{
    // After a cancel the image is closed without being counted, and nothing is written once the
    // folder is gone.
    if (cancelled || !runFolder) {
        currentFileOpen = false;
        return;
    }
    // The base class adds its failures to the same text that holds those of earlier images, so
    // only growth during this call shows that this image failed.
    const int errorsBefore = errors.size();
    // Cleared so that the path of the previous image cannot pass for the result of this one when
    // the base class sets none.
    outputPath.clear();
    RenderAndSaveToDiskDelegate::SaveImage(image, result, errors);
    const bool written = result.Code() == KWResult::Done && errors.size() == errorsBefore && !outputPath.isEmpty() &&
                         QFileInfo(outputPath).isFile();
    if (!written) {
        SettleCurrentFile();
        return;
    }
    // From here on the image is accounted for by its queue entry: uploadDone counts its upload.
    // Left open, SettleCurrentFile would count it a second time.
    currentFileOpen = false;

    QtfUpload upload;
    upload.filePath = outputPath;
    QString tags = tagsEdit->text();
    if (autoTagCheck->isChecked())
        tags += QLatin1Char(' ') + productTag;
    upload.arguments.insert(QStringLiteral("tags"), tags);
    upload.arguments.insert(QStringLiteral("is_public"),
                            publicCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    upload.arguments.insert(QStringLiteral("is_family"),
                            familyCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    upload.arguments.insert(QStringLiteral("is_friend"),
                            friendsCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    uploadQueue.append(upload);
    // Starts the upload at once if none is in flight; otherwise the copy waits until uploadDone
    // calls UploadNext. The end of the run is not tested here, because this copy's upload has yet
    // to be answered.
    UploadNext();
    renderedCount += 1;
    SetProgress(0);
}

void ToFlickrDialog::ReportErrors(const QString& errors)
{
    // The last image has no following BeginFile to settle it, so that is done here.
    SettleCurrentFile();
    // After Cancel the user has left the run: no report of what it stopped.
    if (cancelled)
        return;
    RenderAndSaveToDiskDelegate::ReportErrors(errors);
}

// Render and upload progress share this bar: each finished half counts 100 steps and the fraction
// adds up to 100 more. With 3 images the range is 600; 2 rendered, 1 uploaded and a fraction of
// 0.5 give 350.
void ToFlickrDialog::SetProgress(double fraction)
{
    // Converting NaN or infinity to int is undefined, so such a fraction counts as nothing done.
    if (!std::isfinite(fraction))
        fraction = 0;
    const double value = (uploadedCount + renderedCount) * 100.0 + fraction * 100.0;
    progressBar->setValue(std::clamp(static_cast<int>(value), 0, progressBar->maximum()));
}

void ToFlickrDialog::uploadUpdateSlot(int percent)
{
    SetProgress(percent / 100.0);
}

void ToFlickrDialog::SettleCurrentFile()
{
    // Called from BeginFile, SaveImage and ReportErrors, possibly more than once for an image; the
    // flag lets only the first call count.
    if (!currentFileOpen)
        return;
    currentFileOpen = false;
    if (cancelled || runEnded)
        return;
    // Nothing will be uploaded for this image: its render and its upload
    // count as done, so that the run still ends. The reason is in the
    // render's error text, which ReportErrors shows.
    renderedCount += 1;
    uploadedCount += 1;
    SetProgress(0);
    FinishRunWhenComplete();
}

// --- uploads ---

void ToFlickrDialog::UploadNext()
{
    // One upload runs at a time. A nonzero id marks it, and uploadDone sets it back to 0.
    if (uploadQueue.isEmpty() || uploadRequestId != 0)
        return;
    const QtfUpload upload = uploadQueue.takeFirst();
    // Once taken from the queue, the copy is known only by this path, which uploadDone and
    // RemoveRunFiles need to delete it.
    uploadFilePath = upload.filePath;
    // Asks the client to capture the text of the "photoid" element, which uploadDone reads as the
    // new photo's id.
    uploadRequestId = flickr->sendPhoto(upload, {{QStringLiteral("photoid"), QString()}}, nullptr);
}

// A failed upload is noted and counts as done just like a good one, so that the run still reaches
// its end. Only a photo with an id goes on to the photoset and group queues.
void ToFlickrDialog::uploadDone(const QtfError& err, const QtfResponse& data)
{
    if (err.code != QtfError::NoError) {
        uploadErrors +=
            FLICKR_TR("Failed to upload photo %1. %2\n").arg(QFileInfo(uploadFilePath).fileName(), err.message);
    } else {
        const QString photoId = data.elements.value(QStringLiteral("photoid")).text;
        if (!photoId.isEmpty()) {
            // The box is hidden while the user is not a member of the group, and a tick left on a
            // hidden box must not count.
            if (!groupCheck->isHidden() && groupCheck->isChecked())
                groupQueue.append(photoId);
            AddToPhotoSet(photoId);
        }
    }
    uploadedCount += 1;
    SetProgress(0);
    QFile::remove(uploadFilePath);
    // Has to be zero before UploadNext, which would otherwise take the answered upload for one
    // still in flight and send nothing more.
    uploadRequestId = 0;
    uploadFilePath.clear();
    UploadNext();
    FinishRunWhenComplete();
}

void ToFlickrDialog::FinishRunWhenComplete()
{
    // Each image counts twice, once rendered and once uploaded: 3 images need a sum of 6, and one
    // that failed to render adds both at once. The zero test keeps a run without a batch from
    // ending, as 0 < 0 is false.
    if (runEnded || cancelled || batchSize == 0 || uploadedCount + renderedCount < 2 * batchSize)
        return;
    runEnded = true;
    // Every copy has been answered: the run's folder goes.
    RemoveRunFiles();
    if (photoSetQueue.isEmpty() && groupQueue.isEmpty()) {
        ShowAllDone();
        return;
    }
    progressBar->setFormat(FLICKR_TR("Organizing %p%"));
    // The bar now counts photos to file: 3 for the photoset and 3 for the group make 6. The range
    // must be set before the two calls below, which take the first entries off the queues.
    progressBar->setRange(0, photoSetQueue.size() + groupQueue.size());
    progressBar->setValue(0);
    // The two chains run side by side, each sending its next request when its last one is
    // answered.
    AddToPhotoSet(QString());
    AddToOurGroup();
}

// Works without a run too: empty paths are skipped and resetting a null folder does nothing.
// Dropping the QTemporaryDir also deletes whatever is left in the folder.
void ToFlickrDialog::RemoveRunFiles()
{
    for (const QtfUpload& upload : qAsConst(uploadQueue))
        QFile::remove(upload.filePath);
    uploadQueue.clear();
    if (!uploadFilePath.isEmpty())
        QFile::remove(uploadFilePath);
    uploadFilePath.clear();
    exportFolder.clear();
    runFolder.reset();
}

void ToFlickrDialog::ShowAllDone()
{
    // The button changes from Cancel to Close, so a click must no longer reach cancelUpload.
    disconnect(cancelButton, &QPushButton::clicked, this, &ToFlickrDialog::cancelUpload);
    // A second end of the run (both chains finishing) must not make one click
    // close the dialog twice.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::accept, Qt::UniqueConnection);
    progressBar->setFormat(FLICKR_TR("Done"));
    progressBar->setValue(progressBar->maximum());
    cancelButton->setText(FLICKR_TR("Close"));
    picturesLinkLabel->show();
    ShowGridLabel(grid, 8, 0);
    activateWindow();
    raise();
}

// --- photosets ---

void ToFlickrDialog::getPhotoSetListDone(const QtfError& err, const QtfResponse& data)
{
    if (err.code != QtfError::NoError)
        return;
    // values() lists the elements of one name from last to first.
    QStringList titles;
    QStringList ids;
    for (const QtfElement& title : data.elements.values(QStringLiteral("title")))
        titles.prepend(title.text);
    for (const QtfElement& set : data.elements.values(QStringLiteral("photoset")))
        ids.prepend(set.attributes.value(QStringLiteral("id")));
    // Titles and ids are paired by position alone, so lists of different length are not used and
    // the combo keeps its entries.
    if (titles.size() == ids.size()) {
        // A list that arrives again (after "Change") replaces the earlier one.
        photoSetCombo->clear();
        for (int i = 0; i < titles.size(); ++i)
            photoSetCombo->addItem(titles.at(i), ids.at(i));
        // Adding the first item to an empty combo box selects it; without this the first photoset
        // would be chosen unasked.
        photoSetCombo->setCurrentIndex(-1);
    }
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(QStringLiteral("Flickr"));
    const QString stored = settings.value(QStringLiteral("Photoset")).toString();
    // A stored name that is not in the list gives index -1, but its text is still put in the
    // field; the next upload then creates a photoset of that name.
    photoSetCombo->setCurrentIndex(photoSetCombo->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive));
    photoSetCombo->setEditText(stored);
}

// Has two uses: with an id it only queues the photo, with an empty string it sends the next
// request. No request goes out while the uploads run; FinishRunWhenComplete makes the first empty
// call and PhotoSetStepDone the later ones. Without a photoset name it does nothing.
void ToFlickrDialog::AddToPhotoSet(const QString& photoId)
{
    if (photoSetCombo->currentText().isEmpty())
        return;
    if (!photoId.isEmpty()) {
        photoSetQueue.append(photoId);
        return;
    }
    if (photoSetQueue.isEmpty())
        return;
    if (createPhotoSetRequestId == 0) {
        photoSetId.clear();
        QtfCall call;
        call.method = QStringLiteral("flickr.photosets.create");
        call.arguments.insert(QStringLiteral("title"), photoSetCombo->currentText());
        // The primary photo is in the photoset from its creation, so it leaves the queue here: 3
        // photos take one create and two addPhoto calls.
        call.arguments.insert(QStringLiteral("primary_photo_id"), photoSetQueue.takeFirst());
        // The id is not reset after the answer; being nonzero, it sends later calls to the
        // addPhoto branch.
        createPhotoSetRequestId =
            flickr->callMethodPost(call, {{QStringLiteral("photoset"), QStringLiteral("id")}}, nullptr);
    } else if (!photoSetId.isEmpty() && addPhotoRequestId == 0) {
        QtfCall call;
        call.method = QStringLiteral("flickr.photosets.addPhoto");
        call.arguments.insert(QStringLiteral("photoset_id"), photoSetId);
        call.arguments.insert(QStringLiteral("photo_id"), photoSetQueue.takeFirst());
        addPhotoRequestId = flickr->callMethodPost(call, {}, nullptr);
    }
}

void ToFlickrDialog::createPhotoSetDone(const QtfError& err, const QtfResponse& data)
{
    if (err.code != QtfError::NoError) {
        uploadErrors += FLICKR_TR("Error creating %1 Photoset. %2\n").arg(photoSetCombo->currentText(), err.message);
        // Without a photoset the remaining photos have nowhere to go; emptying the queue ends this
        // chain.
        photoSetQueue.clear();
        return;
    }
    // The photoset captured last, when the answer holds several.
    const QString id = data.elements.value(QStringLiteral("photoset")).attributes.value(QStringLiteral("id"));
    if (id.isEmpty())
        photoSetQueue.clear();
    else
        photoSetId = id;
}

void ToFlickrDialog::PhotoSetStepDone()
{
    progressBar->setValue(progressBar->value() + 1);
    if (!photoSetQueue.isEmpty()) {
        // Frees the slot first, as AddToPhotoSet sends nothing while an addPhoto id is set.
        addPhotoRequestId = 0;
        AddToPhotoSet(QString());
    } else if (groupQueue.isEmpty()) {
        ShowAllDone();
    }
}

// --- the group pool ---

void ToFlickrDialog::RequestGroupList()
{
    QtfCall call;
    call.method = QStringLiteral("flickr.groups.pools.getGroups");
    groupListRequestId = flickr->callMethodGet(call, {{QStringLiteral("group"), QStringLiteral("nsid")}}, nullptr);
}

void ToFlickrDialog::getGroupListDone(const QtfError& err, const QtfResponse& data)
{
    if (err.code != QtfError::NoError)
        return;
    bool member = false;
    // The request asked for the "nsid" attribute of each group; one match with the maker's group
    // id makes the user a member.
    for (const QtfElement& group : data.elements.values(QStringLiteral("group")))
        member = member || group.attributes.value(QStringLiteral("nsid")) == groupId;
    if (member)
        groupPollPending = false;
    groupCheck->setVisible(member);
    joinGroupLabel->setVisible(!member);
    // Polls again only after the user has opened the group page and until membership shows up; a
    // list requested at any other time is read once.
    if (groupPollPending)
        QTimer::singleShot(services.groupPollInterval, this, &ToFlickrDialog::RequestGroupList);
}

void ToFlickrDialog::launchGroupPage(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
    // Joining happens in the browser, which tells the dialog nothing, so the group list is polled
    // from now on, first after one interval (2000 ms by default).
    groupPollPending = true;
    QTimer::singleShot(services.groupPollInterval, this, &ToFlickrDialog::RequestGroupList);
}

// Sends one photo per call; addToGroupDone calls it again for the next until the queue is empty.
void ToFlickrDialog::AddToOurGroup()
{
    if (groupQueue.isEmpty())
        return;
    QtfCall call;
    call.method = QStringLiteral("flickr.groups.pools.add");
    call.arguments.insert(QStringLiteral("photo_id"), groupQueue.takeFirst());
    call.arguments.insert(QStringLiteral("group_id"), groupId);
    addToGroupRequestId = flickr->callMethodPost(call, {}, nullptr);
}

void ToFlickrDialog::addToGroupDone()
{
    progressBar->setValue(progressBar->value() + 1);
    // If photos still wait for the photoset, the end is left to PhotoSetStepDone. The call below
    // does nothing once the group queue is empty.
    if (photoSetQueue.isEmpty() && groupQueue.isEmpty())
        ShowAllDone();
    AddToOurGroup();
}

} // namespace didora
