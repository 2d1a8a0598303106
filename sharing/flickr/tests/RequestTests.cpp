// Signed method calls and the authorisation steps, against the fake service,
// which checks every signature over the parameters as it decoded them.

#include "sharing/flickr/tests/FlickrTestSupport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace didora::testing {
namespace {

// Keeps the order and any repeats, so callers can check the sequence of parameters and how often
// one occurs.
QStringList Names(const SignParameters& parameters)
{
    QStringList names;
    for (const SignParameter& p : parameters)
        names << p.first;
    return names;
}

/// The parameters a server reads from an address's query.
SignParameters QueryOf(const QUrl& url)
{
    // Only the target is filled in, as path and query without scheme and host. The address is then
    // decoded by the same code that reads the fake server's requests, not by QUrl, which built it.
    FakeRequest request;
    request.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    return request.Parameters();
}

// GoogleTest builds a new fixture for each test, so recorded requests and prepared answers do not
// carry over. A failed ASSERT in SetUp keeps the test body from running without a server.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << "test certificates missing, or no loopback port"; }

    FakeFlickrServer server;
};

// Four rows cover GET and POST, each with and without a user token. The service's own check of the
// signature shows up as error code 0; the remaining expectations look at where the parameters
// travel and in which order.
TEST_F(RequestTest, GetAndPostCallsCarryEveryParameterSignedAndSorted)
{
    struct Case {
        const char* what;
        bool post;
        bool signedIn;
    };
    const Case cases[] = {
        {"GET, no user", false, false},
        {"GET, signed in", false, true},
        {"POST, no user", true, false},
        {"POST, signed in", true, true},
    };
    // The values hold spaces, quotes, "+", "&", "%" and non-ASCII letters, so a mismatch between
    // the encoding that is signed and the one that is sent would make the service refuse the call.
    const QMap<QString, QString> arguments = {
        {"title", "Sommer am Meer + Strand"}, {"Tags", "\"a b\" c~d"}, {"description", "été 日本 &=?/#%"}};
    for (const Case& c : cases) {
        // The server is shared by all rows. Without clearing its record, the count of one and
        // front() below would concern the first row's request.
        server.ClearRecord();
        // A new client per row, so a token set for one row is not still in use in the next.
        ClientUnderTest t(server);
        t.FixNonceAndClock(QStringLiteral("abc123"), 1500000000);
        if (c.signedIn)
            t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        const QtfCall call{QStringLiteral("flickr.photosets.create"), arguments};
        const int id =
            c.post ? t.client->callMethodPost(call, {}, nullptr) : t.client->callMethodGet(call, {}, nullptr);
        const Finished f = t.WaitFor(id);
        // The service found the signature right for what it received.
        EXPECT_EQ(f.error.code, 0) << c.what << ": " << f.error.message.toStdString();
        ASSERT_EQ(server.Requests().size(), 1u) << c.what;
        const FakeRequest& r = server.Requests().front();
        EXPECT_EQ(r.method, c.post ? QByteArray("POST") : QByteArray("GET")) << c.what;
        EXPECT_EQ(r.path, QByteArray("/services/rest/")) << c.what;
        // The server listens on a port picked at run time, so the Host header must name it.
        EXPECT_EQ(r.Header("host"), "127.0.0.1:" + QByteArray::number(server.serverPort())) << c.what;
        // The parameters travel in one place only: in the form body for POST, in the query for
        // GET.
        if (c.post) {
            EXPECT_FALSE(r.target.contains('?')) << c.what;
            EXPECT_EQ(r.Header("content-type"), QByteArray("application/x-www-form-urlencoded")) << c.what;
        } else {
            EXPECT_TRUE(r.body.isEmpty()) << c.what;
        }

        // Upper case sorts first, hence "Tags" ahead of "description". The token falls between
        // "oauth_timestamp" and "oauth_version". "oauth_signature" stands after "title", outside
        // the sorted order, because it is computed over all the others and added at the end.
        QStringList expected = {
            "Tags",           "description", "method", "oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
            "oauth_timestamp"};
        if (c.signedIn)
            expected << "oauth_token";
        expected << "oauth_version"
                 << "title"
                 << "oauth_signature";
        EXPECT_EQ(Names(r.Parameters()), expected) << c.what;
        EXPECT_EQ(r.Parameter("method"), QStringLiteral("flickr.photosets.create")) << c.what;
        EXPECT_EQ(r.Parameter("description"), arguments.value("description")) << c.what;
        EXPECT_EQ(r.Parameter("title"), arguments.value("title")) << c.what;
        EXPECT_EQ(r.Parameter("oauth_consumer_key"), server.account.consumerKey) << c.what;
        EXPECT_EQ(r.Parameter("oauth_nonce"), QStringLiteral("abc123")) << c.what;
        EXPECT_EQ(r.Parameter("oauth_timestamp"), QStringLiteral("1500000000")) << c.what;
        EXPECT_EQ(r.Parameter("oauth_signature_method"), QStringLiteral("HMAC-SHA1")) << c.what;
        EXPECT_EQ(r.Parameter("oauth_version"), QStringLiteral("1.0")) << c.what;
    }
}

