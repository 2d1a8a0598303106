#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/tests/EventLoopTestSupport.h"
#include "effects/framework/tests/FrameworkTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace didora {
namespace {

using testing::EnsureCoreApplication;
using testing::SpinFor;
using testing::SpinUntil;

const char* const kIdentity = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

/// A minimal HTTP/1.1 server on 127.0.0.1: records every request and answers
/// each with `status` at once, or holds the answers until released.
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
    };

    LoopbackHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { OnData(socket, *buffer); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_held.removeAll(socket);
                    ++disconnects;
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~LoopbackHttpServer()
    {
        // The sockets die with the server; their handlers must not run then.
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
            socket->disconnect();
        m_server.close();
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/api/json").arg(m_server.serverPort()); }
    int Posts() const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.method == "POST" ? 1 : 0;
        return n;
    }
    int HeldCount() const { return m_held.size(); }

    /// Answers the oldest held request.
    void ReleaseOne(int code = 200)
    {
        if (m_held.isEmpty())
            return;
        QTcpSocket* socket = m_held.takeFirst();
        Answer(socket, code);
    }

    std::vector<Request> requests;
    int status = 200;
    bool hold = false;
    bool holdProbe = false;
    int disconnects = 0;

private:
    void OnData(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        int length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toInt();
            else if (name == "content-type")
                request.contentType = value;
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        requests.push_back(request);
        const bool isProbe = request.method == "GET";
        if ((isProbe && holdProbe) || (!isProbe && hold))
            m_held.append(socket);
        else
            Answer(socket, status);
    }

    static void Answer(QTcpSocket* socket, int code)
    {
        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(code) +
                      " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QTcpSocket*> m_held;
};

QSettings Store()
{
    return QSettings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        m_srv = std::make_unique<LoopbackHttpServer>();
        ASSERT_TRUE(m_common.isValid());
        ASSERT_TRUE(m_user.isValid());
        m_oldDataDirs = qgetenv("XDG_DATA_DIRS");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_common.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_user.path()));
        QSettings settings = Store();
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.remove(PreferenceKeys::AnalyticsEnabled);
        settings.remove(AnalyticsKeys::ReportCountLimitReached);
        settings.setValue(AnalyticsKeys::Endpoint, m_srv->Url());
        settings.setValue(AnalyticsKeys::TestEndpoint, m_srv->Url());
    }

    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", m_oldDataDirs);
        qputenv("XDG_DATA_HOME", m_oldDataHome);
        QSettings settings = Store();
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        settings.remove(PreferenceKeys::AnalyticsEnabled);
        settings.remove(AnalyticsKeys::ReportCountLimitReached);
        settings.remove(AnalyticsKeys::Endpoint);
        settings.remove(AnalyticsKeys::TestEndpoint);
    }

    void WriteIdentity(const QByteArray& text)
    {
        const QString dir = m_common.path() + QStringLiteral("/Dodedida");
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/EntityResolver.guid"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static void SetConsent(const QVariant& value)
    {
        QSettings settings = Store();
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        if (value.isValid())
            settings.setValue(PreferenceKeys::AnalyticsEnabled, value);
        else
            settings.remove(PreferenceKeys::AnalyticsEnabled);
    }

    static int LimitCounter()
    {
        QSettings settings = Store();
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        return settings.value(AnalyticsKeys::ReportCountLimitReached, 0).toInt();
    }

    QString Folder() const { return Analytics::ReportsFolderPath(); }

    QStringList Reports() const
    {
        QStringList out;
        for (const QString& n : QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            out << n;
        return out;
    }

    /// A valid report file under `name` (as another run would have left it).
    void PutReport(const QString& name, const QByteArray& content = QByteArray())
    {
        QDir().mkpath(Folder());
        QFile f(Folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.isNull() ? QByteArray("{\"Session\":{\"n\":\"" + name.toUtf8() + "\"}}").toBase64()
                                 : content);
    }

    std::unique_ptr<LoopbackHttpServer> m_srv;
    QTemporaryDir m_common;
    QTemporaryDir m_user;
    QByteArray m_oldDataDirs;
    QByteArray m_oldDataHome;
};

TEST_F(AnalyticsTest, IdentityTexts)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}\r\n", true},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301 trailing text", true},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c330", false},   // 35 characters
        {"3f2504e0x4f89-11d3-9a0c-0305e82c3301", false},  // wrong separator
        {" 3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
        {"00000000-0000-0000-0000-000000000000", false},  // the null UUID
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QUuid id = Analytics::ParseIdentity(QByteArray(c.text));
        EXPECT_EQ(!id.isNull(), c.valid);
        if (c.valid) {
            EXPECT_EQ(id.toString(QUuid::WithoutBraces), QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
        }
    }
}

