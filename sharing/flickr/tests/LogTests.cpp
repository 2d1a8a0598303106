// Nothing secret reaches the log: a whole run, with every kind of request and
// some failures, under a message handler that takes every category's output.

#include "sharing/flickr/tests/FlickrTestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace didora::testing {
namespace {

// A message handler is a plain function pointer and can carry no state of its own, so the lines
// collect in this static list.
QStringList& Captured()
{
    static QStringList lines;
    return lines;
}

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    Captured() << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

TEST(LogTest, AWholeRunLogsNoTokenSecretSignatureOrAddress)
{
    FakeFlickrServer server;
    ASSERT_TRUE(server.Start());
    FakeFlickrServer untrusted(FakeFlickrServer::Certificate::SelfSigned);
    ASSERT_TRUE(untrusted.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteFile(photo, QByteArray("\xFF\xD8\xFF") + QByteArray(100000, 'j')));

    Captured().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    // The handler and the filter rules hold for the whole process, so both must be put back before
    // the test ends.
    const QtMessageHandler previous = qInstallMessageHandler(&Capture);

    // Declared outside the block so that the answers survive it. The block destroys both clients
    // while the handler is still installed, so whatever their teardown logs is captured too.
    std::vector<Finished> answers;
    {
        ClientUnderTest t(server);
        const Finished requested = t.WaitFor(t.client->requestToken(nullptr));
        const QString requestToken = requested.response.elements.value("oauth_token").text;
        const QString requestSecret = requested.response.elements.value("oauth_token_secret").text;
        t.client->signedAuthUrl(requestToken, QStringLiteral("write"));
        // The wrong verifier makes this answer, at index 1, the first failure of the run.
        t.WaitFor(t.client->accessToken(requestToken, requestSecret, QStringLiteral("wrong"), nullptr));
        const Finished granted =
            t.WaitFor(t.client->accessToken(requestToken, requestSecret, server.account.verifier, nullptr));
        t.client->useAuthToken(granted.response.elements.value("oauth_token").text,
                               granted.response.elements.value("oauth_token_secret").text);
        t.WaitFor(t.client->callMethodGet({QStringLiteral("flickr.photosets.getList"), {}}, {}, nullptr));
        t.WaitFor(t.client->callMethodPost({QStringLiteral("flickr.photosets.create"), {{"title", "T"}}}, {}, nullptr));
        QtfUpload upload;
        upload.filePath = photo;
        t.WaitFor(t.client->sendPhoto(upload, {}, nullptr));
        // A scripted answer replaces the service's own for the next request, so the call below
        // fails with status 503.
        server.script.push_back(FakeAnswer::Raw(503, "text/plain", "busy"));
        t.WaitFor(t.client->callMethodGet({QStringLiteral("flickr.photosets.getList"), {}}, {}, nullptr));
        answers = t.finished;

        ClientUnderTest refused(untrusted.Endpoints(), server.account.consumerKey, server.account.consumerSecret);
        refused.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        answers.push_back(
            refused.WaitFor(refused.client->callMethodGet({QStringLiteral("flickr.test.login"), {}}, {}, nullptr)));
    }

    // Restored ahead of the checks: a failing ASSERT returns from the test at once and would leave
    // the handler in place for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QStringList secrets = {server.account.consumerSecret,     server.account.requestToken,
                           server.account.requestTokenSecret, server.account.accessToken,
                           server.account.accessTokenSecret,  server.account.verifier};
    // Signatures and addresses belong to single requests, so they are gathered from what the
    // server received.
    for (const FakeRequest& r : server.Requests()) {
        secrets << r.Parameter(QStringLiteral("oauth_signature"));
        secrets << QString::fromLatin1(server.Origin() + r.target);
    }
    // Seven requests reach this server: one for the request token, two for the access token, two
    // list calls, one create and one upload. Fewer would mean that part of the run never took
    // place.
    ASSERT_GE(server.Requests().size(), 7u);
    const QString log = Captured().join(QLatin1Char('\n'));
    for (const QString& secret : secrets) {
        // Every string contains the empty one, so an empty entry would fail the search below for
        // the wrong reason.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << "the log holds " << secret.toStdString();
        // A Base64 signature may hold "+", "/" or "=", which appear escaped inside an address, so
        // the encoded form is searched for as well.
        EXPECT_FALSE(log.contains(QString::fromLatin1(FlickrSign::Encode(secret))))
            << "the log holds " << secret.toStdString();
        for (const Finished& f : answers)
            EXPECT_FALSE(f.error.message.contains(secret)) << f.error.message.toStdString();
    }
    // The errors said what went wrong all the same.
    ASSERT_GE(answers.size(), 3u);
    EXPECT_EQ(answers[1].error.code, QtfError::NetworkError);
    // Counted from the end: the last answer is the refused certificate, the one before it the 503.
    EXPECT_EQ(answers[answers.size() - 2].error.code, QtfError::NetworkError);
    EXPECT_TRUE(answers.back().error.message.contains(QStringLiteral("certificate")));
}

} // namespace
} // namespace didora::testing
