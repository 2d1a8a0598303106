#pragma once
// What the upload dialog's tests share: a fake Flickr service on 127.0.0.1,
// a store in memory in place of the keyring, a host of real image files
// rendered by the pass-through effect, the browser and the message boxes
// caught, and a private temporary folder to check that no copy is left.

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/testing/FakeHostAdapter.h"
#include "effects/testing/PassThroughFilter.h"
#include "image/core/FourCC.h"
#include "image/qt/MessageBoxSeam.h"
#include "sharing/flickr/testing/FakeFlickrServer.h"
#include "ui/mainwindow/flickr/ToFlickrDialog.h"
#include "ui/mainwindow/flickr/testing/MemoryCredentialStore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace didora::testing {

/// Runs the event loop until `done()` holds; false after `timeoutMs` (which
/// only keeps a broken test from hanging).
template <typename Predicate>
bool SpinUntil(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

/// Catches the addresses the dialog opens in the browser.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

/// One request as a short text: "request_token", "access_token", "upload",
/// or the method name of a REST call.
QString Kind(const FakeRequest& request);

class FlickrDialogTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    /// The services of the fake; the store is m_store.
    ToFlickrDialog::Services Services() const;
    /// Stores the fake account's token as a finished sign-in would.
    void StoreSignIn(const QString& token = QString());
    /// Writes `count` JPEG files photo1.jpg ... of this size and adds them to
    /// the host, each rendered by the pass-through effect; their ids.
    QList<int> AddImages(int count, int width = 64, int height = 48);
    /// A dialog for `ids`, shown.
    std::unique_ptr<ToFlickrDialog> Open(const QList<int>& ids);
    /// Waits until Upload is enabled and the photoset and group lists are in.
    bool WaitReady(ToFlickrDialog& dialog);
    /// Waits until the run shows "Done".
    bool WaitDone(ToFlickrDialog& dialog);
    /// Waits until every request the dialog has sent has reached the fake and
    /// been answered and handled (or is held there), calls the dialog queued
    /// run too: after it, what the dialog sent is all in the record.
    bool WaitIdle(ToFlickrDialog& dialog);

    /// The kinds of all requests so far, in order.
    QStringList Kinds() const;
    /// The requests of one kind.
    std::vector<FakeRequest> RequestsOf(const QString& kind) const;
    /// The files in the temporary folder (the run's copies live below it).
    QStringList TemporaryFiles() const;
    /// The texts of the message boxes shown so far.
    QStringList BoxTexts() const;

    template <typename T>
    static T* Child(QObject& dialog, const char* name)
    {
        return dialog.findChild<T*>(QLatin1String(name));
    }

    static QSettings UserSettings()
    {
        return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    }

    QTemporaryDir m_work;
    QString m_temporary;
    FakeFlickrServer m_server;
    FakeHostAdapter m_host;
    IGeneralFilter* m_bridge = nullptr;
    std::shared_ptr<MemoryCredentialStore> m_store;
    BrowserCatcher m_browser;
    std::vector<MessageBoxRequest> m_boxes;
    /// How the boxes are answered: Ok, Yes or the first button by default.
    std::function<int(const MessageBoxRequest&)> m_answer;
    MessageBoxSeam::Answerer m_previousAnswerer;
    static const QString kGroupId;
};

} // namespace didora::testing
