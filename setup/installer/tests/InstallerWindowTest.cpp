// The installer's window and pages on a temporary root: walks through the
// pages as a user clicks them, what each install leaves on the machine, the
// error page and a retry, the keys while installing, the host and folder
// choices, and the pages that name commands and links.

#include "setup/installer/tests/InstallerSupport.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SystemServices.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::ActingBoxes;
using testing::AddTestPayload;
using testing::ExpectUnderTemporaryRoot;
using testing::FilesBelow;
using testing::Installer;
using testing::RegisterHost;
using testing::SetupTestRoot;

// Path of the plug-in below a host's plug-in folder. The leading slash lets it be appended
// straight to a folder. The tests take the file's presence, or its content "module", as the sign
// that the plug-in was installed there.
const QString kPluginEntry = QStringLiteral("/Dodedida/Didora 7/didora7-filter.so");

/// The desktop user the installer was started for through sudo.
void StartedThroughSudo(SetupTestRoot& root)
{
    // The variable and the user table must name the same number: SUDO_UID holds "1000" as text and
    // the account is stored under 1000. The walk with a host later expects the browser to be
    // started with that uid.
    root.Platform().environment.insert(QStringLiteral("SUDO_UID"), QStringLiteral("1000"));
    UserAccount alice;
    alice.uid = 1000;
    alice.gid = 1000;
    alice.name = QStringLiteral("alice");
    alice.home = QStringLiteral("/home/alice");
    root.Platform().users.insert(1000, alice);
}

// Each call clicks the box and so toggles it: a second call takes the acceptance back. A failed
// assertion leaves only this helper, so the calling test goes on after it.
void AcceptLicense(Installer& installer)
{
    // PageOf casts dynamically and gives null for a page of another type, so the check has to come
    // before the click.
    auto* licence = installer.PageOf<LicenseView>(StateLicense);
    ASSERT_TRUE(licence);
    licence->AcceptBox()->click();
}

// Follows the whole path with one registered host: licence, host list, install, end page and the
// start of the browser.
TEST(InstallerWindowTest, AWalkWithAHostInstallsIntoItAndOpensTheTutorialAtTheEnd)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    StartedThroughSudo(root);
    const QString plugins = root.Path() + QStringLiteral("/ps/Plug-ins");
    RegisterHost(QStringLiteral("120.0"), plugins);
    // The constructor copies the current setup layer and builds the model, so the payload, the
    // desktop user and the host are put in place before this line.
    Installer installer(root);
    CMainWnd& window = *installer.window;

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dodedida Didora 7 Installation"));
    EXPECT_EQ(window.size(), QSize(600, 450));
    ASSERT_EQ(installer.State(), StateLicense);
    EXPECT_EQ(window.Title()->text(), QStringLiteral("License Agreement"));
    EXPECT_EQ(window.BackButton()->text(), QStringLiteral("Quit"));
    EXPECT_FALSE(window.NextButton()->isEnabled());
    EXPECT_TRUE(installer.PageOf<LicenseView>(StateLicense)
                    ->Text()
                    ->toPlainText()
                    .contains(QStringLiteral("licensed, not sold")));
    // Three toggles in a row: ticked, unticked, ticked. The odd count leaves the licence accepted,
    // which the Next below needs.
    AcceptLicense(installer);
    EXPECT_TRUE(window.NextButton()->isEnabled());
    AcceptLicense(installer);
    EXPECT_FALSE(window.NextButton()->isEnabled()) << "unticking takes the acceptance back at once";
    AcceptLicense(installer);

    installer.Next();
    ASSERT_EQ(installer.State(), StateChooseHost);
    QListWidget* list = installer.PageOf<ChooseHostView>(StateChooseHost)->List();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(window.CustomButton()->isVisible());

    // The install runs inside the click on Next, so the bar can't be watched from outside it. The
    // hook samples the bar at each pump and keeps the greatest value; a result of 0 would mean
    // that no pump saw it move.
    int positions = 0;
    installer.loop.onPump = [&](int) { positions = std::max(positions, window.Progress()->Bar()->value()); };
    installer.Next();
    ASSERT_EQ(installer.State(), StateComplete);
    EXPECT_GT(positions, 0) << "the bar moved while the install ran";
    EXPECT_TRUE(installer.boxes->shown.isEmpty());
    EXPECT_EQ(testing::FileContent(plugins + kPluginEntry), QByteArray("module"));
    // Only the nine characters of the shebang are compared, so the rest of the start script may
    // change without breaking this test.
    EXPECT_EQ(testing::FileContent(root.Roots().ProductProgramFolder() + QStringLiteral("/didora")).left(9),
              QByteArray("#!/bin/sh"));
    auto* done = installer.PageOf<RegisterView>(StateComplete);
    EXPECT_EQ(window.NextButton()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(done->Uninstall()->text().contains(QStringLiteral("sudo ") + UninstallerPath()));
    EXPECT_TRUE(done->HelpBox()->isChecked()) << "the online help is offered unless declined before";

    installer.Next();
    EXPECT_EQ(installer.quits, 1);
    // Finish has two effects, the quit signal and one process start. The count is checked first
    // because the next lines index the list.
    ASSERT_EQ(root.Platform().spawned.size(), 1);
    EXPECT_EQ(root.Platform().spawned[0].user.uid, 1000u) << "the browser runs as the desktop user";
    EXPECT_EQ(root.Platform().spawned[0].arguments,
              QStringList({QStringLiteral("https://www.dodedida.com/safelinks/didora7/tutorial")}));
}

