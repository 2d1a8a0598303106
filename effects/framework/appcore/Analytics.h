#pragma once
// The opt-in usage-statistics reporter: one process-wide object that collects
// named entries during a run, writes them at chosen moments as one report
// file, and posts waiting report files to the maker's usage service.
//
// Collecting needs a client identity (a file the program only reads) and the
// user's consent ("AnalyticsEnabled" true in "FilterDialog"); sending needs
// both and a call of start(). Before the user has answered nothing is
// recorded. Reports wait on disk until a post has succeeded, so a later run
// sends what an earlier one could not.
//
// Report file: "<n>.txt" in ReportsFolderPath(), n in 0..32767, holding the
// Base64 text (standard alphabet, padded, one line) of the UTF-8 bytes of
//   {"Session":{"client":"<uuid>","timestamp":"<ms since 1970 UTC>",
//    "product":"Didora 7","version":"<version>","entries":{<groups>}}}
// where a group is "<name>":{"<key>":["<value>",...],...}, in text order of
// the names, values in the order they were added, no blanks anywhere.
//
// The service: the URL comes from the settings (AnalyticsKeys); only an
// https URL, whose certificate is verified, or a plain http URL to a
// loopback address (tests) is used; any other setting switches sending off.
// A GET probe must succeed before anything is posted; at most five posts are
// in flight at once; a post counts as delivered only on a 2xx answer
// (redirects are not followed). Only files named as the reporter names them,
// no larger than kMaxReportBytes, whose content decodes to a report, are
// posted; other such files are deleted.
//
// Threads: everything runs on the UI thread (callers, slots, replies); only
// the first creation through instance() is safe against racing callers.

#include "effects/framework/parameters/SettingsKeys.h"

#include "effects/framework/UsageReport.h"

#include <QDateTime>
#include <QLatin1String>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

class QNetworkAccessManager;
class QNetworkReply;

namespace didora {

/// Settings of the reporter, in the group "FilterDialog".
struct AnalyticsKeys {
    /// Text: URL of the production service.
    static constexpr QLatin1String Endpoint = SettingKey("AnalyticsEndpoint");
    /// Text: URL of the test service, used by builds labelled "0.0.0.0...".
    static constexpr QLatin1String TestEndpoint = SettingKey("AnalyticsTestEndpoint");
    /// Int, default 0: runs that started with 500 or more reports waiting.
    static constexpr QLatin1String ReportCountLimitReached = SettingKey("ReportCountLimitReached");
    static constexpr QLatin1String DefaultEndpoint = SettingKey("https://usage.dodedida.com/api/json");
    static constexpr QLatin1String DefaultTestEndpoint = SettingKey("https://usage-test.dodedida.com/api/json");
};

/// Event name to count: user-interface parts add one when the user acts.
/// Empty at start; UI thread only.
QMap<QString, int>& UiUsageCounts();
/// Name to state text, stored by the main window when it closes. UI thread only.
QMap<QString, QString>& UiUsageStates();

class Analytics : public QObject, public UsageReport {
    Q_OBJECT
public:
    /// The single reporter, made on the first call.
    static Analytics* instance();

    /// A reporter as instance() makes it: reads the identity file and, with
    /// an identity, the consent and the number of waiting reports (with
    /// consent and 500 or more waiting, "ReportCountLimitReached" grows by one
    /// and nothing is collected until start()). Without an identity it stays off.
    /// Public so that tests can make fresh ones; the program uses instance().
    explicit Analytics(QObject* parent = nullptr);
    ~Analytics() override;

    /// Switches sending on when there is an identity, the user has consented
    /// and the endpoint is acceptable, and sends the probe.
    void start();
    /// Appends `value` to the list of (group, key); recorded in any state.
    void addEntry(const QString& group, const QString& key, const QString& value) override;
    /// Writes the pending entries as one report file (when collecting and not
    /// empty) and empties them in every case.
    void writeReport() override;
    /// Switches collecting and sending off for the rest of the run, aborts
    /// the probe and the posts in flight and deletes every waiting report.
    void disableAndPurge();
    /// Writes what is pending and, when sending is open, waits for the posts
    /// (at most QuitWaitMilliseconds) in a local event loop.
    void flushAtQuit();

    bool IsCollecting() const { return m_collecting; }
    bool IsSendingAllowed() const { return m_sendingAllowed; }
    bool IsSendingBlocked() const { return m_sendingBlocked; }
    QUuid ClientId() const { return m_clientId; }
    QString ReportsFolder() const { return m_reportsFolder; }
    QUrl EndpointUrl() const { return m_endpointUrl; }
    int InFlightCount() const { return m_inFlight.size(); }
    int PendingGroupCount() const { return m_pendingEntries.size(); }
    /// Longest wait of flushAtQuit (5000 ms unless changed; for tests).
    void SetQuitWaitMilliseconds(int ms) { m_quitWaitMs = ms; }

    /// The largest report file that is read and posted.
    static constexpr qint64 kMaxReportBytes = 1 << 20;
    /// <common application data>/Dodedida/EntityResolver.guid
    static QString IdentityFilePath();
    /// <per-user application data>/Dodedida/Didora 7/reports; empty when no
    /// per-user folder is known.
    static QString ReportsFolderPath();
    /// The UUID at the start of the text ("{" optional, anything after the 36
    /// characters ignored); null when there is none.
    static QUuid ParseIdentity(const QByteArray& text);
    /// "<n>.txt" with n a decimal number 0..32767 without leading zeros.
    static bool IsReportFileName(const QString& name);
    /// The JSON string literal of a text: quotes included; quotation mark,
    /// reverse solidus and control characters escaped.
    static QString JsonString(const QString& text);
    /// The service URL for a build label: the test endpoint setting when the
    /// label begins with "0.0.0.0", the production one otherwise; an empty
    /// URL when the setting is not acceptable (AcceptableEndpoint).
    static QUrl SelectEndpoint(const QString& buildLabel);
    /// https with a host, or http to a loopback address; no user information.
    static bool AcceptableEndpoint(const QUrl& url);
    /// Whether a file's bytes are a report this program writes: Base64 of a
    /// JSON object holding "Session".
    static bool IsValidReportContent(const QByteArray& content);

public slots:
    /// Posts waiting report files while fewer than five posts are in flight.
    void sendPendingReports();
    /// The end of the probe or of a post.
    void replyFinished(QNetworkReply* reply);

private:
    QByteArray ReportJson() const;
    /// Writes the bytes under a new report name; false when no file could be made.
    bool WriteReportFile(const QByteArray& content);
    int CountWaitingReports() const;
    void ScheduleSend();
    static void ReleaseNetworkAtExit();

    QNetworkAccessManager* m_manager = nullptr;
    QMap<QString, QMap<QString, QStringList>> m_pendingEntries;
    QMap<QNetworkReply*, QString> m_inFlight;
    QNetworkReply* m_probe = nullptr;
    QString m_reportsFolder;
    bool m_sendingAllowed = false;
    bool m_collecting = false;
    QDateTime m_startedAt;
    QUuid m_clientId;
    QString m_productName;
    QUrl m_endpointUrl;
    bool m_sendingBlocked = true;
    bool m_quitting = false;
    int m_quitWaitMs = 5000;
};

} // namespace didora