TEST_F(RequestTest, TheClientsOwnParametersReplaceTheCallersOnes)
{
    ClientUnderTest t(server);
    // Five of these names belong to the client: the method name and four oauth_ ones. Only "name"
    // is an ordinary argument and must arrive unchanged.
    const QtfCall call{QStringLiteral("flickr.test.echo"),
                       {{"method", "flickr.photos.delete"},
                        {"oauth_consumer_key", "ffffffffffffffffffffffffffffffff"},
                        {"oauth_token", server.account.requestToken},
                        {"oauth_signature", "forged"},
                        {"oauth_signature_method", "PLAINTEXT"},
                        {"name", "kept"}}};
    const Finished f = t.WaitFor(t.client->callMethodGet(call, {}, nullptr));
    EXPECT_EQ(f.error.code, 0) << f.error.message.toStdString();
    ASSERT_EQ(server.Requests().size(), 1u);
    const FakeRequest& r = server.Requests().front();
    EXPECT_EQ(r.Parameter("method"), QStringLiteral("flickr.test.echo"));
    EXPECT_EQ(r.Parameter("oauth_consumer_key"), server.account.consumerKey);
    EXPECT_EQ(r.Parameter("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    EXPECT_EQ(r.Parameter("name"), QStringLiteral("kept"));
    // Not signed in: no token is sent, whatever the caller put in.
    EXPECT_FALSE(Names(r.Parameters()).contains("oauth_token"));
    // Exactly one: the forged value must be replaced, not sent beside the real signature, where a
    // server could read either.
    EXPECT_EQ(Names(r.Parameters()).count("oauth_signature"), 1);
}

TEST_F(RequestTest, AnswersComeBackParsedWithTheirIdAndUserData)
{
    server.methodAnswers.insert(QStringLiteral("flickr.photosets.getList"),
                                "<photosets><photoset id=\"11\"><title>A</title></photoset>"
                                "<photoset id=\"12\"><title>B</title></photoset></photosets>");
    ClientUnderTest t(server);
    t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
    // Only the addresses serve, as distinct user data pointers; the values are never read, so they
    // stay unset.
    int tags[3];
    const QtfCall list{QStringLiteral("flickr.photosets.getList"), {}};
    // Asks for the "id" attribute of each "photoset" element, which the check on attributes below
    // reads back.
    const int first = t.client->callMethodGet(list, {{"photoset", "id"}}, &tags[0]);
    // Building the page address sends nothing and uses up no number: the next call still gets 2.
    EXPECT_TRUE(t.client->signedAuthUrl(QStringLiteral("x"), QStringLiteral("write")).isValid());
    const int second =
        t.client->callMethodPost({QStringLiteral("flickr.photosets.create"), {{"title", "t"}}}, {}, &tags[1]);
    const int third = t.client->requestToken(&tags[2]);
    // A new client numbers its requests from 1, whatever their kind.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);

    // All three requests were started before the first wait. WaitFor looks answers up by id, so
    // they may arrive in any order.
    const Finished a = t.WaitFor(first);
    EXPECT_EQ(a.userData, &tags[0]);
    EXPECT_EQ(a.error.code, 0);
    ASSERT_EQ(a.response.elements.values("photoset").size(), 2);
    // Two entries share the name "photoset"; value() gives the one inserted last, so "12" also
    // shows that document order is kept.
    EXPECT_EQ(a.response.elements.value("photoset").attributes.value("id"), QStringLiteral("12"));
    EXPECT_EQ(t.WaitFor(second).userData, &tags[1]);
    EXPECT_EQ(t.WaitFor(third).userData, &tags[2]);
    ASSERT_TRUE(SpinUntil([&] { return t.finished.size() >= 3; }));
    // Exactly three, so none of the requests has been answered twice.
    EXPECT_EQ(t.finished.size(), 3u);
}

// Each step feeds the next: the request token goes into the page address, token, secret and
// verifier buy the access token, and that signs the login call at the end.
TEST_F(RequestTest, TheUserAuthorisesThroughTokenRequestsAndTheAuthorisationPage)
{
    ClientUnderTest t(server);
    const Finished requested = t.WaitFor(t.client->requestToken(nullptr));
    ASSERT_EQ(requested.error.code, 0) << requested.error.message.toStdString();
    const QString requestToken = requested.response.elements.value("oauth_token").text;
    const QString requestSecret = requested.response.elements.value("oauth_token_secret").text;
    EXPECT_EQ(requestToken, server.account.requestToken);
    EXPECT_EQ(requestSecret, server.account.requestTokenSecret);
    EXPECT_EQ(requested.response.elements.value("oauth_callback_confirmed").text, QStringLiteral("true"));
    ASSERT_FALSE(server.Requests().empty());
    // "oob" means out of band: there is no address to redirect to, so the verifier has to be
    // handed to the client by other means.
    EXPECT_EQ(server.Requests().back().Parameter("oauth_callback"), QStringLiteral("oob"));

    const QUrl page = t.client->signedAuthUrl(requestToken, QStringLiteral("write"));
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), QString::fromLatin1(server.Origin()) + "/services/oauth/authorize");
    const SignParameters expectedPage = {{"oauth_token", requestToken}, {"perms", "write"}};
    // Compares the whole list, so an extra parameter or another order fails too.
    EXPECT_EQ(QueryOf(page), expectedPage);

    // A wrong verifier is refused, with the service's reason.
    const Finished refused = t.WaitFor(t.client->accessToken(requestToken, requestSecret, "000", nullptr));
    // A refusal by the service is reported under the same code as a failed connection; only the
    // message tells them apart.
    EXPECT_EQ(refused.error.code, QtfError::NetworkError);
    EXPECT_TRUE(refused.error.message.contains("verifier_invalid")) << refused.error.message.toStdString();

    // The same request token is used again: the wrong verifier above did not use it up.
    const Finished granted =
        t.WaitFor(t.client->accessToken(requestToken, requestSecret, server.account.verifier, nullptr));
    ASSERT_EQ(granted.error.code, 0) << granted.error.message.toStdString();
    EXPECT_EQ(granted.response.elements.value("username").text, server.account.username);
    EXPECT_EQ(granted.response.elements.value("fullname").text, server.account.fullname);
    EXPECT_EQ(granted.response.elements.value("user_nsid").text, server.account.userNsid);

    server.methodAnswers.insert(QStringLiteral("flickr.test.login"),
                                "<user id=\"12345678@N00\"><username>shutterbug</username></user>");
    // Until this call the client has no user token; from here on its method calls are signed with
    // the access token and its secret.
    t.client->useAuthToken(granted.response.elements.value("oauth_token").text,
                           granted.response.elements.value("oauth_token_secret").text);
    const Finished login =
        t.WaitFor(t.client->callMethodGet({QStringLiteral("flickr.test.login"), {}}, {{"username", ""}}, nullptr));
    EXPECT_EQ(login.error.code, 0) << login.error.message.toStdString();
    EXPECT_EQ(login.response.elements.value("username").text, QStringLiteral("shutterbug"));
}

