// The product-improvement program: the consent dialog (its page by language,
// keys that cannot dismiss it, the stored answer), when a machine report is
// due (stored times old, recent, in the future, unreadable), and what the
// report says about fixture machines (their /proc, /sys and /etc trees).

#include "ui/mainwindow/ProductImprovement.h"

#include "effects/framework/UsageReport.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/tests/MainWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace didora {
namespace {

// Gives the folder that takes the place of the file system root for one fixture machine. The macro
// must expand to a string literal, because it is joined to the text after it at compile time.
QString Machine(const char* name)
{
    return QStringLiteral(DIDORA_MAINWINDOW_TEST_DATA "/machines/") + QLatin1String(name);
}

/// Records the entries and where each report ended.
class RecordedReport : public UsageReport {
public:
    void addEntry(const QString& group, const QString& key, const QString& value) override
    {
        // Entries and report ends share one list of plain text, such as "PCSpecs/RAM=8", so a
        // single comparison checks both the content and the order.
        entries << group + QLatin1Char('/') + key + QLatin1Char('=') + value;
    }
    void writeReport() override { entries << QStringLiteral("<report>"); }
    QStringList entries;
};

TEST(ConsentDialogTest, ShowsThePageOfTheFirstLanguageThatHasOne)
{
    struct Case {
        QStringList languages;
        QString heading; // empty: no page
    };
    // Languages are tried in order: German has no page, so "de-DE" followed by "en-US" gives the
    // English one, while Japanese ahead of English gives the Japanese one. French and German
    // together give no page, as English is not added when languages are named. An underscore works
    // like a hyphen, and "C" counts as naming no language.
    const Case cases[] = {
        {{QStringLiteral("de-DE"), QStringLiteral("en-US")},
         QStringLiteral("Would you like to participate in our Product Improvement Program?")},
        {{QStringLiteral("ja-JP"), QStringLiteral("en-US")}, QString::fromUtf8("製品向上プログラムに参加しますか")},
        {{QStringLiteral("en_US")}, QStringLiteral("Would you like to participate")},
        {{QStringLiteral("fr-FR"), QStringLiteral("de-DE")}, QString()},
        // No language named at all: the program's own.
        {{}, QStringLiteral("Would you like to participate")},
        {{QStringLiteral("C")}, QStringLiteral("Would you like to participate")},
    };
    for (const Case& c : cases) {
        const QString page = ConsentDialog::PageFor(c.languages);
        // Where no page is expected, the checks for heading, line breaks and link do not apply.
        if (c.heading.isEmpty()) {
            EXPECT_TRUE(page.isEmpty()) << c.languages.join(QLatin1Char(',')).toStdString() << page.toStdString();
            continue;
        }
        EXPECT_TRUE(page.contains(c.heading)) << c.languages.join(QLatin1Char(',')).toStdString() << page.toStdString();
        EXPECT_FALSE(page.contains(QLatin1Char('\n'))) << c.languages.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("href=\"https://")))
            << c.languages.join(QLatin1Char(',')).toStdString();
    }
}

