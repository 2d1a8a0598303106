#pragma once
// The usage-report entries that the application adds at the end of a session:
// the user interface's counters and states ("UIUsage", "UIState") and the
// description of the session ("Session": host, version, length, flags).
//
// The entries go to a sink (the process-wide reporter in the program, a
// recorder in tests).
//
// Threads: UI thread.

#include <QMap>
#include <QString>

#include <functional>

class QSettings;

namespace didora {

class Analytics;
class IHostAdapter;

class SessionUsage {
public:
    struct Sink {
        /// Appends one entry (group, key, value).
        std::function<void(const QString&, const QString&, const QString&)> add;
        /// Writes the pending entries as one report.
        std::function<void()> writeReport;
        /// Whether the reporter collects this session.
        std::function<bool()> collecting;
    };

    /// A sink over `analytics`.
    static Sink AnalyticsSink(Analytics* analytics);

    /// Prunes the counters ("UndoStackSize" and "VisualBrowser-NewSize" of 1,
    /// "UndoStackSize" and "WindowResized" of at most 2) and, when any counter
    /// or state is left, adds them in ascending key order and writes the
    /// report. The maps keep what is left.
    static void SendUIUsage(const Sink& sink, QMap<QString, int>& counters, const QMap<QString, QString>& states);

    /// SendUIUsage, then the "Session" entries "HostVersion", "LaunchedAs"
    /// ("Plugin"), "Version" and "SessionLength", then "ReportCountLimitReached"
    /// from `settings` (opened in the group "FilterDialog"; the key is removed
    /// once reported) when collecting, then "InSmartLayer" and
    /// "playedBackInAction" when the host says so.
    static void SendSessionSpecs(const Sink& sink, IHostAdapter& host, qint64 sessionMilliseconds,
                                 QSettings& settings, QMap<QString, int>& counters,
                                 const QMap<QString, QString>& states);

    /// Seconds with one decimal and a point: 83456 ms gives "83.5".
    static QString SessionLengthText(qint64 milliseconds);
};

} // namespace didora
