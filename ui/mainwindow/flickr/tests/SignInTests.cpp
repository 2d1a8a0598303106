// Signing in: opening with and without a stored token, the browser step and
// the pasted code, "Change", and where the token is kept (the keyring only).

#include "app/tests/fixtures/ImageFixtures.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/flickr/tests/FlickrDialogTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QUrlQuery>

#include <sys/stat.h>

namespace didora::testing {
namespace {

class SignInTest : public FlickrDialogTest {
protected:
    /// Opens a dialog on `services` and answers Cancel to its first box:
    /// whether it started signed out (it asked to authorize and sent nothing).
    void ExpectStartsSignedOut(const ToFlickrDialog::Services& services, const QList<int>& ids);
};

// Where a case comes to rest: the dialog closed by rejection, the box for the pasted code showing,
// or the lists loaded and Upload enabled.
enum class End { Rejected, Verifier, Ready };

/// The box that asks before the authorization page opens.
const QString kAuthorizeQuestion =
    QStringLiteral("Authorize for Flickr Access | You need to authorize this product on Flickr so it can upload your "
                   "photos.\nPress OK to launch the authorization or Cancel to go back.");

// Builds the dialog itself rather than through Open, which would pass the fixture's own services
// and so the wrong store. A stored token that was found would show up as a missing question or as
// a request in the record.
void SignInTest::ExpectStartsSignedOut(const ToFlickrDialog::Services& services, const QList<int>& ids)
{
    // A request an earlier window sent just before it closed may still sit in
    // the fake's socket: it has all been read once the window's connections
    // are closed, and only then is the record cleared.
    EXPECT_TRUE(SpinUntil([&] { return m_server.OpenConnections() == 0; }));
    m_server.ClearRecord();
    m_boxes.clear();
    // This answer stays in place after the return, so a caller that wants to sign in afterwards
    // has to set m_answer again.
    m_answer = [](const MessageBoxRequest&) { return int(QMessageBox::Cancel); };
    ToFlickrDialog dialog(nullptr, ids, services);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    EXPECT_TRUE(SpinUntil([&] { return rejected.count() == 1; }));
    EXPECT_EQ(BoxTexts(), QStringList{kAuthorizeQuestion});
    EXPECT_EQ(Kinds(), QStringList());
}

// Runs each case through the same steps: prepare the store, open, wait for the expected end, let
// the traffic settle, then compare requests, boxes, buttons and the stored token.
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
    const QString question = kAuthorizeQuestion;
    const QString failed = QStringLiteral("Didora 7 | Failed to authenticate with Flickr.\n\n Message From Flickr: "
                                          "Invalid auth token\nDo you want to try again?");
    const QStringList ready = {QStringLiteral("flickr.test.login"), QStringLiteral("flickr.photosets.getList"),
                               QStringLiteral("flickr.groups.pools.getGroups")};
    // An answer of 0 belongs to a box the case does not expect. The two "bogus" cases differ in
    // the retry answer alone: Yes drops the stored token and asks for a request token, while No
    // closes the dialog and leaves "bogus" in the store.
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
        // The cases share one fixture, so the requests, boxes, opened pages and token of the case
        // before are cleared first.
        m_server.ClearRecord();
        m_boxes.clear();
        m_browser.opened.clear();
        m_store->Remove();
        const QString account = m_server.account.accessToken;
        // Turns the table's word "account" into the fake's real token and passes other texts
        // through. The same mapping serves the token stored, the token expected afterwards and the
        // one expected in the login check.
        const auto token = [&](const char* t) {
            return QString::fromLatin1(t) == "account" ? account : QString::fromLatin1(t);
        };
        // The check is needed because StoreSignIn takes an empty token to mean the valid one,
        // which would sign in the cases that are to start without a token.
        if (*c.storedToken)
            StoreSignIn(token(c.storedToken));
        // The title tells the two questions apart. The lambda refers to the current case, which
        // outlives the dialog opened in this round.
        m_answer = [&](const MessageBoxRequest& r) {
            return r.title.startsWith(QStringLiteral("Authorize")) ? c.questionAnswer : c.retryAnswer;
        };

