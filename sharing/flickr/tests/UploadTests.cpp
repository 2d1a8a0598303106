// Photo uploads: the body on the wire, what is signed, the boundary, the file
// name and type, and progress.

#include "sharing/flickr/tests/FlickrTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace didora::testing {
namespace {

// A file that cannot be opened reads as empty, so callers have to check for that before they
// compare contents.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A JPEG-looking file of `size` bytes.
QByteArray JpegBytes(int size, char fill = 'x')
{
    // The first three bytes are overwritten, so size must be at least 3. The fill byte lets two
    // files differ while both still start like a JPEG.
    QByteArray bytes(size, fill);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[2] = char(0xFF);
    return bytes;
}

QString Field(const FakeRequest& r, const char* name)
{
    return r.Parameter(QString::fromLatin1(name));
}

// Prepares the upload without sending it and compares the whole body, byte for byte, with one made
// independently.
TEST(UploadBodyTest, EqualsTheGoldenFile)
{
    // tests/data/make-upload-golden.py wrote the golden body with its own
    // encoding and HMAC; this is the same upload.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Strand \"am\" Meer.jpg"));
    // The copy gets a name with spaces and quotes, so the comparison also covers the file name as
    // it is sent.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DIDORA_FLICKR_TEST_DATA "/upload-golden-photo.jpg"), path));

    QtFlickr client(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("fedcba9876543210"),
                    QtfEndpoints::Flickr());
    client.useAuthToken(QStringLiteral("72157711111111111-access"), QStringLiteral("acc3ss+s3cr3t="));
    // Nonce, time and boundary normally differ from one upload to the next, and the first two also
    // enter the signature. All three must be fixed before PrepareUpload, or no stored body could
    // match.
    client.Impl().nonceSource = [] { return QStringLiteral("n0nce"); };
    client.Impl().clockSource = [] { return qint64(1300000000); };
    client.Impl().boundarySource = [] { return QByteArray("b1c2d3e4f5g6h7j"); };
    QtfUpload upload;
    upload.filePath = path;
    // OAuth signing percent-encodes spaces, plus signs and quotes but leaves the tilde alone, so a
    // slip in the encoding would show up as a different signature.
    upload.arguments = {{"title", "Sommer am Meer + Strand"}, {"tags", "\"a b\" c~d"}, {"is_public", "1"}};
    const QtFlickrPrivate::PreparedUpload prepared = client.Impl().PrepareUpload(upload);
    EXPECT_TRUE(prepared.refusal.isEmpty()) << prepared.refusal.toStdString();
    EXPECT_EQ(prepared.url, QUrl(QStringLiteral("https://up.flickr.com/services/upload/")));
    EXPECT_EQ(prepared.boundary, QByteArray("b1c2d3e4f5g6h7j"));
    const QByteArray golden = ReadAll(QStringLiteral(DIDORA_FLICKR_TEST_DATA "/upload-golden.bin"));
    // Stops here when the golden file is missing, since ReadAll would then have returned nothing
    // to compare with.
    ASSERT_FALSE(golden.isEmpty());
    // The caller owns the device that OpenBody returns.
    std::unique_ptr<QIODevice> body(prepared.OpenBody());
    EXPECT_EQ(body->size(), golden.size());
    EXPECT_EQ(body->readAll(), golden);
    // Sent again (after a broken connection) it reads the same.
    ASSERT_TRUE(body->reset());
    // Stopping three bytes early also checks a read that does not reach the end of the body.
    EXPECT_EQ(body->read(golden.size() - 3), golden.left(golden.size() - 3));
}

// Gives every test its own running server and its own temporary directory, since GoogleTest builds
// a new fixture object for each. A failed assertion in SetUp skips the test's body, so tests can
// rely on both being usable.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start()) << "test certificates missing, or no loopback port";
        ASSERT_TRUE(dir.isValid());
    }

    QString MakeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
        // void functions.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    FakeFlickrServer server;
    QTemporaryDir dir;
};

