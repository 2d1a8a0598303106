// The uninstaller's dialogue from start to exit code: who may run it, what
// it asks, when it waits, and what it says when something stayed.

#include "setup/uninstaller/UninstallerFlow.h"
#include "setup/common/InstallEngine.h"
#include "setup/common/InstallRecords.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/testing/SetupFixture.h"
#include "setup/common/tests/InstallSupport.h"
#include "setup/uninstaller/UninstallerBoxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::FileEntry;
using testing::MakeZip;
using testing::SetupTestRoot;

// Every path below the root with its size: what a run changed.
QStringList Listing(const QString& root)
{
    // Lists hidden and system entries as well, so a stray dot file left by a run shows up. Content
    // is compared only through the size: a rewrite of the same length would go unnoticed.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append(path.mid(root.size()) + QLatin1Char(' ') + QString::number(QFileInfo(path).size()));
    }
    // QDirIterator promises no order, and two listings are compared as lists.
    out.sort();
    return out;
}

// Puts a small product on the test machine by running the real install engine over three zip
// resources, so the uninstaller later works from the records that engine wrote and not from
// hand-made ones.
void Install(SetupTestRoot& root)
{
    // Must come first: the engine below writes to whatever roots are set.
    testing::ExpectUnderTemporaryRoot(root);
    const QString type = QLatin1String(kZipResourceType);
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES"), type,
                         MakeZip({FileEntry("dodedida/didora7/didora", "program", 0755)}));
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES_X86"), type,
                         MakeZip({FileEntry("dodedida/didora7/didora7-uninstaller", "uninstaller", 0755)}));
    root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMDATA"), type,
                         MakeZip({FileEntry("Dodedida/Didora 7/a.f1s", "preset", 0444)}));
    InstallModel model;
    InstallEngine engine(model);
    HeadlessInstallProgressEventSink sink;
    engine.RunInstall(&sink);
}

// Answers boxes from a list of steps; a step may change the machine first.
class StepBoxes : public ISetupMessageBoxes {
public:
    // `before` runs while the box is up, that is after the message was recorded and before the
    // answer goes back.
    struct Step {
        SetupAnswer answer;
        std::function<void()> before;
    };
    explicit StepBoxes(QList<Step> steps) : m_steps(std::move(steps)) {}
    SetupAnswer Show(const SetupMessage& message) override
    {
        shown.append(message);
        // A case may list fewer steps than boxes: "unanswered" gets the default for its question,
        // and "confirmed" gets it for the closing box.
        if (m_steps.isEmpty())
            return DefaultAnswer(message);
        // Taken off the list before its hook runs, so each step answers one box.
        const Step step = m_steps.takeFirst();
        if (step.before)
            step.before();
        return step.answer;
    }
    QList<SetupMessage> shown;

private:
    QList<Step> m_steps;
};