        auto dialog = Open(AddImages(1));
        // The spy is attached after show(), so it relies on the dialog asking its question from
        // the event loop and not within show().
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
        // The end state may show while a request is still under way. Settling first makes a
        // surplus request appear in the record, where the next comparison catches it.
        EXPECT_TRUE(WaitIdle(*dialog));
        EXPECT_EQ(Kinds(), c.requests);
        EXPECT_EQ(BoxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(upload->isEnabled(), c.end == End::Ready);
        EXPECT_EQ(rejected.count(), c.end == End::Rejected ? 1 : 0);
        EXPECT_EQ(m_store->Load().token, token(c.tokenAfter));
        if (c.end == End::Verifier) {
            // The authorisation page of the request token, asking to write.
            ASSERT_EQ(m_browser.opened.size(), 1u);
            const QUrl page = m_browser.opened.front();
            // The address is compared without its query, whose items are then checked one by one,
            // so their order does not matter.
            EXPECT_EQ(page.adjusted(QUrl::RemoveQuery).toString(),
                      QString::fromLatin1(m_server.Origin()) + QStringLiteral("/services/oauth/authorize"));
            const QUrlQuery query(page);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("oauth_token")), m_server.account.requestToken);
            EXPECT_EQ(query.queryItemValue(QStringLiteral("perms")), QStringLiteral("write"));
        }
        // The case that sends nothing has no first request to look at. Where a token was stored,
        // the login check must carry that very token, the invalid one included.
        if (!c.requests.isEmpty() && c.requests.first() == QStringLiteral("flickr.test.login")) {
            EXPECT_EQ(m_server.Requests().front().Parameter(QStringLiteral("oauth_token")), token(c.storedToken));
        }
    }
}

// The fixture's default answerer presses OK on the authorization question, so the dialog gets to
// the code box by itself.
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
        // The order matters: the request token is exchanged first, then the new token is checked
        // by the login call, and the lists follow.
        EXPECT_EQ(Kinds(), (QStringList{"request_token", "access_token", "flickr.test.login",
                                        "flickr.photosets.getList", "flickr.groups.pools.getGroups"}));
        // The code arrives without the spaces and the line break that were put around it above.
        EXPECT_EQ(RequestsOf("access_token").front().Parameter("oauth_verifier"), m_server.account.verifier);
        EXPECT_TRUE(verifier->isHidden());
        EXPECT_TRUE(Child<QLineEdit>(*dialog, "verifierEdit")->text().isEmpty());
        EXPECT_EQ(Child<QLabel>(*dialog, "userNameLabel")->text(), m_server.account.username);
        // Every call after the exchange is signed with the user's token.
        EXPECT_EQ(RequestsOf("flickr.photosets.getList").front().Parameter("oauth_token"),
                  m_server.account.accessToken);
    }
    // Read after the dialog is destroyed, so the sign-in is shown to outlive its window.
    EXPECT_EQ(m_store->Load().token, m_server.account.accessToken);
    EXPECT_EQ(m_store->Load().tokenSecret, m_server.account.accessTokenSecret);
    EXPECT_EQ(UserSettings().value("Flickr/username").toString(), m_server.account.username);

    // Clearing both records here means that what follows is due to the reopened dialog alone: it
    // starts with the login check and asks nothing.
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
    // Cleared once the first sign-in has settled, so the single request_token expected below can
    // come from nothing but the button.
    m_server.ClearRecord();
    Child<QPushButton>(*dialog, "changeButton")->click();
    ASSERT_TRUE(SpinUntil([&] { return !Child<QWidget>(*dialog, "verifierBox")->isHidden(); }));
    EXPECT_EQ(Kinds(), QStringList{"request_token"});
    // Token and name are gone as soon as the new sign-in begins, not when it succeeds: no code has
    // been entered at this point.
    EXPECT_TRUE(m_store->Load().IsEmpty());
    EXPECT_FALSE(UserSettings().contains("Flickr/username"));
    // Upload was enabled by the first sign-in and stays so while the code box shows, unlike in a
    // dialog that opened without a token.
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
    // In turn: spaces inside the code, far too many characters, characters that separate
    // parameters in a query, and nothing but white space. White space around a good code is
    // accepted, as the pasted code test shows, so it is the inner spaces that spoil the first one.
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
        // Settles before the record is read, so a refused code that was sent after all would be
        // seen.
        EXPECT_TRUE(WaitIdle(*dialog));
        EXPECT_FALSE(error->isHidden());
        EXPECT_FALSE(error->text().isEmpty());
        EXPECT_TRUE(signIn->isEnabled());
        // The one request is from opening the dialog. A refused code is stopped before the
        // exchange, which leaves the request token usable for the right code below.
        EXPECT_EQ(Kinds(), QStringList{"request_token"});
    }
    edit->setText(m_server.account.verifier);
    signIn->click();
    EXPECT_TRUE(WaitReady(*dialog));
    EXPECT_TRUE(error->isHidden());
}

