/*
 * Sets up the surroundings each upload dialog test runs in and offers the steps and waits the
 * tests share. SetUp puts a fake server, a store in memory, a message box answerer and an https
 * handler where the dialog would reach the network, the keyring, the user and the browser;
 * TearDown withdraws the process-wide ones. A test prepares the store and the host, opens a
 * dialog, then spins the event loop in one of the waits before it reads what the server and the
 * boxes recorded.
 */
#include "ui/mainwindow/flickr/tests/FlickrDialogTestSupport.h"

#include "app/tests/fixtures/ImageFixtures.h"

#include "sharing/flickr/QtFlickr.h"
#include "sharing/flickr/QtFlickrPrivate.h"

#include <QDesktopServices>
#include <QDirIterator>

namespace didora::testing {

const QString FlickrDialogTest::kGroupId = QStringLiteral("4242@N20");

// The OAuth and upload calls are known by the end of their path, whatever stands before it. What
// is left is taken for a REST call, which names itself in its method parameter.
QString Kind(const FakeRequest& request)
{
    if (request.path.endsWith("/services/oauth/request_token"))
        return QStringLiteral("request_token");
    if (request.path.endsWith("/services/oauth/access_token"))
        return QStringLiteral("access_token");
    if (request.path.endsWith("/services/upload/"))
        return QStringLiteral("upload");
    return request.Parameter(QStringLiteral("method"));
}

// A failed ASSERT here skips the test body, but GoogleTest still calls TearDown, which must
// therefore cope with a fixture that is half built.
void FlickrDialogTest::SetUp()
{
    ASSERT_TRUE(m_work.isValid());
    m_temporary = m_work.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(m_temporary));
    // The run's private folder is made below the temporary folder.
    qputenv("TMPDIR", QFile::encodeName(m_temporary));

    InstallEffectCatalog({EffectCatalogEntryFor<PassThroughFilter>()});
    m_bridge = CreateGeneralFilter(&m_host, 0);
    ASSERT_NE(m_bridge, nullptr);

    ASSERT_TRUE(m_server.Start());
    m_server.methodAnswers.insert(QStringLiteral("flickr.test.login"),
                                  "<user id=\"12345678@N00\"><username>shutterbug</username></user>");
    m_server.methodAnswers.insert(QStringLiteral("flickr.photosets.getList"),
                                  // Laid out as the service lays its answers out.
                                  "\n<photosets>\n  <photoset id=\"11\">\n    <title>Alps</title>\n  </photoset>\n"
                                  "  <photoset id=\"12\">\n    <title>Beach</title>\n  </photoset>\n</photosets>\n");
    // The second group is the one Services() names, so by default the fake account belongs to it.
    m_server.methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"),
                                  "<groups><group nsid=\"1@N01\" name=\"Cats\"/><group nsid=\"" + kGroupId.toUtf8() +
                                      "\" name=\"Ours\"/></groups>");
    m_server.methodAnswers.insert(QStringLiteral("flickr.photosets.create"), "<photoset id=\"777\" url=\"x\"/>");

    m_store = std::make_shared<MemoryCredentialStore>();
    // The settings outlive the fixture, unlike the store, so a user name left by an earlier run is
    // dropped before the test starts.
    UserSettings().remove(QStringLiteral("Flickr"));

    // Ok is looked for first, so a box that offers both Ok and Yes gets Ok.
    m_answer = [](const MessageBoxRequest& r) {
        if (r.buttons & QMessageBox::Ok)
            return int(QMessageBox::Ok);
        if (r.buttons & QMessageBox::Yes)
            return int(QMessageBox::Yes);
        return MessageBoxSeam::DefaultAnswer(r);
    };
    // The box is recorded before it is answered, and m_answer is looked up at each call, so a test
    // may replace it while a dialog is open.
    m_previousAnswerer = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& r) {
        m_boxes.push_back(r);
        return m_answer(r);
    });
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "Open");
}

// The URL handler and the answerer point into this fixture, so both are withdrawn before its
// members are destroyed. m_bridge is still null when SetUp stopped early.
void FlickrDialogTest::TearDown()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    MessageBoxSeam::SetAnswerer(m_previousAnswerer);
    if (m_bridge)
        DestroyGeneralFilter(m_bridge);
    UserSettings().remove(QStringLiteral("Flickr"));
    qunsetenv("TMPDIR");
}

// Each call builds a new value that shares m_store, so a reopened dialog finds what the one before
// it saved. A test may change the value it gets without touching the fixture.
ToFlickrDialog::Services FlickrDialogTest::Services() const
{
    ToFlickrDialog::Services s;
    s.apiKey = m_server.account.consumerKey;
    s.sharedSecret = m_server.account.consumerSecret;
    s.groupId = kGroupId;
    s.endpoints = m_server.Endpoints();
    s.webSite = QUrl(QStringLiteral("https://photos.example/"));
    s.store = m_store;
    s.groupPollInterval = 20;
    return s;
}

