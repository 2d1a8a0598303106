// The usage-report entries the application adds at the end of a session.

#include "app/SessionUsage.h"
#include "effects/testing/FakeHostAdapter.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace didora {
namespace {

struct Entry {
    QString group, key, value;
    // Compares all three fields; the same key in another group is a different entry.
    bool operator==(const Entry& o) const { return group == o.group && key == o.key && value == o.value; }
};

/// Records what a session adds; "|" marks each report written.
struct Recorder {
    std::vector<Entry> entries;
    // Reports are counted apart from the entries, so a test can tell that a report was written but
    // not between which two entries.
    int reports = 0;
    bool collecting = true;
    // The three callbacks hold a pointer to this recorder, so it must stay in place and alive
    // while the sink is in use. The collecting flag is read at the time of the call, not when the
    // sink is made.
    SessionUsage::Sink Sink()
    {
        SessionUsage::Sink sink;
        sink.add = [this](const QString& g, const QString& k, const QString& v) { entries.push_back({g, k, v}); };
        sink.writeReport = [this]() { ++reports; };
        sink.collecting = [this]() { return collecting; };
        return sink;
    }
    // Keeps the order of arrival and any duplicates, so comparing the result also checks the order
    // in which entries were added.
    QStringList Keys(const QString& group) const
    {
        QStringList keys;
        for (const Entry& e : entries)
            if (e.group == group)
                keys << e.key;
        return keys;
    }
    QString Value(const QString& group, const QString& key) const
    {
        for (const Entry& e : entries)
            if (e.group == group && e.key == key)
                return e.value;
        // A marker instead of an empty string, so that a missing entry cannot pass for one with an
        // empty value.
        return QStringLiteral("<none>");
    }
};

// The cases fix the thresholds from both sides: UndoStackSize and WindowResized are dropped at 2
// and kept at 3, VisualBrowser-NewSize is dropped at 1 and kept at 2, and a key without a
// threshold such as b is kept at 1. Key order is QMap order, where capitals sort before small
// letters, hence UndoStackSize, a, b.
TEST(SessionUsageTest, UiCountersArePrunedThenReportedInKeyOrder)
{
    struct Case {
        const char* name;
        QMap<QString, int> counters;
        QStringList reported;
    } cases[] = {
        {"undo 2 and resized 2 are dropped", {{"UndoStackSize", 2}, {"WindowResized", 2}}, {}},
        {"resized 3 stays", {{"WindowResized", 3}}, {"WindowResized"}},
        {"browser 1 dropped, 2 kept", {{"VisualBrowser-NewSize", 1}}, {}},
        {"browser 2 kept", {{"VisualBrowser-NewSize", 2}}, {"VisualBrowser-NewSize"}},
        {"undo 3 kept, others in order", {{"b", 1}, {"UndoStackSize", 3}, {"a", 9}}, {"UndoStackSize", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // A copy, because SendUIUsage prunes the map it is given.
        QMap<QString, int> counters = c.counters;
        SessionUsage::SendUIUsage(r.Sink(), counters, {});
        EXPECT_EQ(r.Keys(QStringLiteral("UIUsage")), c.reported);
        // When pruning leaves nothing, no report is written at all, not an empty one.
        EXPECT_EQ(r.reports, c.reported.isEmpty() ? 0 : 1);
        // The caller's map loses the dropped keys but keeps the reported ones: sending does not
        // clear it.
        EXPECT_EQ(counters.keys(), c.reported);
    }
    Recorder r;
    QMap<QString, int> counters {{"WindowResized", 3}};
    // The last argument is the interface state. It goes into a group of its own, UIState, also in
    // key order, with its values passed on as text.
    SessionUsage::SendUIUsage(r.Sink(), counters, {{"UserFolder", "Default"}, {"A", "x"}});
    EXPECT_EQ(r.Keys(QStringLiteral("UIState")), QStringList() << "A" << "UserFolder");
    EXPECT_EQ(r.Value(QStringLiteral("UIUsage"), QStringLiteral("WindowResized")), QStringLiteral("3"));
}

TEST(SessionUsageTest, SessionIsDescribedAfterThePendingUiReport)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // The group stays open for the whole test, so the limit count set and checked below lives
    // under FilterDialog, where SendSessionSpecs finds it through the same object.
    settings.beginGroup(QStringLiteral("FilterDialog"));
    FakeHostAdapter host;

    Recorder r;
    QMap<QString, int> counters;
    // The length is given in milliseconds: 83456 is reported as 83.5 seconds. With no counters and
    // no state there is nothing to send first, so only the session entries arrive.
    SessionUsage::SendSessionSpecs(r.Sink(), host, 83456, settings, counters, {});
    // Nothing from the user interface: no report written yet.
    EXPECT_EQ(r.reports, 0);
    EXPECT_EQ(r.Keys(QStringLiteral("Session")),
              QStringList() << "HostVersion" << "LaunchedAs" << "Version" << "SessionLength");
    EXPECT_EQ(r.Value(QStringLiteral("Session"), QStringLiteral("LaunchedAs")), QStringLiteral("Plugin"));
    EXPECT_EQ(r.Value(QStringLiteral("Session"), QStringLiteral("SessionLength")), QStringLiteral("83.5"));
    EXPECT_EQ(r.Value(QStringLiteral("Session"), QStringLiteral("HostVersion")), host.HostApplicationName());

    // A stored limit count is reported once by a collecting session and removed.
    settings.setValue(QStringLiteral("ReportCountLimitReached"), 4);
    Recorder notCollecting;
    // A session that does not collect must leave the stored count alone, or the number would be
    // lost before it was reported.
    notCollecting.collecting = false;
    SessionUsage::SendSessionSpecs(notCollecting.Sink(), host, 0, settings, counters, {});
    EXPECT_FALSE(notCollecting.Keys(QStringLiteral("Session")).contains(QStringLiteral("ReportCountLimitReached")));
    EXPECT_EQ(settings.value(QStringLiteral("ReportCountLimitReached")).toInt(), 4);
    Recorder collecting;
    SessionUsage::SendSessionSpecs(collecting.Sink(), host, 0, settings, counters, {});
    EXPECT_EQ(collecting.Value(QStringLiteral("Session"), QStringLiteral("ReportCountLimitReached")),
              QStringLiteral("4"));
    // Removed once it has been handed to the sink, so the next session does not report the same
    // count again.
    EXPECT_FALSE(settings.contains(QStringLiteral("ReportCountLimitReached")));

    // Pending UI counters become their own report before the session entries.
    Recorder withUi;
    // 5 lies above the WindowResized threshold, so the counter survives pruning and causes a
    // report.
    QMap<QString, int> some {{"WindowResized", 5}};
    SessionUsage::SendSessionSpecs(withUi.Sink(), host, 1000, settings, some, {});
    EXPECT_EQ(withUi.reports, 1);
    ASSERT_FALSE(withUi.entries.empty());
    // The counters come first and are closed off by the one writeReport call. The session entries
    // that follow are left for a later report.
    EXPECT_EQ(withUi.entries.front().group, QStringLiteral("UIUsage"));
}

TEST(SessionUsageTest, SessionLengthHasOneDecimal)
{
    EXPECT_EQ(SessionUsage::SessionLengthText(83456), QStringLiteral("83.5"));
    EXPECT_EQ(SessionUsage::SessionLengthText(0), QStringLiteral("0.0"));
    // 1.049 seconds rounds down to 1.0, whereas 83.456 rounds up to 83.5. Long sessions stay in
    // seconds, with no change to minutes or hours.
    EXPECT_EQ(SessionUsage::SessionLengthText(1049), QStringLiteral("1.0"));
    EXPECT_EQ(SessionUsage::SessionLengthText(3600000), QStringLiteral("3600.0"));
}

} // namespace
} // namespace didora
