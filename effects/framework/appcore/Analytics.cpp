/*
 * Collects usage entries in memory, writes them as Base64 report files and posts those files in
 * small batches. Three flags steer it: m_collecting decides whether writeReport makes a file,
 * m_sendingAllowed records the consent seen by start(), and m_sendingBlocked stays true until a
 * request, at first the probe, is delivered. From then on replyFinished and sendPendingReports
 * drive each other through zero-delay timers. The reports folder is the queue: a file is removed
 * once its post is delivered, so a later run needs no other record of what is still to be sent.
 */
#include "effects/framework/appcore/Analytics.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTime>
#include <QTimer>

#include <climits>
#include <cstdlib>

namespace didora {

namespace {

constexpr int kMaxInFlight = 5;
// Compared once, in the constructor: with 499 waiting reports collecting goes on, with 500 it
// stops.
constexpr int kReportLimit = 500;
// Names run from 0.txt to 32767.txt. RAND_MAX is at least 32767 by the C standard, so std::rand()
// % 32768 can reach each of them.
constexpr int kReportNameCount = 32768;
/// Random names tried before the search walks all names in order.
constexpr int kRandomNameAttempts = 64;
// ParseIdentity looks at no more than 37 characters (an optional brace and the 36 of the UUID), so
// a larger file need not be read whole.
constexpr qint64 kMaxIdentityBytes = 4096;

QSettings Store()
{
    // QSettings cannot be copied; returning the temporary directly relies on C++17 constructing it
    // in the caller's variable.
    return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
}

/// A request to the service: certificates are always verified (a failed
/// check fails the request) and redirects are never followed.
QNetworkRequest ServiceRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // A 3xx answer comes back as the final reply, and replyFinished then treats it as not
    // delivered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
#ifndef QT_NO_SSL
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(ssl);
#endif
    return request;
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses only and does no name lookup, so a host name other
    // than localhost gives a null address and the answer false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QMap<QString, int>& UiUsageCounts()
{
    // Built on the first call and shared by all callers through the reference, so changes made by
    // one are seen by the others.
    static QMap<QString, int> counts;
    return counts;
}

QMap<QString, QString>& UiUsageStates()
{
    static QMap<QString, QString> states;
    return states;
}

// --- static helpers -------------------------------------------------------

QString Analytics::IdentityFilePath()
{
    return ProductIdentity::CommonAppDataFolder() + QLatin1Char('/') + ProductIdentity::MakerName() +
           QStringLiteral("/EntityResolver.guid");
}

// An empty result means "no folder" throughout the class: counting gives 0, writing fails, and
// sending and purging return at once.
QString Analytics::ReportsFolderPath()
{
    const QString base = UserAppDataFolder();
    if (base.isEmpty())
        return QString();
    return base + QLatin1Char('/') + ProductIdentity::MakerName() + QLatin1Char('/') +
           ProductIdentity::ProductFolderName() + QStringLiteral("/reports");
}

QUuid Analytics::ParseIdentity(const QByteArray& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    QByteArray t = text;
    if (t.startsWith('{'))
        t.remove(0, 1);
    // Checked after the brace is gone, so "{" followed by 35 characters is refused here and
    // left(36) below is always full length.
    if (t.size() < 36)
        return QUuid();
    const QString head = QString::fromLatin1(t.left(36));
    if (!form.match(head).hasMatch())
        return QUuid();
    return QUuid(head);
}

bool Analytics::IsReportFileName(const QString& name)
{
    // The pattern admits up to five digits, so toInt cannot overflow; the range check then drops
    // 32768 to 99999. "0.txt" and "32767.txt" pass, "007.txt" does not.
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]{0,4})\\.txt$"));
    const QRegularExpressionMatch m = form.match(name);
    return m.hasMatch() && m.captured(1).toInt() < kReportNameCount;
}

QString Analytics::JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

bool Analytics::AcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http exposes the reports to anyone on the path: loopback only.
    return scheme == QLatin1String("http") && IsLoopbackHost(url.host());
}