/// The files below `folder` whose bytes hold `text`.
QStringList FilesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    // Hidden files are included because settings and caches often live under dotted names. Linked
    // folders are not entered, as the iterator does not follow them unless told to.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found << file.fileName();
    }
    return found;
}

TEST_F(SignInTest, ATokenFileOfAnEarlierVersionIsNeitherReadNorKept)
{
    // Earlier versions wrote the token in the clear to a file of its own
    // where no keyring could be reached. The dialog does not sign in with
    // it, and the file goes; a link in its place goes, not what it points to.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString path = m_work.filePath(QStringLiteral("config/Dodedida/Didora 7 Flickr.conf"));
    const QString target = m_work.filePath(QStringLiteral("elsewhere.conf"));
    // The file holds the fake's valid token, so a dialog that did read it would sign in without a
    // question and fail the check, rather than be turned away by the server.
    const QByteArray earlier = "[Flickr]\ntoken=" + m_server.account.accessToken.toUtf8() +
                               "\ntokenSecret=" + m_server.account.accessTokenSecret.toUtf8() + "\n";
    // The mode is set by chmod after writing, so the umask has no say in it. An ASSERT in here
    // leaves the lambda alone, not the test.
    const auto write = [&](const QString& file, int mode) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
        f.close();
        ::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode));
    };
    struct Case {
        const char* name;
        std::function<void()> before;
    };
    // The order counts for the last case: it needs the folder the earlier cases made, and nothing
    // left at the path, because QFile::link does not replace an existing file.
    const Case cases[] = {
        {"no file", [&] { QFile::remove(path); }},
        {"a private file", [&] { write(path, 0600); }},
        {"a file others can read", [&] { write(path, 0644); }},
        {"a link in its place",
         [&] {
             write(target, 0600);
             ASSERT_TRUE(QFile::link(target, path));
         }},
    };
    const QList<int> ids = AddImages(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ToFlickrDialog::Services services = Services();
        // A new store in each round meets the file just as the case prepared it, with nothing
        // remembered from the round before.
        services.store = std::make_shared<KeyringCredentialStore>(QStringLiteral("didora-flickr-dialog-test"), path);
        ExpectStartsSignedOut(services, ids);
        // Both questions are needed: exists() follows a link, so a link left behind whose target
        // is gone would count as absent.
        EXPECT_FALSE(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
    }
    // Checked after the loop, since the link case wrote the target: its bytes are unchanged
    // although the link to it was removed.
    EXPECT_EQ(fixtures::ReadBytes(target), earlier);
}