// Covers two ways to leave without the tutorial: Quit on the first page, and Finish after the box
// was cleared.
TEST(InstallerWindowTest, TheTutorialOpensOnlyFromTheEndWithItsBoxTicked)
{
    SetupTestRoot root;
    AddTestPayload(root);
    StartedThroughSudo(root);
    {
        // The inner scope ends the first Installer, and with it its scoped layer, before the
        // second one copies the current layer.
        Installer installer(root);
        installer.Back(); // Quit on the licence page
        EXPECT_EQ(installer.quits, 1);
    }
    Installer installer(root);
    AcceptLicense(installer);
    installer.Next();
    // No host is registered in this test, so Next on the licence page leads to the custom page
    // instead of the host list.
    CustomInstallView* custom = installer.window->CustomPage();
    // The function stands in for the folder dialog and answers at once, so the click on Browse
    // needs no user.
    custom->SetFolderChooser([&](QWidget*, const QString&, const QString&) { return root.Path(); });
    custom->InstallBox()->click();
    custom->BrowseButton()->click();
    installer.Next();
    ASSERT_EQ(installer.State(), StateComplete);
    // The box starts ticked, so one click clears it. The setting is read back before Finish is
    // pressed, which shows that the click itself stores it.
    installer.PageOf<RegisterView>(StateComplete)->HelpBox()->click();
    EXPECT_FALSE(ReadShowOnlineHelp()) << "the choice is remembered";
    installer.Next();
    EXPECT_EQ(installer.quits, 1);
    // Both installers ran on the same root, so the empty list covers the early Quit as well as
    // this Finish.
    EXPECT_TRUE(root.Platform().spawned.isEmpty());
}

