// Reading the service's answer documents: what is captured, and the outcome.

#include "sharing/flickr/QtFlickrPrivate.h"

#include "sharing/flickr/QtFlickr.h"
#include "sharing/flickr/tests/Printers.h"

#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace didora {
namespace {

/// The captured elements in one line: name{text}[attribute=value,...] for
/// every element, names in order, several of one name as the response lists
/// them (last captured first).
std::string Describe(const QtfResponse& response)
{
    QString out;
    // uniqueKeys names each element once. Walking the container entry by entry and calling
    // values(name) for each would print three photosets nine times.
    for (const QString& name : response.elements.uniqueKeys()) {
        for (const QtfElement& e : response.elements.values(name)) {
            if (!out.isEmpty())
                out += QLatin1Char(' ');
            out += name + QLatin1Char('{') + e.text + QLatin1Char('}');
            QStringList attributes;
            // Attributes come out in the container's order, not in the order asked for: the case
            // that wants "username,fullname" expects [fullname=,username=jane].
            for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
                attributes << it.key() + QLatin1Char('=') + it.value();
            if (!attributes.isEmpty())
                out += QLatin1Char('[') + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    }
    return out.toStdString();
}

/// The reader's own text for an error (empty for none): what 1002 reports.
QString ReaderError(const QByteArray& body)
{
    // Running the plain reader over the same body gives the expected text in whatever wording the
    // installed Qt uses, so the cases need not spell it out.
    QXmlStreamReader reader;
    reader.addData(body);
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// Calls parseResponse directly on literal bodies, so no server or event loop takes part, and
// compares the captured elements, the code and the message for each case.
TEST(ResponseTest, AnswerDocumentsGiveTheirElementsAndOutcome)
{
    struct Case {
        const char* what;
        QByteArray body;
        // Pairs of an element name and the attributes wanted from it, separated by commas, as in
        // "username,fullname".
        QtfElementRequest wanted;
        const char* elements;
        int code;
        /// The expected message; null for the reader's own error text.
        const char* message;
    };
    // The outcome follows a few rules. Only an err directly below the root counts, so one inside
    // another element leaves code 0. A failed answer gives no elements, even when err itself was
    // asked for. An XML error keeps what was captured before it, as with frob{b} frob{a} from the
    // document cut short, but it wins over the service's own code: the last case ends with 1002,
    // not 98.
    const Case cases[] = {
        {"a wanted element's text",
         "<rsp stat=\"ok\"><frob>abc</frob></rsp>",
         {{"frob", ""}},
         "frob{abc}",
         0,
         "No Errors"},
        {"several of one name, last first",
         "<rsp stat=\"ok\"><photosets><photoset id=\"1\"/><photoset id=\"2\"/><photoset id=\"3\"/></photosets></rsp>",
         {{"photoset", "id"}},
         "photoset{}[id=3] photoset{}[id=2] photoset{}[id=1]",
         0,
         "No Errors"},
        {"a wanted element that is missing",
         "<rsp stat=\"ok\"><user id=\"7\"/></rsp>",
         {{"frob", ""}},
         "",
         0,
         "No Errors"},
        {"a missing attribute is empty",
         "<rsp stat=\"ok\"><user username=\"jane\"><x/></user></rsp>",
         {{"user", "username,fullname"}},
         "user{}[fullname=,username=jane]",
         0,
         "No Errors"},
        {"a wanted child right after a wanted start tag is not captured",
         "<rsp stat=\"ok\"><photoset id=\"5\"><title>T</title></photoset><title>U</title></rsp>",
         {{"photoset", "id"}, {"title", ""}},
         "photoset{}[id=5] title{U}",
         0,
         "No Errors"},
        {"white space, CDATA and entities are text",
         "<rsp stat=\"ok\"><a> </a><b><![CDATA[x<y]]></b><c>&lt;&amp;</c></rsp>",
         {{"a", ""}, {"b", ""}, {"c", ""}},
         "a{ } b{x<y} c{<&}",
         0,
         "No Errors"},
        {"the service's error",
         "<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\"/></rsp>",
         {{"err", "code"}},
         "",
         98,
         "Invalid auth token"},
        {"a failure without err",
         "<rsp stat=\"fail\"><other><err code=\"5\" msg=\"inner\"/></other></rsp>",
         {},
         "",
         0,
         "No Errors"},
        {"an err code that is no number", "<rsp stat=\"fail\"><err code=\"x1\" msg=\"odd\"/></rsp>", {}, "", 0, "odd"},
        {"children before err are skipped",
         "<rsp stat=\"fail\"><a><b><c/></b></a><err code=\"5\" msg=\"m5\"/></rsp>",
         {},
         "",
         5,
         "m5"},
        {"another root", "<html><frob>abc</frob></html>", {{"frob", ""}}, "", 1002, "The file is not an RSP file."},
        {"an empty body", "", {}, "", 1002, nullptr},
        {"not well-formed", "<rsp stat=\"ok\"><frob>a</rsp>", {}, "", 1002, nullptr},
        {"cut short after two elements",
         "<rsp stat=\"ok\"><frob>a</frob><frob>b</frob><fr",
         {{"frob", ""}},
         "frob{b} frob{a}",
         1002,
         nullptr},
        {"content after the root",
         "<rsp stat=\"ok\"><frob>a</frob></rsp><rsp stat=\"ok\"/>",
         {{"frob", ""}},
         "frob{a}",
         1002,
         nullptr},
        {"an error after the service's error",
         "<rsp stat=\"fail\"><err code=\"98\" msg=\"m\"/>",
         {},
         "",
         1002,
         nullptr},
    };
    // Parsing needs neither keys nor a token. The client must outlive the reference to its private
    // part, which all cases share.
    QtFlickr client{QString(), QString(), QtfEndpoints()};
    QtFlickrPrivate& impl = client.Impl();
    for (const Case& c : cases) {
        // One client serves every case, so both results are set back first; otherwise what an
        // earlier case left could pass for this one's.
        impl.response = QtfResponse();
        // The cases that end with code 0 and "No Errors" expect exactly this starting value to be
        // still there after parsing.
        impl.error = QtfError{0, QStringLiteral("No Errors")};
        impl.parseResponse(c.body, QStringLiteral("rsp"), c.wanted);
        EXPECT_EQ(Describe(impl.response), c.elements) << c.what;
        EXPECT_EQ(impl.error.code, c.code) << c.what;
        const QString message = c.message ? QString::fromUtf8(c.message) : ReaderError(c.body);
        // Guards the table itself: for a body that the plain reader accepts, ReaderError gives an
        // empty text, and an empty message from the parser would then match it.
        EXPECT_FALSE(message.isEmpty()) << c.what;
        EXPECT_EQ(impl.error.message, message) << c.what;
    }
}

// Parses on a thread of its own, because a stack size can be chosen for a new thread but not for
// the one running the tests.
TEST(ResponseTest, DeepNestingIsSkippedWithoutRecursion)
{
    // An answer may nest elements a million deep within the size the client
    // reads; skipping them must not take stack in proportion. A small stack
    // shows it with a shallower document.
    const QByteArray deep = QByteArray("<a>").repeated(60000) + QByteArray("</a>").repeated(60000);
    // The err element follows the nested block, so code 5 is reported only if the parser got
    // through all 60000 levels and back to the root's children.
    const QByteArray body = "<rsp stat=\"fail\">" + deep + "<err code=\"5\" msg=\"deep\"/></rsp>";
    QtfError error;
    // The lambda holds references to body and error, so both must stay alive until the thread has
    // ended; error is read only after wait has returned true.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QtFlickr client{QString(), QString(), QtfEndpoints()};
        client.Impl().parseResponse(body, QStringLiteral("rsp"), {});
        error = client.Impl().error;
    }));
    // Takes effect only when set before start. 256 KiB over 60000 levels leaves about 4 bytes a
    // level, far less than one call frame, so a recursive skip would overflow.
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.message, QStringLiteral("deep"));
}