TEST_F(AnalyticsTest, EndpointsMustBeHttpsOrLoopback)
{
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://usage.example.org/api/json", true},
        {"http://127.0.0.1:8080/api/json", true},
        {"http://[::1]/api/json", true},
        {"http://localhost/api/json", true},
        {"http://usage.example.org/api/json", false},
        {"http://10.0.0.1/api/json", false},
        {"ftp://usage.example.org/api/json", false},
        {"https://user:secret@usage.example.org/api/json", false},
        {"https:///api/json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Analytics::AcceptableEndpoint(QUrl(QString::fromLatin1(c.url))), c.ok);
    }

    QSettings settings = Store();
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.remove(AnalyticsKeys::Endpoint);
    settings.setValue(AnalyticsKeys::TestEndpoint, QStringLiteral("http://usage.example.org/api/json"));
    EXPECT_EQ(Analytics::SelectEndpoint(QStringLiteral("7.2.2.20 41481")), QUrl(QString(AnalyticsKeys::DefaultEndpoint)));
    EXPECT_TRUE(Analytics::SelectEndpoint(QStringLiteral("0.0.0.0 1")).isEmpty()); // plain http elsewhere refused
    settings.remove(AnalyticsKeys::TestEndpoint);
    EXPECT_EQ(Analytics::SelectEndpoint(QStringLiteral("0.0.0.0 1")), QUrl(QString(AnalyticsKeys::DefaultTestEndpoint)));
    EXPECT_EQ(Analytics::SelectEndpoint(QStringLiteral("0.0.0.")), QUrl(QString(AnalyticsKeys::DefaultEndpoint)));
}

TEST_F(AnalyticsTest, ReportNames)
{
    for (const char* name : {"0.txt", "7.txt", "32767.txt", "12345.txt"})
        EXPECT_TRUE(Analytics::IsReportFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"32768.txt", "007.txt", "-1.txt", "1.TXT", "a.txt", "1.txt.part", ".txt", "123456.txt"})
        EXPECT_FALSE(Analytics::IsReportFileName(QString::fromLatin1(name))) << name;
}

TEST_F(AnalyticsTest, NothingWithoutIdentity)
{
    for (const QVariant& consent : {QVariant(), QVariant(true), QVariant(false)}) {
        SetConsent(consent);
        for (int i = 0; i < 500; ++i)
            PutReport(QStringLiteral("%1.txt").arg(i));
        Analytics reporter;
        EXPECT_TRUE(reporter.ClientId().isNull());
        EXPECT_FALSE(reporter.IsCollecting());
        reporter.addEntry(QStringLiteral("Session"), QStringLiteral("ExitPath"), QStringLiteral("OK"));
        reporter.writeReport();
        reporter.start();
        reporter.flushAtQuit();
        SpinFor(50);
        EXPECT_EQ(Reports().size(), 500);
        EXPECT_TRUE(m_srv->requests.empty());
        EXPECT_EQ(LimitCounter(), 0);
    }
}

TEST_F(AnalyticsTest, UnreadableIdentityCountsAsNone)
{
    WriteIdentity("not an identity");
    Analytics reporter;
    EXPECT_FALSE(reporter.IsCollecting());
    reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    reporter.writeReport();
    EXPECT_FALSE(QDir(Folder()).exists() && !Reports().isEmpty());
}