// Each case gets a fresh installation and checks the exit code, the texts of the boxes in order
// and the state of the disk. A run that removes nothing must leave the listing exactly as it was.
TEST(UninstallerFlowTest, FromTheCommandLineToTheExitCode)
{
    struct Case {
        const char* what;
        bool root;
        QStringList arguments;
        QList<StepBoxes::Step> steps;
        QStringList processes; // running program paths
        int exitCode;
        QStringList texts; // of the boxes shown, in order
        bool removed;
    };
    // The texts are spelled out here instead of taken from the code under test, so a change of
    // wording fails the test.
    const QString notAdmin = QStringLiteral("Uninstall cannot proceed unless an Administrator is logged on. Please log "
                                            "on as an Administrator and try again");
    const QString question = QStringLiteral("Are you sure you want to uninstall Didora 7?");
    const QString running = QStringLiteral("Grandor 3 is still running. Please quit it before uninstalling.");
    const QString done = QStringLiteral("Uninstall Complete");
    // Besides the outcomes, the table fixes the order of the checks: without root only the
    // administrator box appears, and the running program is looked for only after the user said
    // Yes. The names "", and "%PRODUCT%" must reach the question untouched.
    const Case cases[] = {
        {"not root", false, {}, {{SetupAnswer::Ok, {}}}, {}, kExitNotAdministrator, {notAdmin}, false},
        {"declined", true, {}, {{SetupAnswer::No, {}}}, {}, 0, {question}, false},
        {"unanswered", true, {}, {}, {}, 0, {question}, false},
        {"confirmed", true, {}, {{SetupAnswer::Yes, {}}}, {}, 0, {question, done}, true},
        {"product named",
         true,
         {"Didora 7 Pro", "x"},
         {{SetupAnswer::No, {}}},
         {},
         0,
         {"Are you sure you want to uninstall Didora 7 Pro?"},
         false},
        {"empty name", true, {""}, {{SetupAnswer::No, {}}}, {}, 0, {"Are you sure you want to uninstall ?"}, false},
        {"placeholder in the name",
         true,
         {"%PRODUCT%"},
         {{SetupAnswer::No, {}}},
         {},
         0,
         {"Are you sure you want to uninstall %PRODUCT%?"},
         false},
        {"running, cancelled",
         true,
         {},
         {{SetupAnswer::Yes, {}}, {SetupAnswer::Retry, {}}, {SetupAnswer::Cancel, {}}},
         {"/opt/dodedida/grandor3/grandor"},
         0,
         {question, running, running},
         false},
        {"running, quit meanwhile",
         true,
         {},
         {{SetupAnswer::Yes, {}}, {SetupAnswer::Retry, {}}},
         {"/opt/dodedida/grandor3/grandor"},
         0,
         {question, running, done},
         true},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        Install(root);
        // Set after Install, so the user id of the case governs the uninstall alone.
        root.Platform().effectiveUid = c.root ? 0 : 1000;
        for (int i = 0; i < c.processes.size(); ++i)
            root.AddProcess(100 + i, c.processes[i]);
        QList<StepBoxes::Step> steps = c.steps;
        // This hook needs the root of the current iteration, which does not exist when the table
        // is built. Step 1 is the Retry: the process folder vanishes while the first "still
        // running" box is up, so the next check finds nothing and the boxes are question, running,
        // done.
        if (QString(c.what) == QLatin1String("running, quit meanwhile"))
            steps[1].before = [&] { QDir(root.Roots().processes).removeRecursively(); };
        // Kept here as well as in the layer, because the recorded messages are read after the run.
        auto boxes = std::make_shared<StepBoxes>(steps);
        SetupLayer layer;
        layer.messages = boxes;
        const ScopedSetupLayer scoped(layer);
        // Taken after the processes were added and just before the run, so that only the
        // uninstaller's own changes can make a difference.
        const QStringList before = Listing(root.Path());

        EXPECT_EQ(RunUninstaller(c.arguments, QStringLiteral("Grandor 3")), c.exitCode) << c.what;
        QStringList texts;
        for (const SetupMessage& m : boxes->shown) {
            texts.append(m.text);
            EXPECT_EQ(m.title, QStringLiteral("Uninstall")) << c.what;
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        if (c.removed) {
            EXPECT_FALSE(QFileInfo::exists(root.Roots().programFiles + QStringLiteral("/dodedida"))) << c.what;
            EXPECT_FALSE(QFileInfo::exists(UninstallLogPath())) << c.what;
        } else if (QString(c.what) != QLatin1String("running, quit meanwhile")) {
            EXPECT_EQ(Listing(root.Path()), before) << c.what << ": nothing may change";
        }
    }
}

// A path outside the product's folders is added to the uninstall log. The uninstaller must leave
// that file alone, name it in a warning and return kExitIncomplete, yet still remove the rest.
TEST(UninstallerFlowTest, WhatStaysIsListedAndTheExitCodeSaysSo)
{
    SetupTestRoot root;
    Install(root);
    root.Platform().effectiveUid = 0;
    const QString outside = root.Path() + QStringLiteral("/elsewhere/file");
    root.WriteFile(outside, "mine");
    QFile log(UninstallLogPath());
    ASSERT_TRUE(log.open(QIODevice::Append));
    // The log holds one path per line; this one joins those the installer wrote.
    log.write(outside.toUtf8() + '\n');
    log.close();
    root.Messages().Append(SetupAnswer::Yes);

    EXPECT_EQ(RunUninstaller({}), kExitIncomplete);
    // The question and the closing box.
    ASSERT_EQ(root.Messages().Shown().size(), 2);
    const SetupMessage& last = root.Messages().Shown().last();
    EXPECT_EQ(last.icon, SetupIcon::Warning);
    EXPECT_TRUE(last.text.contains(outside)) << last.text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(root.Roots().ProductDataFolder()));
}

