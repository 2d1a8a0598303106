/*
 * Turns a session's counters, states and host facts into group, key and value entries and passes
 * them to a sink of three callbacks. SendSessionSpecs runs SendUIUsage first, so the interface
 * entries are already written as their own report when the "Session" entries are added. Those
 * later entries stay pending here, since only SendUIUsage calls writeReport.
 */
#include "app/SessionUsage.h"

#include "effects/framework/IHostAdapter.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"

#include <QSettings>

namespace didora {

// The three callbacks keep the bare pointer, so `analytics` must outlive every copy of the sink.
SessionUsage::Sink SessionUsage::AnalyticsSink(Analytics* analytics)
{
    Sink sink;
    sink.add = [analytics](const QString& group, const QString& key, const QString& value) {
        analytics->addEntry(group, key, value);
    };
    sink.writeReport = [analytics]() { analytics->writeReport(); };
    sink.collecting = [analytics]() { return analytics->IsCollecting(); };
    return sink;
}

void SessionUsage::SendUIUsage(const Sink& sink, QMap<QString, int>& counters, const QMap<QString, QString>& states)
{
    const QString undo = QStringLiteral("UndoStackSize");
    const QString browser = QStringLiteral("VisualBrowser-NewSize");
    const QString resized = QStringLiteral("WindowResized");
    for (const QString& key : {undo, browser}) {
        if (counters.contains(key) && counters.value(key) == 1)
            counters.remove(key);
    }
    // Values of 0 and 2 go here as well, while the browser counter is dropped at exactly 1: an
    // undo count of 2 vanishes, a browser count of 2 is reported.
    if (counters.contains(undo) && counters.value(undo) <= 2)
        counters.remove(undo);
    if (counters.contains(resized) && counters.value(resized) <= 2)
        counters.remove(resized);
    if (counters.isEmpty() && states.isEmpty())
        return;
    // QMap walks its keys in ascending order.
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it)
        sink.add(QStringLiteral("UIUsage"), it.key(), QString::number(it.value()));
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        sink.add(QStringLiteral("UIState"), it.key(), it.value());
    sink.writeReport();
}

QString SessionUsage::SessionLengthText(qint64 milliseconds)
{
    // QString::number ignores the user's locale, so the separator stays a point; 59960 ms becomes
    // 59.96 and rounds to "60.0".
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

void SessionUsage::SendSessionSpecs(const Sink& sink, IHostAdapter& host, qint64 sessionMilliseconds,
                                    QSettings& settings, QMap<QString, int>& counters,
                                    const QMap<QString, QString>& states)
{
    SendUIUsage(sink, counters, states);
    const QString session = QStringLiteral("Session");
    sink.add(session, QStringLiteral("HostVersion"), host.HostApplicationName());
    sink.add(session, QStringLiteral("LaunchedAs"), QStringLiteral("Plugin"));
    sink.add(session, QStringLiteral("Version"), ProductVersionString());
    sink.add(session, QStringLiteral("SessionLength"), SessionLengthText(sessionMilliseconds));
    // Without collection the stored count is neither reported nor removed, so it remains for a
    // later session that does collect.
    if (sink.collecting()) {
        const int count = settings.value(AnalyticsKeys::ReportCountLimitReached, 0).toInt();
        if (count != 0) {
            sink.add(session, QStringLiteral("ReportCountLimitReached"), QString::number(count));
            settings.remove(AnalyticsKeys::ReportCountLimitReached);
        }
    }
    if (host.IsInSmartLayer())
        sink.add(session, QStringLiteral("InSmartLayer"), QStringLiteral("YES"));
    if (host.IsPlayedBackInAction())
        sink.add(session, QStringLiteral("playedBackInAction"), QStringLiteral("YES"));
}

} // namespace didora