// Sends each upload to the fake server and checks both ends: what the client reports and what the
// server recorded.
TEST_F(UploadTest, UploadsAndReplacementsReachTheService)
{
    struct Case {
        const char* what;
        bool signedIn;
        const char* photoId;
        bool fileExists;
        const char* path;
        int code;
        const char* photoIdText;
    };
    const Case cases[] = {
        {"a new photo", true, "", true, "/services/upload/", 0, "1000"},
        {"a replacement", true, "4242", true, "/services/replace/", 0, "4242"},
        {"without the user's token", false, "", true, "/services/upload/", 99, ""},
        // The file contributes no bytes; the service says what is wrong.
        {"a file that cannot be read", true, "", false, "/services/upload/", 3, ""},
    };
    for (const Case& c : cases) {
        // Each case expects exactly one recorded request, so those of the case before must go
        // first.
        server.ClearRecord();
        ClientUnderTest t(server);
        if (c.signedIn)
            t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        QtfUpload upload;
        upload.filePath = c.fileExists ? MakeFile(QStringLiteral("photo.jpg"), JpegBytes(5000))
                                       : dir.filePath(QStringLiteral("missing.jpg"));
        upload.photoId = QString::fromLatin1(c.photoId);
        upload.arguments = {{"title", "Ein Titel"}, {"is_public", "0"}};
        const Finished f = t.WaitFor(t.client->sendPhoto(upload, {{"photoid", "secret"}}, nullptr));
        EXPECT_EQ(f.error.code, c.code) << c.what << ": " << f.error.message.toStdString();
        // When the upload fails there is no photoid element; value then gives a default one, whose
        // text is empty as the table expects.
        EXPECT_EQ(f.response.elements.value("photoid").text, QString::fromLatin1(c.photoIdText)) << c.what;
        ASSERT_EQ(server.Requests().size(), 1u) << c.what;
        const FakeRequest& r = server.Requests().front();
        EXPECT_EQ(r.path, QByteArray(c.path)) << c.what;
        // The two arguments are among the 8 fields that every case sends. The user's token and the
        // photo_id add one each: 8 without a token, 9 for a new photo, 10 for a replacement.
        EXPECT_EQ(r.Parameters().size(), 8 + (c.signedIn ? 1 : 0) + (*c.photoId ? 1 : 0)) << c.what;
        EXPECT_EQ(Field(r, "photo_id"), QString::fromLatin1(c.photoId)) << c.what;
        EXPECT_EQ(Field(r, "title"), QStringLiteral("Ein Titel")) << c.what;
        EXPECT_EQ(r.Header("host"), "127.0.0.1:" + QByteArray::number(server.serverPort())) << c.what;
    }
}

// Uploads two photos of different content and length with everything else equal. Equal signatures
// then show that the photo is not signed, while the recorded part shows that it arrived complete.
TEST_F(UploadTest, ThePhotoIsSentWholeButNeverSigned)
{
    QStringList signatures;
    for (const QByteArray& photo : {JpegBytes(3000, 'a'), JpegBytes(7000, 'b')}) {
        server.ClearRecord();
        ClientUnderTest t(server);
        // A fresh nonce or timestamp would change the signature by itself and hide what the test
        // is looking for.
        t.FixNonceAndClock();
        t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        QtfUpload upload;
        // Quotes and line breaks would end the quoted file name or the header line of the part, so
        // they are expected to be dropped: "Meer 1.jpg" arrives.
        upload.filePath = MakeFile(QStringLiteral("Meer \"1\"\r\n.jpg"), photo);
        upload.arguments = {{"title", "Gleich"}};
        const Finished f = t.WaitFor(t.client->sendPhoto(upload, {}, nullptr));
        // The service checked the signature over the text fields alone.
        EXPECT_EQ(f.error.code, 0) << f.error.message.toStdString();
        ASSERT_EQ(server.Requests().size(), 1u);
        const FakeRequest& r = server.Requests().front();
        signatures << Field(r, "oauth_signature");
        const QList<FakeRequest::Part> parts = r.Parts();
        ASSERT_FALSE(parts.isEmpty());
        // The photo is expected as the last part, after the text fields.
        EXPECT_EQ(parts.last().name, QByteArray("photo"));
        EXPECT_EQ(parts.last().fileName, QByteArray("Meer 1.jpg"));
        EXPECT_EQ(parts.last().contentType, QByteArray("image/jpeg"));
        EXPECT_EQ(parts.last().content, photo);
    }
    EXPECT_EQ(signatures.value(0), signatures.value(1)) << "the photo's bytes changed the signature";
}