QUrl Analytics::SelectEndpoint(const QString& buildLabel)
{
    QSettings settings = Store();
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    const bool test = buildLabel.startsWith(QLatin1String("0.0.0.0"), Qt::CaseSensitive);
    const QString text = test ? settings.value(AnalyticsKeys::TestEndpoint, QString(AnalyticsKeys::DefaultTestEndpoint)).toString()
                              : settings.value(AnalyticsKeys::Endpoint, QString(AnalyticsKeys::DefaultEndpoint)).toString();
    // Strict mode makes a malformed setting an invalid URL instead of repairing it, and
    // AcceptableEndpoint then refuses it. The empty URL returned keeps start() from creating a
    // network manager.
    const QUrl url(text, QUrl::StrictMode);
    return AcceptableEndpoint(url) ? url : QUrl();
}

bool Analytics::IsValidReportContent(const QByteArray& content)
{
    if (content.isEmpty() || content.size() > kMaxReportBytes)
        return false;
    // Aborting on errors matters: the default decoding skips characters outside the alphabet, so a
    // damaged file could still yield bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(content, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.decoded, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() && doc.object().value(QLatin1String("Session")).isObject();
}

// --- the reporter ---------------------------------------------------------

Analytics* Analytics::instance()
{
    static Analytics* reporter = [] {
        // The post routine is registered together with the object, once. Qt runs it while the
        // application object is being destroyed, which is earlier than the destruction of this
        // static.
        static Analytics object;
        qAddPostRoutine(&Analytics::ReleaseNetworkAtExit);
        return &object;
    }();
    return reporter;
}

void Analytics::ReleaseNetworkAtExit()
{
    // The network manager must not outlive the application object; replies
    // still in flight are abandoned (their files stay for a later run).
    Analytics* a = instance();
    if (a->m_manager) {
        // Disconnected before the delete so that no finished signal reaches replyFinished during
        // teardown. The manager owns its replies, so the pointers in m_inFlight and m_probe are
        // dropped along with it.
        a->m_manager->disconnect(a);
        a->m_inFlight.clear();
        a->m_probe = nullptr;
        delete a->m_manager;
        a->m_manager = nullptr;
    }
}

Analytics::Analytics(QObject* parent) : QObject(parent)
{
    QFile identity(IdentityFilePath());
    if (identity.open(QIODevice::ReadOnly))
        m_clientId = ParseIdentity(identity.read(kMaxIdentityBytes));
    // Everything below is skipped without an identity: the folder and endpoint stay empty and both
    // m_collecting and m_sendingAllowed stay false. start() makes the same test.
    if (m_clientId.isNull())
        return;

    m_startedAt = QDateTime::currentDateTimeUtc();
    m_productName = ProductIdentity::ProductFolderName();
    m_reportsFolder = ReportsFolderPath();
    if (!m_reportsFolder.isEmpty())
        ProductIdentity::MakePath(m_reportsFolder);

    std::srand(static_cast<unsigned>(QTime::currentTime().msec()));
    m_endpointUrl = SelectEndpoint(ProductVersionString());

    // Nothing is recorded before the user has agreed: without the answer
    // (not asked yet) entries are dropped like after a refusal.
    QSettings settings = Store();
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    m_collecting = settings.contains(PreferenceKeys::AnalyticsEnabled) &&
                   settings.value(PreferenceKeys::AnalyticsEnabled).toBool();

    if (m_collecting) {
        const int count = CountWaitingReports();
        m_collecting = count < kReportLimit;
        if (count >= kReportLimit) {
            const int reached = settings.value(AnalyticsKeys::ReportCountLimitReached, 0).toInt();
            // The counter stops at INT_MAX, since adding one more would overflow.
            settings.setValue(AnalyticsKeys::ReportCountLimitReached, reached < INT_MAX ? reached + 1 : reached);
        }
    }
}

Analytics::~Analytics()
{
    // Replies still in flight are abandoned with the manager; their files stay.
    if (m_manager)
        m_manager->disconnect(this);
    m_inFlight.clear();
    m_probe = nullptr;
}

int Analytics::CountWaitingReports() const
{
    if (m_reportsFolder.isEmpty())
        return 0;
    const QStringList names =
        QDir(m_reportsFolder).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    int count = 0;
    for (const QString& name : names)
        count += IsReportFileName(name) ? 1 : 0;
    return count;
}