TEST_F(AnalyticsTest, ReportFileFormat)
{
    WriteIdentity(QByteArray("{") + kIdentity + "}\n");
    SetConsent(true);
    Analytics reporter; // not started: collects, sends nothing
    ASSERT_TRUE(reporter.IsCollecting());
    EXPECT_FALSE(reporter.IsSendingAllowed());

    reporter.writeReport(); // nothing recorded: no file
    EXPECT_TRUE(Reports().isEmpty());

    reporter.addEntry(QStringLiteral("FinalRender"), QStringLiteral("Area"), QStringLiteral("1000x800"));
    reporter.writeReport();
    QStringList names = Reports();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(Analytics::IsReportFileName(names.first())) << names.first().toStdString();
    QFile f(Folder() + QLatin1Char('/') + names.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_FALSE(content.contains('\n'));
    EXPECT_EQ(QFileInfo(f).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const QByteArray json = QByteArray::fromBase64(content);
    EXPECT_TRUE(json.startsWith("{\"Session\":{\"client\":\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\",\"timestamp\":\""));
    EXPECT_TRUE(json.endsWith("\"entries\":{\"FinalRender\":{\"Area\":[\"1000x800\"]}}}}")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"product\":\"Didora 7\",\"version\":\"" + ProductVersionString().toUtf8() + "\""));
    EXPECT_FALSE(json.contains(", ") || json.contains(": ") || json.contains(" \"") || json.contains("\" "));
    QFile::remove(f.fileName());

    // Groups and keys in text order, values in the order added, escapes valid JSON.
    reporter.addEntry(QStringLiteral("Session"), QStringLiteral("b"), QStringLiteral("say \"hi\"\\"));
    reporter.addEntry(QStringLiteral("Session"), QStringLiteral("a"), QStringLiteral("tab\there\x01"));
    reporter.addEntry(QStringLiteral("FinalRender"), QStringLiteral("Result"), QStringLiteral("0"));
    reporter.addEntry(QStringLiteral("Session"), QStringLiteral("b"), QString::fromUtf8("caf\xc3\xa9"));
    reporter.writeReport();
    names = Reports();
    ASSERT_EQ(names.size(), 1);
    QFile g(Folder() + QLatin1Char('/') + names.first());
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray json2 = QByteArray::fromBase64(g.readAll());
    EXPECT_TRUE(json2.contains("\"entries\":{\"FinalRender\":{\"Result\":[\"0\"]},\"Session\":{\"a\":[\"tab\\there\\u0001\"],"
                               "\"b\":[\"say \\\"hi\\\"\\\\\",\"caf\xc3\xa9\"]}}}}"))
        << json2.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json2, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonArray b = doc.object()["Session"].toObject()["entries"].toObject()["Session"].toObject()["b"].toArray();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b.at(0).toString(), QStringLiteral("say \"hi\"\\"));
    EXPECT_EQ(reporter.PendingGroupCount(), 0);
}

TEST_F(AnalyticsTest, NothingRecordedBeforeConsent)
{
    WriteIdentity(kIdentity);
    for (const QVariant& consent : {QVariant(), QVariant(false)}) {
        SetConsent(consent);
        Analytics reporter;
        EXPECT_FALSE(reporter.ClientId().isNull());
        EXPECT_FALSE(reporter.IsCollecting());
        reporter.addEntry(QStringLiteral("Session"), QStringLiteral("ExitPath"), QStringLiteral("OK"));
        reporter.writeReport();
        EXPECT_EQ(reporter.PendingGroupCount(), 0);
        reporter.start();
        reporter.flushAtQuit();
        EXPECT_TRUE(Reports().isEmpty());
        EXPECT_TRUE(m_srv->requests.empty());
    }
}

TEST_F(AnalyticsTest, ReportLimit)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    for (int i = 0; i < 499; ++i)
        PutReport(QStringLiteral("%1.txt").arg(i));
    PutReport(QStringLiteral("notes.txt")); // not a report: not counted
    {
        Analytics reporter;
        EXPECT_TRUE(reporter.IsCollecting());
        EXPECT_EQ(LimitCounter(), 0);
        reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        reporter.writeReport();
        EXPECT_EQ(Reports().size(), 501);
    }
    for (int run = 1; run <= 2; ++run) {
        Analytics reporter;
        EXPECT_FALSE(reporter.IsCollecting());
        EXPECT_EQ(LimitCounter(), run);
        reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        reporter.writeReport();
        EXPECT_EQ(Reports().size(), 501);
        EXPECT_EQ(reporter.PendingGroupCount(), 0);
    }
    {
        // Starting with consent collects again, whatever waits.
        Analytics reporter;
        reporter.start();
        EXPECT_TRUE(reporter.IsCollecting());
        reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        reporter.writeReport();
        EXPECT_EQ(Reports().size(), 502);
        EXPECT_EQ(LimitCounter(), 3);
        reporter.disableAndPurge(); // posts in flight and files go
        EXPECT_EQ(Reports(), QStringList{QStringLiteral("notes.txt")});
    }
    // Declining never collects and never counts.
    for (int i = 0; i < 500; ++i)
        PutReport(QStringLiteral("%1.txt").arg(i));
    SetConsent(false);
    Analytics declined;
    EXPECT_FALSE(declined.IsCollecting());
    EXPECT_EQ(LimitCounter(), 3);
}

