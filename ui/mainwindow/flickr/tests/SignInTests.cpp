// Signing in: opening with and without a stored token, the browser step and
// the pasted code, "Change", and where the token is kept.

#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/flickr/tests/FlickrDialogTestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUrlQuery>

#include <sys/stat.h>

namespace didora::testing {
namespace {

using SignInTest = FlickrDialogTest;

enum class End { Rejected, Verifier, Ready };

TEST_F(SignInTest, OpeningTheDialogFollowsTheStoredToken)
{
    struct Case {
        const char* name;
        const char* storedToken; ///< "": none; "account": the fake's valid token
        int questionAnswer;      ///< answer to "Authorize for Flickr Access"
        int retryAnswer;         ///< answer to "Failed to authenticate"
        QStringList requests;
        End end;
        const char* tokenAfter; ///< "": none stored
        QString box;            ///< the text of the box shown, "" for none
    };
    const QString question =
        QStringLiteral("Authorize for Flickr Access | You need to authorize this product on Flickr so it can "
                       "upload your photos.\nPress OK to launch the authorization or Cancel to go back.");
    const QString failed = QStringLiteral("Didora 7 | Failed to authenticate with Flickr.\n\n Message From Flickr: "
                                          "Invalid auth token\nDo you want to try again?");
    const QStringList ready = {QStringLiteral("flickr.test.login"), QStringLiteral("flickr.photosets.getList"),
                               QStringLiteral("flickr.groups.pools.getGroups")};
    const Case cases[] = {
        {"no token, Cancel", "", QMessageBox::Cancel, 0, {}, End::Rejected, "", question},
        {"no token, OK", "", QMessageBox::Ok, 0, {QStringLiteral("request_token")}, End::Verifier, "", question},
        {"valid token", "account", 0, 0, ready, End::Ready, "account", QString()},
        {"invalid token, try again",
         "bogus",
         0,
         QMessageBox::Yes,
         {QStringLiteral("flickr.test.login"), QStringLiteral("request_token")},
         End::Verifier,
         "",
         failed},
        {"invalid token, give up",
         "bogus",
         0,
         QMessageBox::No,
         {QStringLiteral("flickr.test.login")},
         End::Rejected,
         "bogus",
         failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearRecord();
        m_boxes.clear();
        m_browser.opened.clear();
        m_store->Remove();
        const QString account = m_server.account.accessToken;
        const auto token = [&](const char* t) {
            return QString::fromLatin1(t) == "account" ? account : QString::fromLatin1(t);
        };
        if (*c.storedToken)
            StoreSignIn(token(c.storedToken));
        m_answer = [&](const MessageBoxRequest& r) {
            return r.title.startsWith(QStringLiteral("Authorize")) ? c.questionAnswer : c.retryAnswer;
        };

        auto dialog = Open(AddImages(1));
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        auto* upload = Child<QPushButton>(*dialog, "uploadButton");
        auto* verifier = Child<QWidget>(*dialog, "verifierBox");
        switch (c.end) {
        case End::Rejected:
            EXPECT_TRUE(SpinUntil([&] { return rejected.count() == 1; }));
            break;
        case End::Verifier:
            EXPECT_TRUE(SpinUntil([&] { return !verifier->isHidden(); }));
            break;
        case End::Ready:
            EXPECT_TRUE(WaitReady(*dialog));
            break;
        }
        Settle(50);
        EXPECT_EQ(Kinds(), c.requests);
        EXPECT_EQ(BoxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(upload->isEnabled(), c.end == End::Ready);
        EXPECT_EQ(rejected.count(), c.end == End::Rejected ? 1 : 0);
        EXPECT_EQ(m_store->Load().token, token(c.tokenAfter));
        if (c.end == End::Verifier) {
            // The authorisation page of the request token, asking to write.
            ASSERT_EQ(m_browser.opened.size(), 1u);
            const QUrl page = m_browser.opened.front();
            EXPECT_EQ(page.adjusted(QUrl::RemoveQuery).toString(),
                      QString::fromLatin1(m_server.Origin()) + QStringLiteral("/services/oauth/authorize"));
            const QUrlQuery query(page);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("oauth_token")), m_server.account.requestToken);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("perms")), QStringLiteral("write"));
        }
        if (!c.requests.isEmpty() && c.requests.first() == QStringLiteral("flickr.test.login")) {
            EXPECT_EQ(m_server.Requests().front().Parameter(QStringLiteral("oauth_token")), token(c.storedToken));
        }
    }
}