// No server is needed, since signedAuthUrl only composes an address.
TEST(AuthorisationPageTest, TheTokenCannotAddOrChangeParameters)
{
    struct Case {
        const char* token;
        const char* expectedAddress;
    };
    // In the third row "&", "=" and "#" become "%26", "%3D" and "%23", so "perms=delete" stays
    // inside the token's value and the only real "perms" is "write". A "+" must become "%2B", as
    // form decoding would read a bare one as a space.
    const Case cases[] = {
        {"72157-abc", "https://www.flickr.com/services/oauth/authorize?oauth_token=72157-abc&perms=write"},
        {"a+b c", "https://www.flickr.com/services/oauth/authorize?oauth_token=a%2Bb%20c&perms=write"},
        {"x&perms=delete#frag",
         "https://www.flickr.com/services/oauth/authorize?oauth_token=x%26perms%3Ddelete%23frag&perms=write"},
        {"é%", "https://www.flickr.com/services/oauth/authorize?oauth_token=%C3%A9%25&perms=write"},
    };
    QtFlickr client(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("fedcba9876543210"),
                    QtfEndpoints::Flickr());
    for (const Case& c : cases) {
        const QUrl page = client.signedAuthUrl(QString::fromUtf8(c.token), QStringLiteral("write"));
        EXPECT_EQ(page.toEncoded(), QByteArray(c.expectedAddress)) << c.token;
        const SignParameters expected = {{"oauth_token", QString::fromUtf8(c.token)}, {"perms", "write"}};
        // Reading the address back must give the token exactly as it went in, and two parameters
        // in all.
        EXPECT_EQ(QueryOf(page), expected) << c.token;
    }
    QtfEndpoints plain = QtfEndpoints::Flickr();
    plain.oauth = QUrl(QStringLiteral("http://www.flickr.com/services/oauth/"));
    // With a plain http address for the authorisation pages the client returns an empty URL, so
    // the token is not put into an unencrypted request. Callers have to check for that before
    // opening the page.
    QtFlickr insecure(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("fedcba9876543210"), plain);
    EXPECT_TRUE(insecure.signedAuthUrl(QStringLiteral("t"), QStringLiteral("write")).isEmpty());
}

} // namespace
} // namespace didora::testing