// Token answers are form-encoded fields, not XML: parseFormAnswer splits them at "&" and stores
// each as an element without attributes, which is why Describe can show them too.
TEST(ResponseTest, TokenAnswersGiveTheirFields)
{
    struct Case {
        const char* what;
        QByteArray body;
        const char* elements;
        int code;
    };
    // Values are decoded as form text: "+" becomes a space, and "s%2B1%2F" becomes "s+1/". An
    // answer lacking the token secret is an error, 1002, yet the fields it did have are still
    // captured.
    const Case cases[] = {
        {"a request token", "oauth_callback_confirmed=true&oauth_token=72157-abc&oauth_token_secret=s%2B1%2F",
         "oauth_callback_confirmed{true} oauth_token{72157-abc} oauth_token_secret{s+1/}", 0},
        {"a user's token with names",
         "fullname=Jane+Photographer&oauth_token=t&oauth_token_secret=s&user_nsid=1%40N00&username=j%C3%A4ne",
         "fullname{Jane Photographer} oauth_token{t} oauth_token_secret{s} user_nsid{1@N00} username{jäne}", 0},
        {"no token secret", "oauth_token=t", "oauth_token{t}", 1002},
        {"no fields at all", "", "", 1002},
    };
    QtFlickr client{QString(), QString(), QtfEndpoints()};
    QtFlickrPrivate& impl = client.Impl();
    for (const Case& c : cases) {
        impl.response = QtfResponse();
        impl.error = QtfError{0, QStringLiteral("No Errors")};
        impl.parseFormAnswer(c.body);
        EXPECT_EQ(Describe(impl.response), c.elements) << c.what;
        EXPECT_EQ(impl.error.code, c.code) << c.what;
    }
}

} // namespace
} // namespace didora