// The failure and the retry happen in one window, so this also checks that nothing from the failed
// run blocks the second.
TEST(InstallerWindowTest, AMissingArchiveEndsOnTheErrorPageAndARetryInstallsAgain)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    Installer installer(root);
    // HidingResources answers "not found" for a name in this list. Clearing the list later brings
    // the archive back without building a new Installer.
    installer.resources->hidden << QStringLiteral("ZIP_FILE_PROGRAMFILES");
    installer.boxes->answer = [](const SetupMessage&) { return SetupAnswer::Yes; };
    AcceptLicense(installer);
    installer.Next();
    ASSERT_EQ(installer.State(), StateCustomInstall) << "no host found";
    CustomInstallView* custom = installer.window->CustomPage();
    const QString folder = root.Path() + QStringLiteral("/custom");
    // The folder has to exist before it is chosen, since the page refuses a missing one and would
    // keep Next disabled.
    QDir().mkpath(folder);
    custom->SetFolderChooser([&](QWidget*, const QString&, const QString&) { return folder; });
    custom->InstallBox()->click();
    EXPECT_FALSE(installer.window->NextButton()->isEnabled()) << "no folder yet";
    custom->BrowseButton()->click();
    EXPECT_EQ(custom->FolderText()->text(), folder);
    EXPECT_TRUE(installer.window->NextButton()->isEnabled());

    installer.Next();
    ASSERT_EQ(installer.State(), StateInstallError) << "an install that ends early is an error, never stuck";
    ASSERT_EQ(installer.boxes->shown.size(), 1);
    // The message is checked at its start and its end only, which leaves the wording of the cause
    // between them free.
    EXPECT_TRUE(installer.boxes->shown[0].text.startsWith(
        QStringLiteral("File operation error with file: ZIP_FILE_PROGRAMFILES\n")));
    EXPECT_TRUE(installer.boxes->shown[0].text.endsWith(QStringLiteral("\nDo you want to continue installation?")));
    EXPECT_EQ(installer.window->Title()->text(), QStringLiteral("Error"));
    EXPECT_TRUE(installer.PageOf<ErrorView>(StateInstallError)->isVisible() || !installer.window->isVisible());
    // The box was answered with Yes, yet without the program archive the run ends before the
    // plug-in is written.
    EXPECT_FALSE(QFileInfo::exists(folder + kPluginEntry));

    // Back on the error page returns to the page the install was started from, here the custom
    // page, with its choices kept.
    installer.Back();
    ASSERT_EQ(installer.State(), StateCustomInstall);
    EXPECT_EQ(custom->FolderText()->text(), folder) << "the folder is remembered";
    EXPECT_TRUE(installer.window->NextButton()->isEnabled());
    installer.resources->hidden.clear();
    installer.Next();
    EXPECT_EQ(installer.State(), StateComplete) << "the retry installed";
    EXPECT_EQ(testing::FileContent(folder + kPluginEntry), QByteArray("module"));
    // The list of boxes covers both runs, so a size still at 1 means that the retry asked nothing.
    EXPECT_EQ(installer.boxes->shown.size(), 1);
}

// Runs the same broken archive with both answers. Each round makes its own root, so a file written
// after Yes can't be mistaken for one written after No.
TEST(InstallerWindowTest, AFileErrorAsksWhetherToGoOn)
{
    for (const SetupAnswer answer : {SetupAnswer::Yes, SetupAnswer::No}) {
        SCOPED_TRACE(answer == SetupAnswer::Yes ? "Yes" : "No");
        SetupTestRoot root;
        ExpectUnderTemporaryRoot(root);
        AddTestPayload(root);
        // An entry that is refused, then one that is fine.
        root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMDATA"), QLatin1String(kZipResourceType),
                             testing::MakeZip({testing::FileEntry("../outside", "x"),
                                               testing::FileEntry("Dodedida/Didora 7/a.f1s", "preset")}));
        const QString plugins = root.Path() + QStringLiteral("/ps/Plug-ins");
        RegisterHost(QStringLiteral("120.0"), plugins);
        Installer installer(root);
        installer.boxes->answer = [&](const SetupMessage&) { return answer; };
        // The signal is counted instead of noted as a flag, so that a cancel reported twice would
        // fail too.
        int cancelled = 0;
        QObject::connect(installer.window->Progress(), &ProgressView::InstallCancelled, [&] { ++cancelled; });
        AcceptLicense(installer);
        // The first Next leaves the licence page, the second starts the install: the registered
        // host is already ticked.
        installer.Next();
        installer.Next();
        // The answer decides how much is still installed, not how the run ends. Even when Yes
        // carries on through the rest, the refused entry makes the whole run an error.
        EXPECT_EQ(installer.State(), StateInstallError) << "a file that could not be written is an error";
        ASSERT_EQ(installer.boxes->shown.size(), 1);
        EXPECT_EQ(installer.boxes->shown[0].title, QStringLiteral("Installation"));
        EXPECT_EQ(installer.boxes->shown[0].buttons, SetupButtons::YesNo);
        const bool goOn = answer == SetupAnswer::Yes;
        // The preset follows the refused entry in the same archive, and the plug-in is installed
        // from another one. With Yes both are there; with No the run stops at the refused entry
        // and neither is.
        EXPECT_EQ(QFileInfo::exists(root.Roots().ProductDataFolder() + QStringLiteral("/a.f1s")), goOn);
        EXPECT_EQ(QFileInfo::exists(plugins + kPluginEntry), goOn);
        EXPECT_EQ(cancelled, goOn ? 0 : 1);
        EXPECT_FALSE(QFileInfo::exists(root.Roots().commonData + QStringLiteral("/outside")));
    }
}