void Analytics::start()
{
    if (m_clientId.isNull())
        return;
    // Consent is read again, so an answer given after construction takes effect here. Collecting
    // also resumes if the constructor had stopped it at the report limit.
    QSettings settings = Store();
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    if (!settings.contains(PreferenceKeys::AnalyticsEnabled) || !settings.value(PreferenceKeys::AnalyticsEnabled).toBool())
        return;
    m_sendingAllowed = true;
    m_collecting = true;
    if (m_endpointUrl.isEmpty())
        return; // no acceptable service: reports wait on disk
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::finished, this, &Analytics::replyFinished);
    }
    // One probe at a time. After a failed probe m_probe is null again, so another call of start()
    // sends a new one.
    if (m_probe)
        return;
    // m_sendingBlocked is left alone here; replyFinished clears it when the probe succeeds, and
    // until then sendPendingReports posts nothing.
    m_probe = m_manager->get(ServiceRequest(m_endpointUrl));
}

void Analytics::addEntry(const QString& group, const QString& key, const QString& value)
{
    // The value is stored as a finished JSON literal, quotes included, so ReportJson only joins
    // the list with commas and must not escape it again.
    m_pendingEntries[group][key].append(JsonString(value));
}

QByteArray Analytics::ReportJson() const
{
    // The four-argument form of arg replaces all markers in one pass, so a percent sign inside one
    // value is not taken for a marker.
    QString text = QStringLiteral(
                       "{\"Session\":{\"client\":\"%1\",\"timestamp\":\"%2\",\"product\":\"%3\",\"version\":\"%4\","
                       "\"entries\":")
                       .arg(m_clientId.toString(QUuid::WithoutBraces).toLower(),
                            QString::number(m_startedAt.toMSecsSinceEpoch()), m_productName, ProductVersionString());
    text += QLatin1Char('{');
    bool firstGroup = true;
    for (auto g = m_pendingEntries.cbegin(); g != m_pendingEntries.cend(); ++g) {
        if (!firstGroup)
            text += QLatin1Char(',');
        firstGroup = false;
        text += JsonString(g.key()) + QStringLiteral(":{");
        bool firstKey = true;
        for (auto k = g.value().cbegin(); k != g.value().cend(); ++k) {
            if (!firstKey)
                text += QLatin1Char(',');
            firstKey = false;
            text += JsonString(k.key()) + QStringLiteral(":[") + k.value().join(QLatin1Char(',')) + QLatin1Char(']');
        }
        text += QLatin1Char('}');
    }
    // Closes the entries, the Session object and the outer object. One group "ui" with key "open"
    // and values 1 and 2 gives "entries":{"ui":{"open":["1","2"]}}}}.
    text += QStringLiteral("}}}");
    return text.toUtf8();
}

bool Analytics::WriteReportFile(const QByteArray& content)
{
    if (m_reportsFolder.isEmpty() || !ProductIdentity::MakePath(m_reportsFolder))
        return false;
    // Random names first; then every name in order, so the search ends even
    // when nearly all names are taken.
    for (int attempt = 0; attempt < kRandomNameAttempts + kReportNameCount; ++attempt) {
        // Attempts 0 to 63 draw random names; attempt 64 gives name 0 and the last one, 32831,
        // gives 32767.
        const int n = attempt < kRandomNameAttempts ? std::rand() % kReportNameCount : attempt - kRandomNameAttempts;
        const QString path = QStringLiteral("%1/%2.txt").arg(m_reportsFolder).arg(n);
        // exists() follows links and is false for a dangling one, so links are tested separately
        // to keep that name from being used.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        // Written under a name the sender ignores and renamed once complete,
        // so no sender ever reads half a report.
        const QString partial = path + QStringLiteral(".part");
        QFile file(partial);
        // NewOnly fails when the partial file already exists, for example one left by an
        // interrupted run; the search then moves to another name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        // QFile::rename does not overwrite, so if the name was taken in the meantime it fails and
        // the loop tries the next one. A failed write ends the search instead, because another
        // name would not help.
        if (written && QFile::rename(partial, path))
            return true;
        QFile::remove(partial);
        if (!written)
            return false;
    }
    return false;
}

void Analytics::writeReport()
{
    // Entries gathered while collecting is off are discarded here, so they cannot end up in a
    // report written after collecting is switched on.
    if (!m_collecting) {
        m_pendingEntries.clear();
        return;
    }
    if (m_pendingEntries.isEmpty())
        return;
    if (WriteReportFile(ReportJson().toBase64()))
        ScheduleSend();
    // Cleared even when writing failed: those entries are lost rather than merged into the next
    // report.
    m_pendingEntries.clear();
}