// Checks the two static helpers by themselves: the sent name is the last path component without
// quotes and line breaks, other characters kept, and the type is judged from the first bytes, not
// from the extension.
TEST(UploadPartsTest, FileNameAndTypeComeFromTheFile)
{
    struct NameCase {
        const char* path;
        const char* sent;
    };
    const NameCase names[] = {
        {"/home/jane/Pictures/holiday.jpg", "holiday.jpg"},
        {"/tmp/say \"cheese\".jpg", "say cheese.jpg"},
        {"/tmp/two\r\nlines.jpg", "twolines.jpg"},
        {"/tmp/Été à la mer.jpg", "Été à la mer.jpg"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(QtFlickrPrivate::PhotoFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.sent)) << c.path;

    struct TypeCase {
        QByteArray head;
        const char* type;
    };
    // Heads containing zero bytes need an explicit length: built from the bare literal, "II*\0..."
    // would end after three bytes. A head that matches no known image, or an empty one, gives
    // application/octet-stream.
    const TypeCase types[] = {
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "image/jpeg"},
        {QByteArray("\x89PNG\r\n\x1A\n\x00\x00", 10), "image/png"},
        {"GIF89a....", "image/gif"},
        {QByteArray("II*\0\x08\0\0\0", 8), "image/tiff"},
        {QByteArray("MM\0*\0\0\0\x08", 8), "image/tiff"},
        {"%PDF-1.4", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const TypeCase& c : types)
        EXPECT_EQ(QtFlickrPrivate::PhotoContentType(c.head), QByteArray(c.type)) << c.head.toHex().toStdString();
}

// Plants one candidate boundary in the photo and another in a field, then checks that the client
// moves on to one that occurs in neither, or gives up without sending.
TEST_F(UploadTest, TheBoundaryOccursNowhereInTheBody)
{
    const QByteArray photo = JpegBytes(2000) + "--inphoto123456--";
    const QString path = MakeFile(QStringLiteral("p.jpg"), photo);
    QtfUpload upload;
    upload.filePath = path;
    upload.arguments = {{"title", "x infield12345 y"}};

    struct Case {
        const char* what;
        QList<QByteArray> candidates;
        const char* used;
    };
    const Case cases[] = {
        {"a clean first candidate", {"b1c2d3e4f5g6h7j"}, "b1c2d3e4f5g6h7j"},
        {"one in the photo, one in a field, then a clean one",
         {"inphoto123456", "infield12345", "clean9876543"},
         "clean9876543"},
        {"every candidate clashes", {"inphoto123456"}, nullptr},
    };
    for (const Case& c : cases) {
        server.ClearRecord();
        ClientUnderTest t(server);
        t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
        int next = 0;
        const QList<QByteArray> candidates = c.candidates;
        // Hands out the candidates in turn and then repeats the last: with three, the calls get 0,
        // 1, 2, 2 and so on. A client that keeps asking thus meets the same clash each time in the
        // last case.
        t.client->Impl().boundarySource = [&next, candidates] {
            return candidates.value(qMin(next++, candidates.size() - 1));
        };
        const int id = t.client->sendPhoto(upload, {}, nullptr);
        // Even an upload that cannot be sent must not finish inside the call, because the caller
        // does not have the id yet to match the result with.
        EXPECT_TRUE(t.finished.empty()) << c.what << ": ended inside the call";
        const Finished f = t.WaitFor(id);
        // With no usable boundary the upload ends as a network error, and the server must not have
        // seen even a connection.
        if (!c.used) {
            EXPECT_EQ(f.error.code, QtfError::NetworkError) << c.what;
            EXPECT_EQ(server.Connections(), 0) << c.what << ": something was sent";
            continue;
        }
        EXPECT_EQ(f.error.code, 0) << c.what << ": " << f.error.message.toStdString();
        ASSERT_EQ(server.Requests().size(), 1u) << c.what;
        const FakeRequest& r = server.Requests().front();
        EXPECT_EQ(r.Header("content-type"), "multipart/form-data; boundary=" + QByteArray(c.used)) << c.what;
        // One delimiter precedes each part and a closing one ends the body, so three parts give
        // four. A higher count would mean that the boundary also occurs in the content.
        EXPECT_EQ(r.body.count("--" + QByteArray(c.used)), r.Parts().size() + 1) << c.what;
        EXPECT_EQ(r.Parts().last().content, photo) << c.what;
    }
}

TEST(UploadBoundaryTest, DefaultBoundariesAreFifteenCharactersOfTheSafeSet)
{
    QtFlickr client{QString(), QString(), QtfEndpoints()};
    // The set has 9 digits and 23 letters, 32 characters in all, so 15 of them allow 2^75
    // boundaries.
    const QRegularExpression form(QStringLiteral("^[1-9b-x]{15}$"));
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray b = client.Impl().boundarySource();
        EXPECT_TRUE(form.match(QString::fromLatin1(b)).hasMatch()) << b.toStdString();
        seen.insert(b);
    }
    // With that many possible values a repeat among 50 is practically ruled out, so the limit of
    // 45 is generous and still catches a source that keeps returning the same few.
    EXPECT_GT(seen.size(), 45) << "boundaries repeat";
}