// Calls the handlers behind the keys from inside a running install, then again after it, to show
// that the same calls are ignored first and act later.
TEST(InstallerWindowTest, KeysThatChangeTheMachineAreIgnoredWhileInstalling)
{
    SetupTestRoot root;
    AddTestPayload(root);
    const QString plugins = root.Path() + QStringLiteral("/ps/Plug-ins");
    RegisterHost(QStringLiteral("120.0"), plugins);
    Installer installer(root);
    CMainWnd& window = *installer.window;
    // Yes is the answer that would let an uninstall go through, so a key that got past the guard
    // would do real damage to the install and show up below.
    installer.boxes->answer = [](const SetupMessage&) { return SetupAnswer::Yes; };
    AcceptLicense(installer);
    installer.Next();

    // The start value stays if the run has fewer than three pumps, so the check against
    // StateInstalling also proves that the hook did its work.
    int stateDuringInstall = -1;
    installer.loop.onPump = [&](int pumps) {
        // TestLoop counts before it calls the hook, so the numbers start at 1. The keys are tried
        // once, at the third pump, and the other pumps pass through.
        if (pumps != 3)
            return;
        // Every key, in the middle of the run.
        window.Uninstall();
        window.ChooseFromNone();
        window.ShowBill();
        window.BackKey();
        window.NextKey();
        // The state has to be read here, because by the time Next returns the run is over and the
        // window is on the end page.
        stateDuringInstall = installer.State();
    };
    installer.Next();
    EXPECT_EQ(stateDuringInstall, StateInstalling);
    EXPECT_TRUE(installer.boxes->shown.isEmpty()) << "no uninstall question nor bill while installing";
    // ChooseFromNone sets this flag outside an install, so false shows that the call in the hook
    // was dropped.
    EXPECT_FALSE(installer.model.noHostPreselected);
    ASSERT_EQ(installer.State(), StateComplete);
    EXPECT_EQ(testing::FileContent(plugins + kPluginEntry), QByteArray("module"));

    // Outside the install the same keys act: Alt+U removes the installation.
    window.Uninstall();
    // The list was empty until now, so these two are the question and the closing message of this
    // one uninstall.
    ASSERT_EQ(installer.boxes->shown.size(), 2);
    EXPECT_EQ(installer.boxes->shown[0].text, QStringLiteral("Are you sure you want to uninstall Didora 7?"));
    EXPECT_EQ(installer.boxes->shown[1].text, QStringLiteral("Uninstall has completed."));
    EXPECT_FALSE(QFileInfo::exists(plugins + kPluginEntry));
    EXPECT_EQ(installer.State(), StateComplete) << "the window stays on its page";
    window.ShowBill();
    EXPECT_EQ(installer.boxes->shown.last().title, QStringLiteral("Bill of Materials"));
}