TEST_F(SignInTest, ThePastedCodeSignsInAndTheTokenIsFoundOnReopening)
{
    const QList<int> ids = AddImages(1);
    {
        auto dialog = Open(ids);
        auto* verifier = Child<QWidget>(*dialog, "verifierBox");
        ASSERT_TRUE(SpinUntil([&] { return !verifier->isHidden(); }));
        // Pasted from a web page, with white space around it.
        Child<QLineEdit>(*dialog, "verifierEdit")->setText(QStringLiteral("  ") + m_server.account.verifier + "\n");
        Child<QPushButton>(*dialog, "signInButton")->click();
        ASSERT_TRUE(WaitReady(*dialog));
        EXPECT_EQ(Kinds(), (QStringList{"request_token", "access_token", "flickr.test.login",
                                        "flickr.photosets.getList", "flickr.groups.pools.getGroups"}));
        EXPECT_EQ(RequestsOf("access_token").front().Parameter("oauth_verifier"), m_server.account.verifier);
        EXPECT_TRUE(verifier->isHidden());
        EXPECT_TRUE(Child<QLineEdit>(*dialog, "verifierEdit")->text().isEmpty());
        EXPECT_EQ(Child<QLabel>(*dialog, "userNameLabel")->text(), m_server.account.username);
        // Every call after the exchange is signed with the user's token.
        EXPECT_EQ(RequestsOf("flickr.photosets.getList").front().Parameter("oauth_token"),
                  m_server.account.accessToken);
    }
    EXPECT_EQ(m_store->Load().token, m_server.account.accessToken);
    EXPECT_EQ(m_store->Load().tokenSecret, m_server.account.accessTokenSecret);
    EXPECT_EQ(UserSettings().value("Flickr/username").toString(), m_server.account.username);

    m_server.ClearRecord();
    m_boxes.clear();
    auto reopened = Open(ids);
    ASSERT_TRUE(WaitReady(*reopened));
    EXPECT_EQ(Kinds().first(), QStringLiteral("flickr.test.login"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Child<QLabel>(*reopened, "userNameLabel")->text(), m_server.account.username);
}

TEST_F(SignInTest, ChangeForgetsTokenSecretAndNameAndSignsInAfresh)
{
    StoreSignIn();
    auto dialog = Open(AddImages(1));
    ASSERT_TRUE(WaitReady(*dialog));
    m_server.ClearRecord();
    Child<QPushButton>(*dialog, "changeButton")->click();
    ASSERT_TRUE(SpinUntil([&] { return !Child<QWidget>(*dialog, "verifierBox")->isHidden(); }));
    EXPECT_EQ(Kinds(), QStringList{"request_token"});
    EXPECT_TRUE(m_store->Load().IsEmpty());
    EXPECT_FALSE(QFile::exists(m_store->Path()));
    EXPECT_FALSE(UserSettings().contains("Flickr/username"));
    EXPECT_TRUE(Child<QPushButton>(*dialog, "uploadButton")->isEnabled());
}

TEST_F(SignInTest, AMalformedCodeIsRefusedWithAMessageAndTheDialogStaysUsable)
{
    auto dialog = Open(AddImages(1));
    auto* verifier = Child<QWidget>(*dialog, "verifierBox");
    ASSERT_TRUE(SpinUntil([&] { return !verifier->isHidden(); }));
    auto* edit = Child<QLineEdit>(*dialog, "verifierEdit");
    auto* signIn = Child<QPushButton>(*dialog, "signInButton");
    auto* error = Child<QLabel>(*dialog, "verifierErrorLabel");
    const QString refused[] = {
        QStringLiteral("123 456 789"),
        QString(1024, QLatin1Char('x')),
        QStringLiteral("123-456-789&oauth_token=other"),
        QStringLiteral("   "),
    };
    for (const QString& code : refused) {
        SCOPED_TRACE(code.left(40).toStdString());
        edit->setText(code);
        signIn->click();
        Settle(30);
        EXPECT_FALSE(error->isHidden());
        EXPECT_FALSE(error->text().isEmpty());
        EXPECT_TRUE(signIn->isEnabled());
        EXPECT_EQ(Kinds(), QStringList{"request_token"});
    }
    edit->setText(m_server.account.verifier);
    signIn->click();
    EXPECT_TRUE(WaitReady(*dialog));
    EXPECT_TRUE(error->isHidden());
}

TEST_F(SignInTest, TheFallbackFileIsPrivateToItsOwner)
{
    const QString path = m_store->Path();
    struct Case {
        const char* name;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"no file yet", [&] { QFile::remove(path); }},
        {"a readable file from before",
         [&] {
             QDir().mkpath(QFileInfo(path).absolutePath());
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Flickr]\ntoken=old\n");
             f.close();
             ::chmod(QFile::encodeName(path).constData(), 0644);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_TRUE(m_store->Save({QStringLiteral("t0ken"), QStringLiteral("s3cret")}));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(m_store->Load().token, QStringLiteral("t0ken"));
        EXPECT_EQ(m_store->Load().tokenSecret, QStringLiteral("s3cret"));
    }
    // A link in the file's place is not written through.
    QFile::remove(path);
    const QString target = m_work.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(m_store->Save({QStringLiteral("t0ken"), QStringLiteral("s3cret")}));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(m_store->Load().IsEmpty());
}

TEST_F(SignInTest, WithoutAKeyringTheTokenGoesToThePrivateFile)
{
    // No session bus: no keyring can be reached.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    KeyringCredentialStore store(QStringLiteral("didora-flickr-dialog-test"), m_store);
    ASSERT_TRUE(store.Save({QStringLiteral("t0ken"), QStringLiteral("s3cret")}));
    if (!QFile::exists(m_store->Path())) {
        store.Remove();
        GTEST_SKIP() << "a keyring is reachable here";
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_store->Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store.Load().token, QStringLiteral("t0ken"));
    EXPECT_EQ(store.Load().tokenSecret, QStringLiteral("s3cret"));
    store.Remove();
    EXPECT_FALSE(QFile::exists(m_store->Path()));
    EXPECT_TRUE(store.Load().IsEmpty());
}

QStringList* g_log = nullptr;

void CaptureMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_log)
        g_log->append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
}