TEST(UploadProgressTest, PercentIsRoundedHalfUp)
{
    struct Case {
        qint64 sent;
        qint64 total;
        int percent;
    };
    // Halves go up: 1 of 8 is 12.5 and gives 13, 5 of 1000 is 0.5 and gives 1, while 4 of 1000
    // gives 0. An unknown total of -1 gives -1, and nothing to send counts as done, 100.
    const Case cases[] = {
        {10, -1, -1}, {0, 200, 0},  {100, 200, 50}, {1, 3, 33},       {2, 3, 67},  {200, 200, 100},
        {1, 8, 13},   {5, 1000, 1}, {4, 1000, 0},   {995, 1000, 100}, {0, 0, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFlickrPrivate::ProgressPercent(c.sent, c.total), c.percent) << c.sent << " of " << c.total;
}

TEST_F(UploadTest, ProgressRunsUpToAHundred)
{
    ClientUnderTest t(server);
    t.client->useAuthToken(server.account.accessToken, server.account.accessTokenSecret);
    QtfUpload upload;
    upload.filePath = MakeFile(QStringLiteral("big.jpg"), JpegBytes(3 * 1024 * 1024));
    const Finished f = t.WaitFor(t.client->sendPhoto(upload, {}, nullptr));
    EXPECT_EQ(f.error.code, 0) << f.error.message.toStdString();
    ASSERT_FALSE(t.progress.empty());
    // Equal neighbours are allowed; only a step back fails. As the values are sorted, checking the
    // first against 0 also rules out a -1 anywhere later.
    EXPECT_TRUE(std::is_sorted(t.progress.begin(), t.progress.end()));
    EXPECT_GE(t.progress.front(), 0);
    EXPECT_EQ(t.progress.back(), 100);
}

} // namespace
} // namespace didora::testing
