// A hostile or broken server, and requests the client must not send: each
// ends in one error with a clear message, and nothing more goes out.

#include "sharing/flickr/tests/FlickrTestSupport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace didora::testing {
namespace {

// 52,428,800 bytes. The first test demands that less than half of it, 25 MiB, was sent when the
// client gives up.
constexpr qint64 kFiftyMegabytes = 50LL * 1024 * 1024;

// Which client call sends a case's request: callMethodGet or sendPhoto.
enum class Kind { Get, Upload };

// Runs each bad answer against a fresh server and checks three things: the error the client
// reports, how many requests reached that server, and that the redirect target was left alone.
TEST(BadServerTest, EveryBadAnswerEndsInOneClearError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    // At 2 MiB the photo is far larger than the 256 KiB after which the reset case breaks the
    // connection, so the break falls in the middle of the upload.
    ASSERT_TRUE(WriteFile(photo, QByteArray(2 * 1024 * 1024, 'p')));
    // Where a redirect points: a second server, which must never be reached.
    FakeFlickrServer elsewhere;
    ASSERT_TRUE(elsewhere.Start());
    // All redirects in the table to another address use this port, so following any of them would
    // raise the second server's connection count.
    const QByteArray elsewherePort = QByteArray::number(elsewhere.serverPort());

    struct Case {
        const char* what;
        FakeFlickrServer::Certificate certificate;
        // Empty when the connection fails before an answer could be sent; at most one entry
        // otherwise.
        std::vector<FakeAnswer> answers;
        Kind kind;
        // In the table 1002 goes with bodies that arrive whole but are no valid RSP, and 1001 with
        // everything else.
        int code;
        /// A part of the message that says what went wrong.
        const char* says;
        /// Reset every connection after this much of a request's body.
        qint64 resetAfter = -1;
    };
    FakeAnswer truncated = FakeAnswer::Rsp(QByteArray("<photo id=\"1\"/>").repeated(200));
    truncated.kind = FakeAnswer::Kind::Truncated;
    // The repeated element alone is 15 × 200 = 3000 bytes, so a cut at 100 leaves most of the
    // declared length missing.
    truncated.truncateAt = 100;
    FakeAnswer huge;
    huge.kind = FakeAnswer::Kind::Endless;
    huge.streamBytes = kFiftyMegabytes;
    // Copied after the size is set, so the two differ only in framing: here no length is announced
    // and the client has to notice the size while reading.
    FakeAnswer hugeChunked = huge;
    hugeChunked.chunked = true;
    using C = FakeFlickrServer::Certificate;
    const Case cases[] = {
        {"malformed XML",
         C::Trusted,
         {FakeAnswer::Raw(200, "text/xml", "<rsp stat=\"ok\"><a></rsp>")},
         Kind::Get,
         1002,
         "mismatch"},
        {"a wrong root element",
         C::Trusted,
         {FakeAnswer::Raw(200, "text/html", "<html><body>Hi</body></html>")},
         Kind::Get,
         1002,
         "not an RSP file"},
        {"a truncated body", C::Trusted, {truncated}, Kind::Get, 1001, "closed"},
        {"a 50 MB answer", C::Trusted, {huge}, Kind::Get, 1001, "too large"},
        {"a 50 MB answer of unknown length", C::Trusted, {hugeChunked}, Kind::Get, 1001, "too large"},
        {"an error status",
         C::Trusted,
         {FakeAnswer::Raw(500, "text/xml", "<rsp stat=\"ok\"/>")},
         Kind::Get,
         1001,
         "500"},
        {"a redirect to http",
         C::Trusted,
         {FakeAnswer::Redirect("http://127.0.0.1:" + elsewherePort + "/services/rest/")},
         Kind::Get,
         1001,
         "not followed"},
        {"a redirect to another host",
         C::Trusted,
         {FakeAnswer::Redirect("https://localhost:" + elsewherePort + "/services/rest/")},
         Kind::Get,
         1001,
         "not followed"},
        {"a redirect to another port",
         C::Trusted,
         {FakeAnswer::Redirect("https://127.0.0.1:" + elsewherePort + "/services/rest/")},
         Kind::Upload,
         1001,
         "not followed"},
        {"an untrusted certificate", C::SelfSigned, {}, Kind::Get, 1001, "certificate"},
        {"a certificate for another host", C::OtherHost, {}, Kind::Upload, 1001, "certificate"},
        // The network layer sends a request again, on a fresh connection, when
        // one breaks while it is being sent (three times at most): each try
        // is reset.
        {"a connection reset mid-upload", C::Trusted, {}, Kind::Upload, 1001, "failed", 256 * 1024},
    };
    for (const Case& c : cases) {
        FakeFlickrServer server(c.certificate);
        ASSERT_TRUE(server.Start()) << c.what;
        // A second request would find the script used up and get a regular service answer; the
        // request count below would show it.
        server.script.assign(c.answers.begin(), c.answers.end());
        server.resetAfterBodyBytes = c.resetAfter;
        // The second server is shared by all cases, so its counts must start from zero each time.
        elsewhere.ClearRecord();
        // Trust the test authority whatever the server presents.
        QtfEndpoints endpoints = server.Endpoints();
        ClientUnderTest t(endpoints, server.account.consumerKey, server.account.consumerSecret);
        t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        // Only the address matters: the client must hand the same pointer back with the result.
        int tag = 0;
        QtfUpload upload;
        upload.filePath = photo;
        const int id = c.kind == Kind::Get
                           ? t.client->callMethodGet({QStringLiteral("flickr.photosets.getList"), {}}, {}, &tag)
                           : t.client->sendPhoto(upload, {}, &tag);
        const Finished f = t.WaitFor(id);
        EXPECT_EQ(f.error.code, c.code) << c.what << ": " << f.error.message.toStdString();
        EXPECT_TRUE(f.error.message.contains(QString::fromLatin1(c.says), Qt::CaseInsensitive))
            << c.what << ": " << f.error.message.toStdString();
        EXPECT_FALSE(f.error.message.isEmpty()) << c.what;
        EXPECT_TRUE(f.response.elements.isEmpty()) << c.what;
        EXPECT_EQ(f.userData, &tag) << c.what;
        EXPECT_EQ(t.finished.size(), 1u) << c.what;

        // Nothing else was sent: no request but this one (tried again at
        // most), nothing to the redirect's target.
        EXPECT_EQ(elsewhere.Connections(), 0) << c.what;
        // A request repeated after a reset must go to the same path as the first.
        for (const FakeRequest& r : server.Requests())
            EXPECT_EQ(r.path, c.kind == Kind::Get ? QByteArray("/services/rest/") : QByteArray("/services/upload/"))
                << c.what;
        // The certificate is judged during the handshake, so no request may have been sent.
        // Connections are not checked, as one has to be opened to see the certificate at all.
        if (c.certificate != C::Trusted) {
            EXPECT_TRUE(server.Requests().empty()) << c.what;
        }
        // An answer that arrived, however bad, must not lead to another try.
        if (c.answers.size() == 1) {
            EXPECT_EQ(server.Requests().size(), 1u) << c.what;
        }
        // One first try and three repeats. This limit matters for the reset case, since the others
        // are held to none or one above.
        EXPECT_LE(server.Requests().size(), 4u) << c.what;
        // A long answer is cut off early, not read to its end.
        EXPECT_LT(server.StreamedBytes(), kFiftyMegabytes / 2) << c.what;
    }
}

// The counterpart to the refused redirects: scheme, host and port stay the same here, and only the
// query changes.
TEST(BadServerTest, RedirectsOnTheSameOriginAreFollowed)
{
    FakeFlickrServer server;
    ASSERT_TRUE(server.Start());
    server.script.push_back(FakeAnswer::Redirect(server.Origin() + "/services/rest/?moved=1"));
    // A scripted answer is sent without any check of the request, so this says nothing about how
    // the second request is signed.
    server.script.push_back(FakeAnswer::Rsp("<frob>moved</frob>"));
    ClientUnderTest t(server);
    const Finished f =
        t.WaitFor(t.client->callMethodGet({QStringLiteral("flickr.test.null"), {}}, {{"frob", ""}}, nullptr));
    EXPECT_EQ(f.error.code, 0) << f.error.message.toStdString();
    EXPECT_EQ(f.response.elements.value("frob").text, QStringLiteral("moved"));
    // An assertion that stops the test, because the next line reads the second entry.
    ASSERT_EQ(server.Requests().size(), 2u);
    // The whole target is compared: the redirect's address is used as given, with none of the
    // first request's parameters added to its query.
    EXPECT_EQ(server.Requests()[1].target, QByteArray("/services/rest/?moved=1"));
}

// Each case spoils one setting and then makes all five kinds of call, so it shows both that the
// affected calls are refused and that the others still go out.
TEST(RefusedRequestTest, NothingIsSentWithoutKeyOrOverPlainHttp)
{
    FakeFlickrServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteFile(photo, "\xFF\xD8\xFF photo"));
    // Changes the scheme of a copy and keeps host and port, so a request wrongly sent in plain
    // text would still reach this server and be counted as a connection.
    const auto httpOf = [](QUrl url) {
        url.setScheme(QStringLiteral("http"));
        return url;
    };
    struct Case {
        const char* what;
        // Receives the key, the secret and the addresses by reference and alters the one thing the
        // case is about.
        std::function<void(QString&, QString&, QtfEndpoints&)> change;
        /// Which of GET, POST, upload, request token, access token are
        /// refused ("x" refused, "." sent).
        const char* refused;
        const char* says;
    };
    // Reading the pattern: "xx..." means that GET and POST are refused while the upload and both
    // token calls are sent.
    const Case cases[] = {
        {"no key", [](QString& key, QString&, QtfEndpoints&) { key.clear(); }, "xxxxx", "not set up"},
        {"no secret", [](QString&, QString& secret, QtfEndpoints&) { secret.clear(); }, "xxxxx", "not set up"},
        {"an http REST address", [&](QString&, QString&, QtfEndpoints& e) { e.rest = httpOf(e.rest); }, "xx...",
         "https"},
        {"an http upload address", [&](QString&, QString&, QtfEndpoints& e) { e.upload = httpOf(e.upload); }, "..x..",
         "https"},
        {"an http authorisation address", [&](QString&, QString&, QtfEndpoints& e) { e.oauth = httpOf(e.oauth); },
         "...xx", "https"},
        {"an address with a user",
         [](QString&, QString&, QtfEndpoints& e) { e.rest.setUserInfo(QStringLiteral("user:pw")); }, "xx...", "https"},
    };
    // Same order as `ids` and the letters of `refused`; the loop below uses one index for all
    // three.
    const QByteArray paths[] = {"/services/rest/", "/services/rest/", "/services/upload/",
                                "/services/oauth/request_token", "/services/oauth/access_token"};
    for (const Case& c : cases) {
        server.ClearRecord();
        // Fresh copies for each case, so a change never carries over to the next.
        QString key = server.account.consumerKey;
        QString secret = server.account.consumerSecret;
        QtfEndpoints endpoints = server.Endpoints();
        c.change(key, secret, endpoints);
        ClientUnderTest t(endpoints, key, secret);
        // One bad address is enough for this to be false, even though the calls to the other
        // addresses still work.
        EXPECT_FALSE(t.client->isConfigured()) << c.what;
        QtfUpload upload;
        upload.filePath = photo;
        const int ids[] = {
            t.client->callMethodGet({QStringLiteral("flickr.test.null"), {}}, {}, nullptr),
            t.client->callMethodPost({QStringLiteral("flickr.test.null"), {}}, {}, nullptr),
            t.client->sendPhoto(upload, {}, nullptr),
            t.client->requestToken(nullptr),
            t.client->accessToken(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("v"), nullptr),
        };
        // Even a refusal known at once must be reported later, from the event loop, so that the
        // caller has the id before the result comes.
        EXPECT_TRUE(t.finished.empty()) << c.what << ": ended inside the call";
        QList<QByteArray> sent;
        for (int i = 0; i < 5; ++i) {
            const Finished f = t.WaitFor(ids[i]);
            const bool refused = c.refused[i] == 'x';
            // Needs both the code and the words, because a call that was sent may fail too: the
            // made-up token "t" is rejected by the server, and that is no refusal by the client.
            const bool saysRefused = f.error.code == QtfError::NetworkError &&
                                     f.error.message.contains(QString::fromLatin1(c.says), Qt::CaseInsensitive);
            EXPECT_EQ(saysRefused, refused) << c.what << ", request " << i << ": " << f.error.message.toStdString();
            if (!refused)
                sent << paths[i];
        }
        QList<QByteArray> received;
        for (const FakeRequest& r : server.Requests())
            received << r.path;
        // The requests may arrive in any order, so both lists are sorted. Repeats still count: GET
        // and POST share a path, which must then be there twice.
        std::sort(sent.begin(), sent.end());
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, sent) << c.what;
        // Stricter than finding no request: not even a connection may have been opened.
        if (sent.isEmpty()) {
            EXPECT_EQ(server.Connections(), 0) << c.what;
        }
    }
}