TEST_F(SignInTest, WithoutAKeyringTheTokenServesTheWindowAndNothingIsWritten)
{
    // No session bus: no keyring can be reached.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto keyring = std::make_shared<KeyringCredentialStore>(QStringLiteral("didora-flickr-dialog-test"), QString());
    // A trial save decides whether a keyring answers in spite of the variable being unset. If it
    // does, the probe is taken out again before the test is skipped, so nothing stays in a real
    // keyring.
    if (keyring->Save({QStringLiteral("probe"), QStringLiteral("probe")})) {
        keyring->Remove();
        GTEST_SKIP() << "a keyring is reachable here";
    }
    ToFlickrDialog::Services services = Services();
    services.store = keyring;
    const QString notice = QStringLiteral(
        "Didora 7 | Your Flickr authorization could not be stored in a keyring on this computer, so it is kept only "
        "until this window closes.\nYou will need to authorize this product again the next time you upload to "
        "Flickr.");
    const QList<int> ids = AddImages(2);
    {
        ToFlickrDialog dialog(nullptr, ids, services);
        dialog.show();
        // Used for the first sign-in and again after "Change". Its ASSERTs return from the lambda
        // alone, so the test goes on after a failure in here.
        const auto signIn = [&] {
            auto* verifier = Child<QWidget>(dialog, "verifierBox");
            ASSERT_TRUE(SpinUntil([&] { return !verifier->isHidden(); }));
            // On the second sign-in Upload and the lists are still there from the first, so
            // WaitReady alone could return at once. Waiting for the count of login checks to grow,
            // from 0 to 1 and later from 1 to 2, proves that the new code was taken.
            const size_t checks = RequestsOf("flickr.test.login").size();
            Child<QLineEdit>(dialog, "verifierEdit")->setText(m_server.account.verifier);
            Child<QPushButton>(dialog, "signInButton")->click();
            ASSERT_TRUE(SpinUntil([&] { return RequestsOf("flickr.test.login").size() > checks; }));
            ASSERT_TRUE(WaitReady(dialog));
        };
        signIn();
        // The notice comes after the question, once there is a token that could not be stored.
        EXPECT_EQ(BoxTexts(), (QStringList{kAuthorizeQuestion, notice}));
        // The token signs this window's calls, and the run uploads both images.
        EXPECT_EQ(RequestsOf("flickr.photosets.getList").front().Parameter("oauth_token"),
                  m_server.account.accessToken);
        Child<QPushButton>(dialog, "uploadButton")->click();
        ASSERT_TRUE(WaitDone(dialog));
        EXPECT_EQ(RequestsOf("upload").size(), 2u);
        // Signing in again as another user says nothing new.
        Child<QPushButton>(dialog, "changeButton")->click();
        signIn();
        // The full list is not compared here, as the second sign-in may add boxes of its own; what
        // counts is that the notice is not repeated.
        EXPECT_EQ(BoxTexts().count(notice), 1);
    }
    // Nothing on disk holds the token or its secret.
    const QStringList folders = {m_work.path(), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                 qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CACHE_HOME"),
                                 qEnvironmentVariable("HOME")};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // An unset variable would leave its folder out of the search, and the checks below would
        // then say nothing about it.
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_EQ(FilesHolding(folder, m_server.account.accessToken), QStringList());
        EXPECT_EQ(FilesHolding(folder, m_server.account.accessTokenSecret), QStringList());
    }
    // A new window starts signed out.
    ExpectStartsSignedOut(services, ids);
}

// A Qt message handler is a plain function and cannot carry captures, so the list it fills is
// reached through this pointer. While it is null, messages are dropped.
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
    // Debug output is switched on for all categories, so that lines normally suppressed are
    // searched as well.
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
        // The scripted 503 answers the next request, which is the one "Change" sends for a new
        // request token.
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        Child<QPushButton>(*dialog, "changeButton")->click();
        // The failed sign-in is reported and ends the dialog.
        EXPECT_TRUE(SpinUntil([&] { return rejected.count() == 1; }));
    }
    // The dialog is already destroyed here, so what it logged while closing is in the list. The
    // handler is put back before the pointer is cleared and the list goes out of scope.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    g_log = nullptr;

    // Writes pending values to the file, whose raw text is then searched, so a secret would be
    // found under whatever key it was stored.
    UserSettings().sync();
    QFile settingsFile(UserSettings().fileName());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(settingsFile.readAll());
    // Covers both token pairs, the pasted code and the application's own secret. The consumer key
    // and the user name are not among the texts looked for.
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
    // A valid sign-in is stored, so the silence checked below is due to the missing value and not
    // to a missing token.
    StoreSignIn();
    const QList<int> ids = AddImages(1);
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        // A new copy in each round keeps the other two values filled: round 0 clears the key,
        // round 1 the shared secret and round 2 the group.
        ToFlickrDialog::Services services = Services();
        (missing == 0 ? services.apiKey : missing == 1 ? services.sharedSecret : services.groupId).clear();
        ToFlickrDialog dialog(nullptr, ids, services);
        dialog.show();
        // With nothing pending and nothing held this returns as soon as the queued calls have run,
        // which gives the dialog its chance to send something.
        EXPECT_TRUE(WaitIdle(dialog));
        EXPECT_FALSE(Child<QLabel>(dialog, "notConfiguredLabel")->isHidden());
        EXPECT_TRUE(Child<QPushButton>(dialog, "uploadButton")->isHidden());
        EXPECT_FALSE(Child<QPushButton>(dialog, "changeButton")->isEnabled());
        // The record is not cleared between rounds, so a request from an earlier round would fail
        // the later ones too.
        EXPECT_TRUE(m_server.Requests().empty());
        EXPECT_TRUE(m_boxes.empty());
    }
}

} // namespace
} // namespace didora::testing