// Checks how typed lines become answers on the terminal, and how a message is translated into a
// window's buttons, default and icon.
TEST(UninstallerFlowTest, BoxesOnTheTerminalAndAsWindows)
{
    struct Case {
        SetupButtons buttons;
        const char* typed; // nullptr: end of input
        SetupAnswer expected;
    };
    // An empty line, "n" and the end of input all count as No, so on the terminal only a typed yes
    // agrees. For Retry and Cancel, anything tested but "r" cancels; a box with only Ok gives Ok
    // whatever is typed.
    const Case cases[] = {
        {SetupButtons::YesNo, "y\n", SetupAnswer::Yes},
        {SetupButtons::YesNo, "Yes\n", SetupAnswer::Yes},
        {SetupButtons::YesNo, "\n", SetupAnswer::No},
        {SetupButtons::YesNo, "n\n", SetupAnswer::No},
        {SetupButtons::YesNo, nullptr, SetupAnswer::No},
        {SetupButtons::RetryCancel, "r\n", SetupAnswer::Retry},
        {SetupButtons::RetryCancel, "x\n", SetupAnswer::Cancel},
        {SetupButtons::Ok, "y\n", SetupAnswer::Ok},
    };
    for (const Case& c : cases) {
        FILE* in = tmpfile();
        FILE* out = tmpfile();
        if (c.typed)
            std::fputs(c.typed, in);
        // Moves back to the start, and is also what C requires between writing to a stream and
        // reading from it.
        std::rewind(in);
        SetupMessage message = UninstallConfirmation(QStringLiteral("Didora 7"));
        message.buttons = c.buttons;
        // The third argument makes the boxes read a file that is not a terminal; the check after
        // the loop leaves it out and gets No although "y" is waiting.
        EXPECT_EQ(TerminalMessageBoxes(in, out, true).Show(message), c.expected) << (c.typed ? c.typed : "eof");
        std::rewind(out);
        // Zeroed, so that a failed fgets compares as an empty line and not as stray memory.
        char line[200] = {};
        std::fgets(line, sizeof line, out);
        EXPECT_STREQ(line, "Uninstall: Are you sure you want to uninstall Didora 7?\n");
        std::fclose(in);
        std::fclose(out);
    }
    // Input that is not a terminal is not read: nobody answers.
    FILE* in = tmpfile();
    std::fputs("y\n", in);
    std::rewind(in);
    FILE* out = tmpfile();
    EXPECT_EQ(TerminalMessageBoxes(in, out).Show(UninstallConfirmation(QStringLiteral("x"))), SetupAnswer::No);
    std::fclose(in);
    std::fclose(out);

    // Windows: Yes has the focus, and a box on a platform without a screen
    // says No by itself.
    const MessageBoxRequest request = SetupMessageRequest(UninstallConfirmation(QStringLiteral("Didora 7")));
    EXPECT_EQ(request.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(request.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(request.icon, QMessageBox::Question);
    EXPECT_EQ(WindowMessageBoxes().Show(UninstallConfirmation(QStringLiteral("x"))), SetupAnswer::No);
}

} // namespace
} // namespace didora::setup