TEST(ConsentDialogTest, OnlyItsButtonsEndIt)
{
    // A default-made QLocale is a copy of the current default. English is needed only while the
    // dialog is being made, and it is put back before the first check so that a failure can't
    // leave it set for other tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ConsentDialog dialog(nullptr);
    QLocale::setDefault(saved);
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 300));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 300));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(dialog.AcceptButton()->text(), QStringLiteral("Accept"));
    EXPECT_EQ(dialog.DeclineButton()->text(), QStringLiteral("Decline"));
    EXPECT_EQ(dialog.Text()->textFormat(), Qt::RichText);
    EXPECT_TRUE(dialog.Text()->text().contains(QStringLiteral("Product Improvement Program")));

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Qt delivers shortcuts only to the active window, so without this the close shortcut might be
    // ignored for the wrong reason and the loop would prove nothing.
    QApplication::setActiveWindow(&dialog);
    // Escape rejects an ordinary QDialog, and the second sequence is the platform's own for
    // closing a window. Neither may end this one.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        QTest::keySequence(&dialog, key);
        // Lets a close that was only queued take effect before the dialog is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << key.toString().toStdString();
    }
    QTest::mouseClick(dialog.DeclineButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // Rejected is also the result of a dialog that nobody has answered, so it is the visibility
    // check above that shows the click ended it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Keeps the store and XDG_DATA_DIRS from leaking between tests. The old value of the variable is
// taken when the fixture is built, before a test can change it, and TearDown() puts it back even
// if a test stopped halfway.
class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ClearSettings(); }
    void TearDown() override
    {
        testing::ClearSettings();
        qputenv("XDG_DATA_DIRS", oldDataDirs);
    }
    /// A reporter of its own with a client identity, so that it knows its
    /// reports folder.
    std::unique_ptr<Analytics> IdentifiedReporter()
    {
        // The variable has to be set before the identity path is asked for and stays set until the
        // client id has been read; only then is it put back.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(common.path()));
        QDir().mkpath(QFileInfo(Analytics::IdentityFilePath()).absolutePath());
        QFile identity(Analytics::IdentityFilePath());
        EXPECT_TRUE(identity.open(QIODevice::WriteOnly));
        identity.write("{6f1c2a3e-6d2b-4b8e-9a51-0c3d2e4f5a6b}");
        // QFile buffers what is written, so the file is closed before the reporter that needs it
        // is made.
        identity.close();
        auto reporter = std::make_unique<Analytics>();
        EXPECT_FALSE(reporter->ClientId().isNull());
        qputenv("XDG_DATA_DIRS", oldDataDirs);
        return reporter;
    }
    // Opens the store anew for each call. A key that is absent gives an invalid QVariant, which
    // the tests use to mean "never answered" or "never sent".
    static QVariant Stored(const char* key)
    {
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        return settings.value(QLatin1String(key));
    }

private:
    QTemporaryDir common;
    QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
};

TEST_F(ConsentTest, TheAnswerIsAskedOnceAndStored)
{
    // Differs from QDialog::Accepted (1) and QDialog::Rejected (0), so it can't be taken for a
    // real answer.
    const int kWindowGoes = -1;
    struct Case {
        const char* name;
        QVariant stored; // invalid: never answered
        int answer;      // what the user presses, when asked
        bool asked;
        QVariant storedAfter;
        bool reportsKept;
        bool machineReport; // made by this window
    };
    // Where no question is expected, the prepared answer is the opposite of the stored one, so a
    // question asked by mistake would also show in the value stored afterwards. Waiting reports
    // are removed only at the moment of declining: a start after an earlier refusal leaves them
    // alone. Accepting now does not bring a machine report in the same window; only an acceptance
    // stored earlier does.
    const Case cases[] = {
        {"first start, accepted", QVariant(), QDialog::Accepted, true, true, true, false},
        {"first start, declined", QVariant(), QDialog::Rejected, true, false, false, false},
        {"declined before", false, QDialog::Accepted, false, false, true, false},
        {"accepted before", true, QDialog::Rejected, false, true, true, true},
        // The window closes and goes while the question is open; the dialog
        // goes with it: no answer, nothing purged, a later start asks.
        {"window gone while asking", QVariant(), kWindowGoes, true, QVariant(), true, false},
    };
    for (const Case& c : cases) {
        testing::ClearSettings();
        QSettings settings;
        settings.beginGroup(PreferenceKeys::FilterDialogGroup);
        // An invalid value means that the key is left out, which is not the same as storing false.
        if (c.stored.isValid())
            settings.setValue(PreferenceKeys::AnalyticsEnabled, c.stored);
        // A report waiting from an earlier run.
        const QString folder = Analytics::ReportsFolderPath();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString waiting = folder + QStringLiteral("/7.txt");
        {
            QFile file(waiting);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("e30=");
        }

        const std::unique_ptr<Analytics> reporter = IdentifiedReporter();
        // Held by a smart pointer so that the callback can destroy the window during the call. The
        // raw pointer keeps the address for the parent check.
        auto window = std::make_unique<QWidget>();
        QWidget* const parent = window.get();
        int asked = 0;
        RequestPermissionForAnalytics(
            parent,
            [&](ConsentDialog& dialog) {
                ++asked;
                EXPECT_EQ(dialog.parentWidget(), parent);
                // The ordinary cases answer without showing the dialog; the value returned counts
                // as the user's choice.
                if (c.answer != kWindowGoes)
                    return c.answer;
                window->show();
                // exec() blocks, so the closing has to be queued before it and then runs inside
                // its event loop. The first timer closes the window; the second, a turn later,
                // destroys it and with it the dialog, its child. QDialog::exec() then returns
                // Rejected although nobody declined, and the table expects that neither an answer
                // is stored nor the waiting report removed.
                QTimer::singleShot(0, [&] {
                    window->close();
                    QTimer::singleShot(0, [&] { window.reset(); });
                });
                return dialog.exec();
            },
            reporter.get());
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(Stored("AnalyticsEnabled"), c.storedAfter) << c.name;
        EXPECT_EQ(QFileInfo::exists(waiting), c.reportsKept) << c.name;
        // The machine report follows on a timer of the window, and only with
        // an answer given before this start.
        QTimer* report = window ? window->findChild<QTimer*>(QStringLiteral("machineReportTimer")) : nullptr;
        EXPECT_EQ(report != nullptr, c.machineReport) << c.name;
        if (report) {
            // The spy is connected before the event loop runs, so the timeout can't be missed.
            // wait() turns that loop for at most 10 s.
            QSignalSpy fired(report, &QTimer::timeout);
            EXPECT_TRUE(report->isActive()) << c.name;
            EXPECT_TRUE(fired.wait(10000)) << c.name;
        }
        // Checked after the wait, because the time of sending is stored once the timer has fired,
        // not when it is started.
        EXPECT_EQ(Stored("LastTimeMachineSpecsSent").isValid(), c.machineReport) << c.name;
        QFile::remove(waiting);
    }
}

