// The Flickr upload dialog in the states a user meets, talking to the fake
// Flickr service on 127.0.0.1 (the browser step is caught, the token is kept
// in memory): before sign-in, waiting for the pasted code, ready,
// uploading (the service holds the uploads) and done.

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/testing/FakeHostAdapter.h"
#include "image/qt/MessageBoxSeam.h"
#include "sharing/flickr/testing/FakeFlickrServer.h"
#include "tools/ui-shots/UiSheets.h"
#include "ui/mainwindow/flickr/ToFlickrDialog.h"
#include "ui/mainwindow/flickr/testing/MemoryCredentialStore.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace didora::uishots {

namespace {

using testing::FakeFlickrServer;
using testing::FakeRequest;

/// Opened addresses go nowhere: no browser starts under the virtual display.
class NoBrowser : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl&) {}
};

/// What every Flickr sheet shares: the fake service, two photos of a host
/// in a folder, and the token's store; made once, they go with the
/// application (the scene is its child).
struct FlickrScene : QObject {
    FakeFlickrServer* server = nullptr;
    std::unique_ptr<FakeHostAdapter> host = std::make_unique<FakeHostAdapter>();
    IGeneralFilter* bridge = nullptr; ///< the bridge the scene made, when there was none
    QTemporaryDir folder;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    QList<int> ids;

    explicit FlickrScene(QObject* parent) : QObject(parent) {}
    ~FlickrScene() override { DestroyGeneralFilter(bridge); }

    static FlickrScene& Get()
    {
        static FlickrScene* scene = Make();
        return *scene;
    }

    static FlickrScene* Make()
    {
        auto* s = new FlickrScene(qApp);
        auto* noBrowser = new NoBrowser;
        noBrowser->setParent(s);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), noBrowser, "Open");
        s->server = new FakeFlickrServer(FakeFlickrServer::Certificate::Trusted, s);
        s->server->Start();
        s->server->methodAnswers.insert(QStringLiteral("flickr.test.login"),
                                        "<user id=\"12345678@N00\"><username>shutterbug</username></user>");
        s->server->methodAnswers.insert(
            QStringLiteral("flickr.photosets.getList"),
            "\n<photosets>\n <photoset id=\"11\">\n  <title>Alps 2026</title>\n </photoset>\n"
            " <photoset id=\"12\">\n  <title>Holidays</title>\n </photoset>\n</photosets>\n");
        s->server->methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"),
                                        "\n<groups>\n <group nsid=\"4242@N20\"/>\n</groups>\n");
        if (!GeneralFilter::Instance())
            s->bridge = CreateGeneralFilter(s->host.get(), 0);
        QStringList paths;
        for (int i = 1; i <= 2; ++i) {
            QImage image(240, 160, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient gradient(0, 0, 240, 160);
            gradient.setColorAt(0, QColor(40, 90, 160));
            gradient.setColorAt(1, QColor(230, 170, 60 * i));
            p.fillRect(image.rect(), gradient);
            p.end();
            const QString path = s->folder.filePath(QStringLiteral("beach%1.jpg").arg(i));
            image.save(path, "JPEG", 90);
            paths << path;
        }
        s->host->AddFiles(paths);
        s->ids = s->host->ImageIds();
        GeneralFilter* general = GeneralFilter::Instance();
        for (int id : s->ids) {
            ParameterMap parameters = NewParameterMap();
            if (general && general->filter)
                general->filter->FillDefaults(parameters);
            s->host->SetImageParameters(id, parameters);
        }
        return s;
    }

    ToFlickrDialog::Services Services() const
    {
        ToFlickrDialog::Services services;
        services.apiKey = server->account.consumerKey;
        services.sharedSecret = server->account.consumerSecret;
        services.groupId = QStringLiteral("4242@N20");
        services.endpoints = server->Endpoints();
        services.webSite = QUrl(QStringLiteral("https://www.flickr.com/"));
        services.store = store;
        return services;
    }

    void SignedIn(bool signedIn) const
    {
        if (signedIn)
            store->Save({server->account.accessToken, server->account.accessTokenSecret});
        else
            store->Remove();
        QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName())
            .setValue(QStringLiteral("Flickr/username"), server->account.username);
    }
};

bool SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

/// A dialog for the scene's photos; the opening question is answered OK.
ToFlickrDialog* OpenDialog(bool signedIn, std::function<bool(const FakeRequest&)> hold = nullptr)
{
    FlickrScene& scene = FlickrScene::Get();
    scene.SignedIn(signedIn);
    scene.server->hold = std::move(hold);
    const MessageBoxSeam::Answerer previous =
        MessageBoxSeam::SetAnswerer([](const MessageBoxRequest&) { return int(QMessageBox::Ok); });
    auto* dialog = new ToFlickrDialog(nullptr, scene.ids, scene.Services());
    MessageBoxSeam::SetAnswerer(previous);
    dialog->show();
    return dialog;
}

/// A signed-in dialog with the lists in and the options filled in.
ToFlickrDialog* ReadyDialog(std::function<bool(const FakeRequest&)> hold = nullptr)
{
    ToFlickrDialog* dialog = OpenDialog(true, std::move(hold));
    auto* upload = dialog->findChild<QPushButton*>(QStringLiteral("uploadButton"));
    auto* sets = dialog->findChild<QComboBox*>(QStringLiteral("photoSetCombo"));
    auto* group = dialog->findChild<QWidget*>(QStringLiteral("groupCheck"));
    SpinUntil([&] { return upload->isEnabled() && sets->count() > 0 && !group->isHidden(); });
    sets->setEditText(QStringLiteral("Holidays"));
    dialog->findChild<QLineEdit*>(QStringLiteral("tagsEdit"))->setText(QStringLiteral("sunset beach"));
    return dialog;
}

bool IsUpload(const FakeRequest& request)
{
    return request.path.endsWith("/services/upload/");
}

} // namespace

DIDORA_UI_SHEET(flickr_signed_out, "flickr", "signed-out")
{
    // The request for a sign-in stays unanswered: the dialog as it opens.
    return OpenDialog(false, [](const FakeRequest&) { return true; });
}

DIDORA_UI_SHEET(flickr_verifier, "flickr", "verifier")
{
    ToFlickrDialog* dialog = OpenDialog(false);
    auto* box = dialog->findChild<QWidget*>(QStringLiteral("verifierBox"));
    SpinUntil([&] { return !box->isHidden(); });
    dialog->findChild<QLineEdit*>(QStringLiteral("verifierEdit"))->setText(QStringLiteral("123-456-789"));
    return dialog;
}

DIDORA_UI_SHEET(flickr_ready, "flickr", "ready")
{
    return ReadyDialog();
}

DIDORA_UI_SHEET(flickr_uploading, "flickr", "uploading")
{
    // The service keeps the uploads waiting: both photos are rendered, the
    // first is being sent.
    ToFlickrDialog* dialog = ReadyDialog(IsUpload);
    dialog->findChild<QPushButton*>(QStringLiteral("uploadButton"))->click();
    SpinUntil([] { return FlickrScene::Get().server->HeldCount() == 1; });
    return dialog;
}

DIDORA_UI_SHEET(flickr_done, "flickr", "done")
{
    ToFlickrDialog* dialog = ReadyDialog();
    dialog->findChild<QPushButton*>(QStringLiteral("uploadButton"))->click();
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    SpinUntil([&] { return bar->format() == QStringLiteral("Done"); });
    return dialog;
}

} // namespace didora::uishots

#include "FlickrSheets.moc"