// Sends real key and mouse events, where the other tests call the window's methods or click its
// buttons.
TEST(InstallerWindowTest, TheKeysReachTheWindow)
{
    SetupTestRoot root;
    AddTestPayload(root);
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/a/Plug-ins"));
    RegisterHost(QStringLiteral("130.0"), root.Path() + QStringLiteral("/b/Plug-ins"));
    Installer installer(root);
    CMainWnd& window = *installer.window;
    // The window is shown and made active first, so that the key events meet the conditions they
    // have on a desktop.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(installer.State(), StateLicense) << "Enter does nothing until the licence is accepted";
    AcceptLicense(installer);
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(installer.State(), StateChooseHost);
    QListWidget* list = installer.PageOf<ChooseHostView>(StateChooseHost)->List();
    ASSERT_EQ(list->count(), 2);
    // Both hosts start selected, which gives the clicks below something to take away.
    EXPECT_EQ(installer.model.SelectedHosts().size(), 2);

    // A click on a name toggles its box; a click on the box toggles it once.
    const QRect first = list->visualItemRect(list->item(0));
    // visualItemRect answers in the coordinates of the viewport, so the click goes to the viewport
    // and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    // Row 0 was unticked, so the second host alone remains. The list row and the model's host
    // order must match for this to hold.
    EXPECT_EQ(installer.model.SelectedHosts(), QList<IDodedidaHost*>({installer.model.Hosts()[1]}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);

    // Alt+C clears the whole choice at once. With no host selected the custom button appears, and
    // it leads to the custom page.
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(installer.model.noHostPreselected);
    EXPECT_TRUE(installer.model.SelectedHosts().isEmpty());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window.CustomButton()->isVisible());
    EXPECT_TRUE(window.CustomButton()->isEnabled());
    window.CustomButton()->click();
    EXPECT_EQ(installer.State(), StateCustomInstall);

    // Shift+Enter goes back one page each time: from the custom page to the host list, then to the
    // licence.
    QTest::keyClick(&window, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(installer.State(), StateChooseHost);
    EXPECT_FALSE(window.CustomButton()->isVisible() && installer.model.CustomInstall());
    QTest::keyClick(&window, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(installer.State(), StateLicense);
    window.close();
}

// Stopping half way must leave a log that accounts for what is already on the disk, or an
// uninstall could not find those files.
TEST(InstallerWindowTest, ClosingTheWindowDuringTheInstallStopsItAndLogsWhatItWrote)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/ps/Plug-ins"));
    Installer installer(root);
    AcceptLicense(installer);
    installer.Next();
    // The close has to come from a pump, since Next returns only when the install has ended.
    // Afterwards the window reports the close and the state is the error page.
    installer.loop.onPump = [&](int pumps) {
        if (pumps == 10) // inside the program archive
            installer.window->close();
    };
    installer.Next();
    EXPECT_TRUE(installer.window->ClosedDuringInstall());
    EXPECT_EQ(installer.State(), StateInstallError);
    EXPECT_FALSE(QFileInfo::exists(root.Path() + QStringLiteral("/ps/Plug-ins") + kPluginEntry));

    QList<QByteArray> logged;
    // An answer of 0 means the log could be read. The check stops the test otherwise, as the
    // comparison below would have nothing to go on.
    ASSERT_EQ(ReadUninstallLog(logged), 0);
    QStringList written = FilesBelow(root.Roots().programFiles) + FilesBelow(root.Roots().commonData);
    // The uninstaller itself is left out of the comparison, so it may be on the disk without a
    // line in the log.
    written.removeAll(UninstallerPath());
    // With an empty list the loop below would pass without checking a single file, so the run must
    // have written something before it was closed.
    ASSERT_FALSE(written.isEmpty());
    for (const QString& file : written)
        EXPECT_TRUE(logged.contains(file.toUtf8())) << file.toStdString() << " is not in the uninstall log";
}

// Judges each folder twice: once chosen through Browse, and once remembered from an earlier run.
TEST(InstallerWindowTest, ACustomFolderIsTakenOnlyWhenThePlugInCanGoThere)
{
    SetupTestRoot root;
    AddTestPayload(root);
    const QString good = root.Path() + QStringLiteral("/plugins");
    QDir().mkpath(good);
    const QString link = root.Path() + QStringLiteral("/link");
    // The link leads to the folder that is taken in the first row, so being a link is the only
    // thing that can get it refused.
    QFile::link(good, link);
    const QString file = root.Path() + QStringLiteral("/file");
    root.WriteFile(file, "x");
    // Each refused row breaks one rule. The relative "plugins" has the same name as the good
    // folder but no full path, and /proc/1 is an existing folder in which not even root can create
    // a file.
    const struct Row {
        QString folder;
        const char* problem; // a part of the message; nullptr: taken
    } rows[] = {
        {good, nullptr},
        {link, "symbolic link"},
        {QStringLiteral("plugins"), "not a full path"},
        {root.Path() + QStringLiteral("/missing"), "does not exist"},
        {file, "is not a folder"},
        {QStringLiteral("/proc/1"), "cannot be written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder.toStdString());
        // The second half of each round stores its folder under this value. Emptying it makes the
        // next row start without a remembered folder, so that only Browse can supply one.
        RegWriteString(RegRoot::CurrentUser, QLatin1String(kInstallerKey), QStringLiteral("Plugins64"), QString(), -1);
        Installer installer(root);
        AcceptLicense(installer);
        installer.Next();
        CustomInstallView* custom = installer.window->CustomPage();
        custom->SetFolderChooser([&](QWidget*, const QString&, const QString&) { return row.folder; });
        custom->InstallBox()->click();
        custom->BrowseButton()->click();
        if (!row.problem) {
            EXPECT_TRUE(custom->Problem()->text().isEmpty());
            // The page's host carries the folder only when it was taken. For a refused one the
            // path stays empty and Next stays disabled, so the install can't be started into it.
            EXPECT_EQ(custom->Host().GetPath(PluginFolder), row.folder);
            EXPECT_TRUE(installer.window->NextButton()->isEnabled());
        } else {
            EXPECT_TRUE(custom->Problem()->text().contains(QLatin1String(row.problem)))
                << custom->Problem()->text().toStdString();
            EXPECT_TRUE(custom->Host().GetPath(PluginFolder).isEmpty());
            EXPECT_FALSE(installer.window->NextButton()->isEnabled());
        }
        // A folder remembered from an earlier run is judged the same way.
        RegWriteString(RegRoot::CurrentUser, QLatin1String(kInstallerKey), QStringLiteral("Plugins64"), row.folder, -1);
        // Built while the first Installer is still alive, so its resources wrap those of the
        // first. It is declared later and therefore destroyed first, which takes the nested layers
        // down in order.
        Installer again(root);
        AcceptLicense(again);
        again.Next();
        // A remembered folder is shown with its box ticked even when it is refused, so the user
        // sees what was stored; only Next tells the two cases apart.
        EXPECT_TRUE(again.window->CustomPage()->InstallBox()->isChecked());
        EXPECT_EQ(again.window->CustomPage()->FolderText()->text(), row.folder);
        EXPECT_EQ(again.window->NextButton()->isEnabled(), !row.problem);
    }
    // FilesBelow finds regular files at any depth, while the entry list also catches folders left
    // at the top. Together they show that the good folder, judged twice, is still empty.
    EXPECT_EQ(FilesBelow(good), QStringList()) << "the writability probe leaves nothing";
    EXPECT_EQ(QDir(good).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The page for users without root is the first one shown. It can't install, so it offers commands
// to copy and a way to reach support.
TEST(InstallerWindowTest, WithoutRootThePageNamesTheCommandsAndItsLinkOpensAsTheUser)
{
    SetupTestRoot root;
    AddTestPayload(root);
    // Set before the Installer is built, because the window already stands on the page for
    // non-administrators once its constructor returns.
    root.Platform().effectiveUid = 1000;
    UserAccount alice;
    alice.uid = 1000;
    alice.name = QStringLiteral("alice");
    alice.home = QStringLiteral("/home/alice");
    root.Platform().users.insert(1000, alice);
    // pkexec starts a program with a minimal environment, so a window would not find the display.
    // The page therefore has to carry both values over in its command.
    root.Platform().environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    root.Platform().environment.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/home/alice/.Xauthority"));
    // The path holds a space and quotes on purpose. The commands must quote it as a whole and
    // escape the inner quotes, so "Files" becomes \"Files\" and a shell reads back the same path.
    Installer installer(root, QStringLiteral("/media/alice/My \"Files\"/didora7-installer"));
    ASSERT_EQ(installer.State(), StateNotAdmin);
    EXPECT_EQ(installer.window->Title()->text(), QStringLiteral("Not an Administrator"));
    EXPECT_FALSE(installer.window->BackButton()->isEnabled());
    auto* page = installer.PageOf<NotAdminView>(StateNotAdmin);
    EXPECT_EQ(page->SudoLine()->text(), QStringLiteral("sudo \"/media/alice/My \\\"Files\\\"/didora7-installer\""));
    EXPECT_EQ(page->PkexecLine()->text(),
              QStringLiteral("pkexec env DISPLAY=\":0\" XAUTHORITY=\"/home/alice/.Xauthority\" "
                             "\"/media/alice/My \\\"Files\\\"/didora7-installer\""));
    // The label is looked for by its text, as the test has no accessor for it.
    QLabel* support = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1String(kSupportAddress)))
            support = label;
    }
    ASSERT_TRUE(support);
    // Emitting the signal does what a click on the link does, without having to find the link's
    // place in the label.
    emit support->linkActivated(QLatin1String(kSupportAddress));
    ASSERT_EQ(root.Platform().spawned.size(), 1);
    EXPECT_EQ(root.Platform().spawned[0].user.uid, 1000u);
    EXPECT_EQ(root.Platform().spawned[0].program, QLatin1String(kUrlOpener));

    // The disabled button doesn't cover the key, which calls BackKey on its own path, so the key
    // is tried separately.
    installer.window->BackKey();
    EXPECT_EQ(installer.State(), StateNotAdmin) << "Shift+Enter does nothing here";
    // On this page Next leads to no other page but asks to quit.
    installer.Next();
    EXPECT_EQ(installer.quits, 1);
}

// The page is built alone, without an Installer, so its message goes to the boxes of the test
// root. No desktop user is set up here, which leaves nobody but root to start a browser as.
TEST(InstallerWindowTest, TheErrorPagesLinkNeverStartsABrowserAsRoot)
{
    SetupTestRoot root;
    AddTestPayload(root);
    ErrorView page(nullptr, ErrorView::InstallErrorText());
    emit page.Text()->linkActivated(QLatin1String(kSupportAddress));
    EXPECT_TRUE(root.Platform().spawned.isEmpty()) << "root without a desktop user: the address is shown instead";
    ASSERT_EQ(root.Messages().Shown().size(), 1);
    EXPECT_TRUE(root.Messages().Shown()[0].text.contains(QLatin1String(kSupportAddress)));
}

TEST(InstallerWindowTest, TheHostPageWaitsUntilTheHostEnds)
{
    SetupTestRoot root;
    AddTestPayload(root);
    // The host is registered with the folder /apps/PS, and the process added next runs from inside
    // it. That is what makes the host count as running.
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/ps/Plug-ins"), true,
                 QStringLiteral("/apps/PS"));
    root.AddProcess(100, QStringLiteral("/apps/PS/PhotoShop.exe"));
    Installer installer(root);
    AcceptLicense(installer);
    installer.Next();
    // This Next would start the install, but the running host diverts it to the waiting page.
    installer.Next();
    ASSERT_EQ(installer.State(), StateHostRunning);
    auto* page = installer.PageOf<HostIsRunningView>(StateHostRunning);
    EXPECT_TRUE(page->Text()->text().contains(QStringLiteral("Photoshop is running.")));
    EXPECT_TRUE(page->Timer()->isActive());
    // The interval is in milliseconds, so the page looks again every three quarters of a second.
    EXPECT_EQ(page->Timer()->interval(), 750);
    EXPECT_FALSE(installer.window->NextButton()->isEnabled());

    // Removing the folder of process 100 stands for the program ending. Recheck is then called
    // directly, so the test need not wait for the timer.
    QDir(root.Roots().processes + QStringLiteral("/100")).removeRecursively();
    page->Recheck();
    EXPECT_TRUE(page->Text()->text().contains(QStringLiteral("Didora 7 Installer is ready to proceed.")));
    EXPECT_TRUE(installer.window->NextButton()->isEnabled());
    installer.Back();
    EXPECT_FALSE(page->Timer()->isActive()) << "no looking while hidden";
}