// An empty token stands for the fake's valid one. Another text, such as "bogus", is stored with
// the valid secret and user name, which gives a complete sign-in whose token is wrong.
void FlickrDialogTest::StoreSignIn(const QString& token)
{
    FlickrCredentials credentials;
    credentials.token = token.isEmpty() ? m_server.account.accessToken : token;
    credentials.tokenSecret = m_server.account.accessTokenSecret;
    ASSERT_TRUE(m_store->Save(credentials));
    UserSettings().setValue(QStringLiteral("Flickr/username"), m_server.account.username);
}

QList<int> FlickrDialogTest::AddImages(int count, int width, int height)
{
    const QString folder = m_work.filePath(QStringLiteral("images"));
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i);
        fixtures::JpegOptions options;
        options.width = width;
        options.height = height;
        EXPECT_TRUE(fixtures::WriteJpeg(path, options));
        paths << path;
    }
    // The new ids are found by difference: with 1 and 2 in the host before and 1, 2 and 3 after,
    // the result is 3. File names start again at photo1.jpg in each call, so a later call rewrites
    // the earlier files.
    const QList<int> before = m_host.ImageIds();
    m_host.AddFiles(paths);
    QList<int> ids;
    for (int id : m_host.ImageIds()) {
        if (before.contains(id))
            continue;
        ParameterMap parameters;
        parameters.insert(FourCC("FiMO"), PassThroughFilter::kEffectCode);
        m_host.SetImageParameters(id, parameters);
        ids << id;
    }
    return ids;
}

std::unique_ptr<ToFlickrDialog> FlickrDialogTest::Open(const QList<int>& ids)
{
    auto dialog = std::make_unique<ToFlickrDialog>(nullptr, ids, Services());
    dialog->show();
    return dialog;
}

bool FlickrDialogTest::WaitReady(ToFlickrDialog& dialog)
{
    auto* upload = Child<QPushButton>(dialog, "uploadButton");
    auto* join = Child<QLabel>(dialog, "joinGroupLabel");
    auto* group = Child<QWidget>(dialog, "groupCheck");
    auto* sets = Child<QComboBox>(dialog, "photoSetCombo");
    // The group list is asked for after the photoset list, so both are in
    // once the group option or the join link shows.
    const bool ready = SpinUntil(
        [&] { return upload->isEnabled() && sets->count() > 0 && (!join->isHidden() || !group->isHidden()); });
    // The state is written out here because a bare timeout would not tell which of the conditions
    // was missing.
    if (!ready)
        ADD_FAILURE() << "not ready: upload " << upload->isEnabled() << ", " << sets->count() << " photosets, join "
                      << !join->isHidden() << ", group " << !group->isHidden() << "; requests "
                      << Kinds().join(QLatin1Char(' ')).toStdString() << "; boxes "
                      << BoxTexts().join(QLatin1Char('/')).toStdString();
    return ready;
}

// A run that ends in another way does not show this text, so the wait then lasts its full time and
// returns false.
bool FlickrDialogTest::WaitDone(ToFlickrDialog& dialog)
{
    auto* bar = Child<QProgressBar>(dialog, "progressBar");
    return SpinUntil([&] { return bar->format() == QStringLiteral("Done"); });
}

bool FlickrDialogTest::WaitIdle(ToFlickrDialog& dialog)
{
    const QtFlickrPrivate& client = dialog.findChild<QtFlickr*>()->Impl();
    return SpinUntil([&] {
        // A step the dialog queued (the next sign-in call, a rejection) may
        // send more.
        QCoreApplication::sendPostedEvents();
        // Requests the server holds back stay pending, so they are subtracted: with three pending
        // and one held, two answers are still due and the wait goes on. Queued calls run first, so
        // that a request they send is counted.
        return client.pending.size() == m_server.HeldCount();
    });
}

QStringList FlickrDialogTest::Kinds() const
{
    QStringList kinds;
    for (const FakeRequest& request : m_server.Requests())
        kinds << Kind(request);
    return kinds;
}

// The requests are copied, so they stay valid after the record is cleared. Callers that take
// front() must know that one has arrived.
std::vector<FakeRequest> FlickrDialogTest::RequestsOf(const QString& kind) const
{
    std::vector<FakeRequest> found;
    for (const FakeRequest& request : m_server.Requests())
        if (Kind(request) == kind)
            found.push_back(request);
    return found;
}

QStringList FlickrDialogTest::TemporaryFiles() const
{
    QStringList files;
    // Folders, hidden entries and broken links are listed too, so even an empty folder left behind
    // shows up. Paths are given relative to m_temporary: "run/a.jpg" for a file a.jpg in its
    // subfolder run.
    QDirIterator it(m_temporary, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(m_temporary.size() + 1);
    return files;
}

QStringList FlickrDialogTest::BoxTexts() const
{
    QStringList texts;
    for (const MessageBoxRequest& box : m_boxes)
        texts << box.title + QStringLiteral(" | ") + box.text;
    return texts;
}

} // namespace didora::testing