void Analytics::ScheduleSend()
{
    // The zero delay defers the work to the event loop, so the caller finishes first. Several
    // queued calls do no harm, as sendPendingReports skips files already in flight.
    QTimer::singleShot(0, this, &Analytics::sendPendingReports);
}

void Analytics::sendPendingReports()
{
    if (m_inFlight.size() >= kMaxInFlight || !m_sendingAllowed || m_sendingBlocked || !m_manager)
        return;
    QDir folder(m_reportsFolder);
    if (m_reportsFolder.isEmpty() || !folder.exists())
        return;
    // QDir::Time sorts the newest first, so recent reports go out before old ones.
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
    for (const QFileInfo& entry : entries) {
        if (m_inFlight.size() >= kMaxInFlight)
            break;
        if (!IsReportFileName(entry.fileName()))
            continue; // not ours: never read, posted or deleted
        const QString path = folder.absolutePath() + QLatin1Char('/') + entry.fileName();
        // A file stays on disk while its post runs; without this test each pass would post it
        // again.
        if (m_inFlight.values().contains(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reading one byte past the limit lets IsValidReportContent see that a file is too large,
        // rather than judging a cut-off piece of it.
        const QByteArray content = file.read(kMaxReportBytes + 1);
        file.close();
        if (content.isEmpty()) {
            QFile::remove(path);
            ScheduleSend();
            continue;
        }
        if (!IsValidReportContent(content)) {
            // Damaged or foreign content under a report name: never posted,
            // and removed so that it does not count against the limit forever.
            QFile::remove(path);
            continue;
        }
        QNetworkRequest request = ServiceRequest(m_endpointUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        QNetworkReply* reply = m_manager->post(request, content);
        m_inFlight.insert(reply, path);
    }
}

void Analytics::replyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (reply == m_probe)
        m_probe = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!delivered) {
        // Does nothing for the probe, which is never in m_inFlight.
        m_inFlight.remove(reply); // the report stays for a later attempt
        // One failure stops new posts. Posts already running continue, and if one of them is
        // delivered later it opens sending again.
        m_sendingBlocked = true;
        reply->deleteLater();
        return;
    }
    const auto it = m_inFlight.find(reply);
    if (it != m_inFlight.end()) {
        QFile::remove(it.value());
        m_inFlight.erase(it);
    }
    // The scheduled call runs from the event loop, after m_sendingBlocked is cleared below. While
    // quitting, replies start no further batch, so the wait in flushAtQuit can end.
    if (!m_quitting)
        ScheduleSend();
    m_sendingBlocked = false;
    reply->deleteLater();
}

void Analytics::disableAndPurge()
{
    // Cleared before the aborts, so a send already queued on a timer finds sending closed.
    m_sendingAllowed = false;
    m_collecting = false;
    // Withdrawn consent also stops what is already on the way.
    const QList<QNetworkReply*> running = m_inFlight.keys();
    QNetworkReply* probe = m_probe;
    for (QNetworkReply* reply : running)
        reply->abort();
    if (probe)
        probe->abort();
    if (m_reportsFolder.isEmpty())
        return;
    QDir folder(m_reportsFolder);
    if (!folder.exists())
        return;
    // Unlike the sender's filter this one includes links, and System also lists dangling ones.
    // Partial files are matched too: "12.txt.part" loses its five-character ending and is then
    // checked as "12.txt".
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.txt"), QStringLiteral("*.txt.part")},
                                                       QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        QString name = entry.fileName();
        if (name.endsWith(QLatin1String(".part")))
            name.chop(5);
        if (IsReportFileName(name))
            QFile::remove(entry.filePath()); // a link is removed, never its target
    }
}

void Analytics::flushAtQuit()
{
    m_quitting = true;
    writeReport();
    // If the probe has not been answered yet, sending is still blocked and the report just written
    // waits for a later run.
    if (!m_sendingAllowed || m_sendingBlocked)
        return;
    sendPendingReports();
    if (m_inFlight.isEmpty())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Connected after replyFinished, so it sees the reply already handled.
    connect(m_manager, &QNetworkAccessManager::finished, &loop, [this, &loop](QNetworkReply*) {
        // Failed posts leave m_inFlight as well, so the loop ends when each post has an outcome,
        // good or bad. If the timer fires first, the remaining files stay on disk.
        if (m_inFlight.isEmpty())
            loop.quit();
    });
    timer.start(m_quitWaitMs);
    loop.exec();
}

} // namespace didora
