#pragma once
// The modal dialog that uploads images of the session to the user's Flickr
// account, each rendered with its own setting at the chosen size, with tags
// and visibility, into a photoset and the maker's group pool.
//
// It signs the user in (OAuth: a request token, the authorisation page in the
// browser, the verification code the user pastes back, the access token),
// keeps the token in a FlickrCredentialStore (never logged or shown), and is
// the render delegate of its own upload run: RenderAndSaveFiles renders every
// image through it, each result is saved as a JPEG copy in a private folder
// made for the run (mode 0700) and uploaded while the next image renders.
// Each copy is deleted when its upload is answered, and every copy left is
// deleted when the run is cancelled or the dialog closes.
//
// Every answer of the Flickr client is tied to its request by the request id
// alone (requestFinished). An image that cannot be loaded, rendered or saved
// counts as done and is reported, so that every run ends.
//
// Threads: UI thread. The run renders in nested event loops, in which
// answers, progress, Cancel and the close button reach the dialog.

#include "app/RenderAndSaveToDiskDelegate.h"
#include "sharing/flickr/QtfTypes.h"
#include "ui/mainwindow/flickr/FlickrCredentialStore.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QWidget;

namespace didora {

class QtFlickr;

class ToFlickrDialog : public QDialog, public RenderAndSaveToDiskDelegate {
    Q_OBJECT
public:
    /// What the dialog talks to.
    struct Services {
        /// The application's key and secret and the maker's group id; the
        /// dialog offers no upload when one of them is empty.
        QString apiKey;
        QString sharedSecret;
        QString groupId;
        QtfEndpoints endpoints;
        /// The Flickr web site, for the group, pool and pictures links.
        QUrl webSite;
        std::shared_ptr<FlickrCredentialStore> store;
        /// Delay between two group-membership polls, in milliseconds.
        int groupPollInterval = 2000;

        /// The product's: key, secret and group id from the system settings,
        /// the published addresses, the keyring store.
        static Services ForProduct();
    };

    /// The dialog for the images `imageIds` (host adapter ids, in upload
    /// order), parented to `parent`, talking to the product's services.
    ToFlickrDialog(QWidget* parent, const QList<int>& imageIds);
    ToFlickrDialog(QWidget* parent, const QList<int>& imageIds, const Services& services);
    /// Removes every copy left, stores the options and then shows the upload
    /// errors of the run, if any (after the client can deliver no more).
    ~ToFlickrDialog() override;

    // --- the render delegate of the upload run ---
    bool IsAborted() override { return cancelled; }
    /// The fraction of the current image's render (or upload) that is done.
    void SetProgress(double fraction) override;
    bool BeginBatch(const QStringList& paths) override;
    void BeginFile(int index, const QString& path, const ParameterMap& parameters) override;
    /// Standalone: the file; under the plug-in: the host's current image.
    void LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors, PixelFormat& format, Rect& filterRect,
                   Rect& imageRect, Rect& selectionRect) override;
    /// The long side chosen under "Size:" (0 or less: the image's own size).
    int MaximumImageSize() override;
    /// Saves the result as a JPEG copy and queues its upload.
    void SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString& errors) override;
    /// The load, render and save errors of the run, unless it was cancelled.
    void ReportErrors(const QString& errors) override;
    /// The copy's path in the run's folder: the image's base name, a number
    /// from 2 on when that name is taken, ".jpg".
    QString OutputPathFor(const QString& path) override;

    /// The ids of the images to upload, in upload order.
    const QList<int>& ImageIds() const { return imageIds; }
    /// The private folder of the run in progress; empty when none.
    QString RunFolder() const;

public slots:
    void requestFinished(int reqId, didora::QtfResponse data, didora::QtfError err, void* userData);
    void addToGroupDone();
    void getGroupListDone(const didora::QtfError& err, const didora::QtfResponse& data);
    void getPhotoSetListDone(const didora::QtfError& err, const didora::QtfResponse& data);
    void RequestGroupList();
    void Authenticate();
    void ChangeUser();
    void ProcessAndUpload();
    void cancelUpload();
    void uploadUpdateSlot(int percent);
    void launchGroupPage(const QString& url);
    void AddToOurGroup();
    void linkClicked(const QString& link);
    /// Trades the pasted verification code for the user's token.
    void SubmitVerifier();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildRows();
    void LoadOptions();
    void StoreOptions();
    bool Configured() const;

    void getFrobDone(const QtfError& err, const QtfResponse& data);
    void getTokenDone(const QtfError& err, const QtfResponse& data);
    void checkTokenDone(const QtfError& err, const QtfResponse& data);
    void uploadDone(const QtfError& err, const QtfResponse& data);
    void createPhotoSetDone(const QtfError& err, const QtfResponse& data);
    void PhotoSetStepDone();
    void AddToPhotoSet(const QString& photoId);
    void ShowAllDone();
    void UploadNext();

    /// Counts an image that gave no copy to upload as fully done.
    void SettleCurrentFile();
    /// Ends the run once every image is rendered and answered.
    void FinishRunWhenComplete();
    /// Deletes every queued and in-flight copy and the run's folder.
    void RemoveRunFiles();
    void ShowVerifierStep(bool show);
    void ShowError(const QString& text);

    QtFlickr* flickr = nullptr;
    QGridLayout* grid = nullptr;
    QLabel* userNameLabel = nullptr;
    QPushButton* changeButton = nullptr;
    QComboBox* photoSetCombo = nullptr;
    QLineEdit* tagsEdit = nullptr;
    QCheckBox* autoTagCheck = nullptr;
    QCheckBox* publicCheck = nullptr;
    QCheckBox* friendsCheck = nullptr;
    QCheckBox* familyCheck = nullptr;
    QCheckBox* groupCheck = nullptr;
    QPushButton* uploadButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    int renderedCount = 0;
    int uploadedCount = 0;
    int checkTokenRequestId = 0;
    int frobRequestId = -2;
    int tokenRequestId = -2;
    int uploadRequestId = 0;
    int createPhotoSetRequestId = 0;
    int addToGroupRequestId = 0;
    int addPhotoRequestId = 0;
    int photoSetListRequestId = 0;
    int groupListRequestId = 0;
    QString photoSetId;
    QList<QtfUpload> uploadQueue;
    QString uploadFilePath;
    QStringList photoSetQueue;
    QStringList groupQueue;
    QComboBox* sizeCombo = nullptr;
    bool cancelled = false;
    QString uploadErrors;
    QString groupId;
    QLabel* joinGroupLabel = nullptr;
    bool groupPollPending = false;
    QString productTag;
    QLabel* poolLinkLabel = nullptr;
    QLabel* picturesLinkLabel = nullptr;
    QList<int> imageIds;

    // The sign-in step: the request token waiting for the user's code.
    QWidget* verifierBox = nullptr;
    QLineEdit* verifierEdit = nullptr;
    QPushButton* signInButton = nullptr;
    QLabel* verifierErrorLabel = nullptr;
    QLabel* notConfiguredLabel = nullptr;
    QString requestTokenValue;
    QString requestTokenSecret;

    Services services;
    /// The credentials in use (also when the store could not keep them).
    FlickrCredentials credentials;
    /// Whether the user was told that the store could not keep the token.
    bool toldTokenNotKept = false;
    /// The run's private folder; null between runs.
    std::unique_ptr<QTemporaryDir> runFolder;
    /// Images of the run in the batch, and whether the current one is
    /// accounted for (queued for upload or counted as failed).
    int batchSize = 0;
    bool batchBegun = false;
    bool currentFileOpen = false;
    bool runEnded = false;
};

} // namespace didora