TEST(RefusedRequestTest, TheProductsClientTakesKeyAndSecretFromTheSystemSettingsOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the system-wide settings at an empty folder, so whatever is configured on the machine
    // cannot influence the test. It has to come before the first client is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir.path());
    {
        // Nothing is built in: without the settings, nothing can be sent.
        std::unique_ptr<QtFlickr> client(QtFlickr::ForProduct());
        EXPECT_FALSE(client->isConfigured());
        std::vector<QtfError> errors;
        QObject::connect(client.get(), &QtFlickr::requestFinished,
                         [&](int, const QtfResponse&, const QtfError& e, void*) { errors.push_back(e); });
        client->callMethodGet({QStringLiteral("flickr.test.null"), {}}, {}, nullptr);
        // The error is delivered by the event loop, so the test lets it turn until one has come.
        ASSERT_TRUE(SpinUntil([&] { return !errors.empty(); }));
        EXPECT_EQ(errors.front().code, QtfError::NetworkError);
        EXPECT_TRUE(errors.front().message.contains(QStringLiteral("not set up")))
            << errors.front().message.toStdString();
    }
    {
        // The block ends the life of this object, whose destructor saves the values before the
        // next client is made.
        QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Dodedida"),
                           QStringLiteral("Didora 7"));
        settings.setValue(QStringLiteral("Flickr/ApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        settings.setValue(QStringLiteral("Flickr/SharedSecret"), QStringLiteral("0123456789abcdef"));
    }
    {
        // A new client, made after the values were stored; nothing else differs from the first, so
        // they alone make it configured.
        std::unique_ptr<QtFlickr> client(QtFlickr::ForProduct());
        EXPECT_TRUE(client->isConfigured());
        // This client has the real service's address, so the test only looks at the host of a URL
        // and makes no method call.
        EXPECT_EQ(client->signedAuthUrl(QStringLiteral("t"), QStringLiteral("write")).host(),
                  QStringLiteral("www.flickr.com"));
    }
    // The path holds for the whole process, so the temporary folder, removed when the test ends,
    // must not remain in force for the tests after it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS")));
}

} // namespace
} // namespace didora::testing