TEST_F(SignInTest, NoTokenSecretOrCodeReachesTheLogOrTheSettings)
{
    QStringList log;
    g_log = &log;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    {
        auto dialog = Open(AddImages(1));
        ASSERT_TRUE(SpinUntil([&] { return !Child<QWidget>(*dialog, "verifierBox")->isHidden(); }));
        Child<QLineEdit>(*dialog, "verifierEdit")->setText(m_server.account.verifier);
        Child<QPushButton>(*dialog, "signInButton")->click();
        ASSERT_TRUE(WaitReady(*dialog));
        Child<QPushButton>(*dialog, "uploadButton")->click();
        ASSERT_TRUE(WaitDone(*dialog));
        // Something to log: a failing call.
        m_server.script.push_back(FakeAnswer::Raw(503, "text/plain", "busy"));
        Child<QPushButton>(*dialog, "changeButton")->click();
        Settle(200);
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    g_log = nullptr;

    UserSettings().sync();
    QFile settingsFile(UserSettings().fileName());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(settingsFile.readAll());
    const QString secrets[] = {m_server.account.accessToken,  m_server.account.accessTokenSecret,
                               m_server.account.requestToken, m_server.account.requestTokenSecret,
                               m_server.account.verifier,     m_server.account.consumerSecret};
    for (const QString& secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(settings.contains(secret));
        for (const QString& line : log)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        for (const QString& box : BoxTexts())
            EXPECT_FALSE(box.contains(secret)) << box.toStdString();
    }
}

TEST_F(SignInTest, WithoutKeyOrGroupNothingIsOfferedOrSent)
{
    StoreSignIn();
    const QList<int> ids = AddImages(1);
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        ToFlickrDialog::Services services = Services();
        (missing == 0 ? services.apiKey : missing == 1 ? services.sharedSecret : services.groupId).clear();
        ToFlickrDialog dialog(nullptr, ids, services);
        dialog.show();
        Settle(50);
        EXPECT_FALSE(Child<QLabel>(dialog, "notConfiguredLabel")->isHidden());
        EXPECT_TRUE(Child<QPushButton>(dialog, "uploadButton")->isHidden());
        EXPECT_FALSE(Child<QPushButton>(dialog, "changeButton")->isEnabled());
        EXPECT_TRUE(m_server.Requests().empty());
        EXPECT_TRUE(m_boxes.empty());
    }
}

} // namespace
} // namespace didora::testing