TEST_F(AnalyticsTest, ProbeThenAtMostFivePosts)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    for (int i = 0; i < 6; ++i)
        PutReport(QStringLiteral("%1.txt").arg(100 + i));
    m_srv->holdProbe = true;
    m_srv->hold = true;

    Analytics reporter;
    reporter.start();
    EXPECT_TRUE(reporter.IsSendingAllowed());
    EXPECT_TRUE(reporter.IsSendingBlocked());
    ASSERT_TRUE(SpinUntil([&] { return m_srv->requests.size() == 1; }));
    SpinFor(100);
    ASSERT_EQ(m_srv->requests.size(), 1u); // nothing posted before the probe has succeeded
    EXPECT_EQ(m_srv->requests[0].method, "GET");
    EXPECT_EQ(m_srv->requests[0].path, "/api/json");

    m_srv->ReleaseOne(200);
    ASSERT_TRUE(SpinUntil([&] { return m_srv->Posts() == 5; }));
    SpinFor(100);
    EXPECT_EQ(m_srv->Posts(), 5);
    EXPECT_EQ(reporter.InFlightCount(), 5);
    for (const auto& r : m_srv->requests) {
        if (r.method != "POST")
            continue;
        EXPECT_EQ(r.path, "/api/json");
        EXPECT_EQ(r.contentType, "text/plain");
        EXPECT_TRUE(Analytics::IsValidReportContent(r.body));
    }

    m_srv->ReleaseOne(200); // the first success starts the sixth post
    ASSERT_TRUE(SpinUntil([&] { return m_srv->Posts() == 6; }));
    EXPECT_EQ(Reports().size(), 5);
    m_srv->hold = false;
    for (int i = 0; i < 5; ++i)
        m_srv->ReleaseOne(200);
    ASSERT_TRUE(SpinUntil([&] { return reporter.InFlightCount() == 0 && Reports().isEmpty(); }));
    EXPECT_EQ(m_srv->Posts(), 6); // each report posted once
    EXPECT_FALSE(reporter.IsSendingBlocked());

    // A report written now goes out on its own.
    reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    reporter.writeReport();
    ASSERT_TRUE(SpinUntil([&] { return m_srv->Posts() == 7 && Reports().isEmpty(); }));
}

TEST_F(AnalyticsTest, FailedProbeOrPostBlocksSending)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    PutReport(QStringLiteral("1.txt"));
    m_srv->status = 500;
    Analytics reporter;
    reporter.start();
    ASSERT_TRUE(SpinUntil([&] { return !m_srv->requests.empty(); }));
    SpinFor(150);
    EXPECT_EQ(m_srv->Posts(), 0);
    EXPECT_TRUE(reporter.IsSendingBlocked());
    EXPECT_EQ(Reports().size(), 1);
    reporter.sendPendingReports(); // blocked: posts nothing
    SpinFor(50);
    EXPECT_EQ(m_srv->Posts(), 0);
}

TEST_F(AnalyticsTest, RedirectIsNotDelivery)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    PutReport(QStringLiteral("1.txt"));
    m_srv->status = 302;
    Analytics reporter;
    reporter.start();
    SpinFor(200);
    EXPECT_EQ(m_srv->Posts(), 0);
    EXPECT_TRUE(reporter.IsSendingBlocked());
    EXPECT_EQ(Reports().size(), 1);
}

TEST_F(AnalyticsTest, OnlyValidReportFilesArePosted)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    PutReport(QStringLiteral("1.txt"));                                    // posted
    PutReport(QStringLiteral("2.txt"), QByteArray(""));                   // empty: deleted
    PutReport(QStringLiteral("3.txt"), QByteArray("not base64 !!"));     // undecodable: deleted
    PutReport(QStringLiteral("4.txt"), QByteArray("{}").toBase64());      // decodes but no report
    PutReport(QStringLiteral("5.txt"), QByteArray(Analytics::kMaxReportBytes + 4, 'A')); // too large
    PutReport(QStringLiteral("notes.txt"));                                // foreign name: untouched
    PutReport(QStringLiteral("007.txt"));
    QTemporaryDir outside;
    const QString secret = outside.path() + QStringLiteral("/secret.txt");
    {
        QFile s(secret);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QByteArray("{\"Session\":{}}").toBase64());
    }
    ASSERT_TRUE(QFile::link(secret, Folder() + QStringLiteral("/6.txt"))); // a link: never followed

    Analytics reporter;
    reporter.start();
    ASSERT_TRUE(SpinUntil([&] { return m_srv->Posts() == 1 && reporter.InFlightCount() == 0; }));
    SpinFor(100);
    EXPECT_EQ(m_srv->Posts(), 1);
    QStringList left = Reports();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("007.txt"), QStringLiteral("6.txt"), QStringLiteral("notes.txt")}));
    EXPECT_TRUE(QFile::exists(secret));
}