// Checks the warning's rule first as a plain function over a table, then once on the real end
// page.
TEST(InstallerWindowTest, TheEndPageWarnsWhenTheDesktopWouldNotFindTheConfiguration)
{
    SetupTestRoot root;
    const QString system = root.Roots().systemConfig;
    const QString shadow = root.Path() + QStringLiteral("/shadow");
    // A configuration with the product's file name in another folder: if the desktop searches that
    // folder first, it hides the installed one.
    root.WriteFile(shadow + QStringLiteral("/Dodedida/Didora 7.conf"), "[General]\nServerPath=/tmp/x\n");
    // The search text is a list of folders divided by colons. An empty text, the system folder
    // alone or with a closing slash, and "/empty:" before it give no warning, since nothing hides
    // the file. The shadow folder ahead of the system folder does hide it, and "/a:/b" never
    // reaches it.
    const struct Row {
        QString search;
        const char* warning; // a part of it; nullptr: none
    } rows[] = {
        {QString(), nullptr},
        {system, nullptr},
        {system + QStringLiteral("/"), nullptr},
        {root.Path() + QStringLiteral("/empty:") + system, nullptr},
        {shadow + QLatin1Char(':') + system, "before the configuration"},
        {root.Path() + QStringLiteral("/a:") + root.Path() + QStringLiteral("/b"), "does not include"},
    };
    for (const Row& row : rows) {
        const QString warning = ConfigurationSearchWarning(row.search, system);
        if (row.warning)
            EXPECT_TRUE(warning.contains(QLatin1String(row.warning))) << row.search.toStdString();
        else
            EXPECT_TRUE(warning.isEmpty()) << row.search.toStdString() << ": " << warning.toStdString();
    }

    AddTestPayload(root);
    // This list lacks the root's system folder, so the end page must warn and name that folder.
    root.Platform().environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/usr/share/xdg"));
    Installer installer(root);
    AcceptLicense(installer);
    installer.Next();
    CustomInstallView* custom = installer.window->CustomPage();
    custom->SetFolderChooser([&](QWidget*, const QString&, const QString&) { return root.Path(); });
    custom->InstallBox()->click();
    custom->BrowseButton()->click();
    installer.Next();
    ASSERT_EQ(installer.State(), StateComplete);
    auto* done = installer.PageOf<RegisterView>(StateComplete);
    // The window is never shown in this test, so isVisible would be false in any case. isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(done->Warning()->isHidden());
    EXPECT_TRUE(done->Warning()->text().contains(system));
}

} // namespace
} // namespace didora::setup