TEST(MachineReportTest, IsDueSixCalendarMonthsAfterTheLastOne)
{
    // A fixed time keeps the month arithmetic the same on every run.
    const QDateTime now(QDate(2026, 12, 15), QTime(3, 0));
    struct Case {
        const char* name;
        QVariant stored;
        bool due;
    };
    // Six months before 15 December 2026, 03:00 is 15 June 2026, 03:00. A report made at that very
    // second is not yet due, while one made on 14 June is. A time in the future counts as due,
    // since waiting for it could hold reports back for years, and so does a value that can't be
    // read as a date. A date in ISO text is accepted: two months ago is not due.
    const Case cases[] = {
        {"never made", QVariant(), true},
        {"five months ago", now.addMonths(-5), false},
        {"six months ago to the second", now.addMonths(-6), false},
        {"six months and one day ago", now.addMonths(-6).addDays(-1), true},
        {"years ago", now.addYears(-3), true},
        {"in the future", now.addDays(30), true},
        {"far in the future", now.addYears(40), true},
        {"unreadable text", QStringLiteral("last tuesday"), true},
        {"a number", 12345, true},
        {"a date written as text", now.addMonths(-2).toString(Qt::ISODate), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineReportDue(c.stored, now), c.due) << c.name;
}

TEST(MachineReportTest, DescribesEachFixtureMachine)
{
    struct Case {
        const char* machine;
        QString ram, cpu, gpu, openCl, system;
    };
    // What can't be found is expressed differently by field: memory and processor become empty,
    // graphics "UnableToCapture", OpenCL "NO" and the system "Unknown". Two graphics cards are
    // joined with nothing between them, as the adjacent literals of the first row show. A card
    // without a known name is given by its PCI numbers.
    const Case cases[] = {
        {"workstation", QStringLiteral("8"), QStringLiteral("Example Core i7-9700 CPU @ 3.00GHz"),
         QStringLiteral("Example Silicon Corp CoffeeLake-S GT2 [UHD Graphics 630]"
                        "Example Graphics Corp GP104 [Example Force 1080]"),
         QStringLiteral("YES"), QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
        // The loader found is no library at all: it is looked for, never loaded.
        {"bare", QString(), QStringLiteral("Example Board"), QStringLiteral("UnableToCapture"), QStringLiteral("YES"),
         QStringLiteral("Unknown")},
        {"unnamed-gpu", QStringLiteral("16"), QString(), QStringLiteral("PCI 1234:1111"), QStringLiteral("NO"),
         QStringLiteral("Example Linux 1.0")},
        {"missing", QString(), QString(), QStringLiteral("UnableToCapture"), QStringLiteral("NO"),
         QStringLiteral("Unknown")},
    };
    for (const Case& c : cases) {
        const QString root = Machine(c.machine);
        EXPECT_EQ(MachineMemoryText(root), c.ram) << c.machine;
        EXPECT_EQ(MachineProcessorName(root), c.cpu) << c.machine;
        EXPECT_EQ(MachineGraphicsText(root), c.gpu) << c.machine;
        EXPECT_EQ(MachineOpenClText(root), c.openCl) << c.machine;
        EXPECT_EQ(MachineSystemVersion(root), c.system) << c.machine;
    }
}

TEST_F(ConsentTest, TheReportIsOneReportOfItsOwnWithEveryEntryInOrder)
{
    const QDateTime now = QDateTime::currentDateTime();
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    // Seven months is past the limit of six, so the first report is due.
    settings.setValue(QStringLiteral("LastTimeMachineSpecsSent"), now.addMonths(-7));
    RecordedReport report;
    MachineFacts facts;
    // The root and the screens come from the test, so those entries don't depend on the computer
    // it runs on.
    facts.systemRoot = Machine("workstation");
    facts.screens = QStringList{QStringLiteral("1920x1080"), QStringLiteral("1280x1024")};
    ASSERT_TRUE(SendMachineSpecs(report, settings, now, facts));
    // The number of cores is not part of the fixture, so the expected entry takes it from the
    // running computer, as it takes the locale from ProductIdentity.
    const QString cores = QString::number(QThread::idealThreadCount());
    // The first marker ends whatever the report held before, and the last one ends the machine's
    // entries, so they stand in a report of their own.
    EXPECT_EQ(report.entries,
              QStringList(
                  {QStringLiteral("<report>"), QStringLiteral("PCSpecs/OS=Linux"), QStringLiteral("PCSpecs/RAM=8"),
                   QStringLiteral("PCSpecs/CPU=Example Core i7-9700 CPU @ 3.00GHz"),
                   QStringLiteral("PCSpecs/GPU=Example Silicon Corp CoffeeLake-S GT2 [UHD Graphics 630]"
                                  "Example Graphics Corp GP104 [Example Force 1080]"),
                   QStringLiteral("PCSpecs/Windows Version=Debian GNU/Linux 12 (bookworm)"),
                   QStringLiteral("PCSpecs/OpenCL Available=YES"), QStringLiteral("PCSpecs/Architecture=64"),
                   QStringLiteral("PCSpecs/Screen_0=1920x1080"), QStringLiteral("PCSpecs/Screen_1=1280x1024"),
                   QStringLiteral("PCSpecs/NumberOfCores=") + cores, QStringLiteral("PCSpecs/NumberOfScreens=2"),
                   QStringLiteral("PCSpecs/Locale=") + ProductIdentity::UiLanguageTag(), QStringLiteral("<report>")}));
    // The time stored is the one passed in, which the two calls below build on.
    EXPECT_EQ(settings.value(QStringLiteral("LastTimeMachineSpecsSent")).toDateTime(), now);

    // Not again before six months have passed.
    report.entries.clear();
    // Five months after the stored time nothing is due: the call returns false and adds not even a
    // report end.
    EXPECT_FALSE(SendMachineSpecs(report, settings, now.addMonths(5), facts));
    EXPECT_TRUE(report.entries.isEmpty()) << report.entries.join(QLatin1Char(',')).toStdString();

    // A bare machine leaves out what it cannot say.
    facts.systemRoot = Machine("bare");
    facts.screens = QStringList{QStringLiteral("800x600")};
    // Seven months after the first report is due again. This also shows that the refused call
    // stored nothing: had it stored its own time, only two months would have passed.
    ASSERT_TRUE(SendMachineSpecs(report, settings, now.addMonths(7), facts));
    // The list was emptied after the first report, so its "RAM=8" can't be found here. Unknown
    // memory leaves its entry out, whereas unknown graphics are still reported, as
    // "UnableToCapture".
    EXPECT_FALSE(report.entries.join(QLatin1Char(',')).contains(QStringLiteral("PCSpecs/RAM=")))
        << report.entries.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(report.entries.contains(QStringLiteral("PCSpecs/GPU=UnableToCapture")))
        << report.entries.join(QLatin1Char(',')).toStdString();
}

} // namespace
} // namespace didora