TEST_F(AnalyticsTest, WithdrawnConsentAbortsPostsAndPurges)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    for (int i = 0; i < 3; ++i)
        PutReport(QStringLiteral("%1.txt").arg(i));
    PutReport(QStringLiteral("notes.txt"));
    m_srv->hold = true;
    Analytics reporter;
    reporter.start();
    ASSERT_TRUE(SpinUntil([&] { return m_srv->Posts() == 3; }));
    EXPECT_EQ(reporter.InFlightCount(), 3);

    reporter.disableAndPurge();
    EXPECT_EQ(reporter.InFlightCount(), 0);
    EXPECT_FALSE(reporter.IsSendingAllowed());
    EXPECT_FALSE(reporter.IsCollecting());
    EXPECT_EQ(Reports(), QStringList{QStringLiteral("notes.txt")});
    ASSERT_TRUE(SpinUntil([&] { return m_srv->disconnects >= 3; })); // the connections were dropped

    reporter.addEntry(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    reporter.writeReport();
    reporter.flushAtQuit();
    EXPECT_EQ(Reports(), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(m_srv->Posts(), 3);
}

TEST_F(AnalyticsTest, NoSendingUntilConsentAtStart)
{
    WriteIdentity(kIdentity);
    PutReport(QStringLiteral("1.txt"));
    Analytics reporter; // not asked yet
    reporter.start();
    reporter.sendPendingReports();
    SpinFor(100);
    EXPECT_TRUE(m_srv->requests.empty());
    EXPECT_FALSE(reporter.IsSendingAllowed());

    SetConsent(false);
    Analytics declined;
    declined.start();
    SpinFor(50);
    EXPECT_TRUE(m_srv->requests.empty());
}

TEST_F(AnalyticsTest, UnacceptableEndpointSendsNothing)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    PutReport(QStringLiteral("1.txt"));
    QSettings settings = Store();
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    settings.setValue(AnalyticsKeys::Endpoint, QStringLiteral("http://usage.example.invalid/api/json"));
    settings.setValue(AnalyticsKeys::TestEndpoint, QStringLiteral("http://usage.example.invalid/api/json"));
    Analytics reporter;
    EXPECT_TRUE(reporter.EndpointUrl().isEmpty());
    reporter.start();
    reporter.flushAtQuit();
    EXPECT_EQ(Reports().size(), 1);
}

TEST_F(AnalyticsTest, QuitFlushWaitsBoundedly)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    Analytics reporter;
    reporter.start();
    ASSERT_TRUE(SpinUntil([&] { return !reporter.IsSendingBlocked(); }));

    // A service that never answers: the wait ends with the timer; the file stays.
    m_srv->hold = true;
    reporter.SetQuitWaitMilliseconds(200);
    reporter.addEntry(QStringLiteral("Session"), QStringLiteral("ExitPath"), QStringLiteral("OK"));
    reporter.flushAtQuit();
    EXPECT_EQ(m_srv->Posts(), 1);
    EXPECT_EQ(Reports().size(), 1);
}

TEST_F(AnalyticsTest, QuitFlushReturnsWhenPostsFinish)
{
    WriteIdentity(kIdentity);
    SetConsent(true);
    Analytics reporter;
    reporter.start();
    ASSERT_TRUE(SpinUntil([&] { return !reporter.IsSendingBlocked(); }));
    reporter.SetQuitWaitMilliseconds(60000); // a passing test never waits for this
    reporter.addEntry(QStringLiteral("Session"), QStringLiteral("ExitPath"), QStringLiteral("OK"));
    reporter.flushAtQuit();
    EXPECT_EQ(reporter.InFlightCount(), 0);
    EXPECT_TRUE(Reports().isEmpty());
    EXPECT_EQ(m_srv->Posts(), 1);
}

TEST(UiUsageTallies, StartEmptyAndKeepValues)
{
    UiUsageCounts()[QStringLiteral("Undo")] += 1;
    UiUsageCounts()[QStringLiteral("Undo")] += 1;
    UiUsageStates()[QStringLiteral("Zoom")] = QStringLiteral("100%");
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("Undo")), 2);
    EXPECT_EQ(UiUsageStates().value(QStringLiteral("Zoom")), QStringLiteral("100%"));
    UiUsageCounts().clear();
    UiUsageStates().clear();
}

} // namespace
} // namespace didora
