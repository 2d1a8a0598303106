// Removing an installation: what goes, what stays, and records that are
// skipped because they name something the install did not put there.

#include "InstallSupport.h"
#include "UnpackSupport.h"

#include "setup/common/InstallEngine.h"
#include "setup/common/InstallRecords.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/Uninstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::AddTestPayload;
using testing::ExpectUnderTemporaryRoot;
using testing::FileContent;
using testing::RegisterHost;
using testing::SetupTestRoot;
using testing::TreeListing;

// The uninstall removes subkeys of this key, such as ServerPaths, but leaves a value the user set
// in the key itself, such as show_support_url.
const QString kInstallation = QStringLiteral("Software\\Dodedida\\Didora 7\\installation");

// Installs the test payload into two registered hosts.
struct Installed {
    // The order matters: the payload must exist before the engine runs, and both hosts must be
    // registered before the model is asked for them. The engine gets its hosts from the model
    // explicitly.
    explicit Installed(SetupTestRoot& root)
    {
        ExpectUnderTemporaryRoot(root);
        AddTestPayload(root);
        hostA = root.Path() + QStringLiteral("/hosts/a/Plug-ins");
        hostB = root.Path() + QStringLiteral("/hosts/b/Plug-ins");
        RegisterHost(QStringLiteral("120.0"), hostA);
        RegisterHost(QStringLiteral("130.0"), hostB);
        InstallModel model;
        InstallEngine engine(model);
        engine.hosts = model.Hosts();
        HeadlessInstallProgressEventSink sink;
        engine.RunInstall(&sink);
        program = root.Roots().ProductProgramFolder();
        data = root.Roots().ProductDataFolder();
    }
    QString hostA;
    QString hostB;
    QString program;
    QString data;
};

// The line goes after those the install wrote, and the file is closed on return, so a following
// RunUninstall sees it. A failed ASSERT leaves only this helper, not the test that called it.
void AppendToLog(const QByteArray& line)
{
    QFile log(UninstallLogPath());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(line + '\n');
}

TEST(UninstallTest, EverythingTheInstallRecordedGoesAndNothingElse)
{
    SetupTestRoot root;
    const Installed installed(root);
    // Records of others and the user's own choices.
    const QString conf = root.Roots().ServerConfigurationFile();
    {
        // QSettings writes its changes at the latest when it is destroyed, so the block ends
        // before the file's mode is set and the uninstall reads it.
        QSettings flickr(conf, QSettings::IniFormat);
        flickr.setValue(QStringLiteral("Flickr/ApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    }
    // This sets a mode without write access for group and others, whatever the umask was.
    chmod(conf.toUtf8().constData(), 0644);
    MachineStore store = MachineStore::Current();
    // Three kinds of record must survive: a choice the user made in the product's own key, a value
    // in the key of the maker's installer, and the key of another product.
    store.SetValue(StoreHive::User, kInstallation, StoreValue::String(QStringLiteral("show_support_url"), "NO"));
    store.SetValue(StoreHive::User, QStringLiteral("Software\\Dodedida\\Installer"),
                   StoreValue::String(QStringLiteral("Plugins64"), installed.hostA));
    store.SetValue(StoreHive::Machine64, QStringLiteral("Software\\Dodedida\\Grandor 3"),
                   StoreValue::String(QStringLiteral("ServerPath"), QStringLiteral("/x")));
    // This file keeps the maker's folder under the common data from becoming empty, so that folder
    // has to stay while the product's folder in it goes.
    root.WriteFile(root.Roots().commonData + QStringLiteral("/Dodedida/Grandor 3/own.txt"), "other product");

    const UninstallReport report = RunUninstall();
    EXPECT_TRUE(report.Complete()) << report.remaining.join('\n').toStdString()
                                   << report.skipped.join('\n').toStdString();

    // The product's folders went with their files, the maker's folders once
    // empty; the hosts' own folders stay.
    EXPECT_FALSE(QFileInfo::exists(root.Roots().programFiles + QStringLiteral("/dodedida")));
    EXPECT_FALSE(QFileInfo::exists(installed.data));
    EXPECT_TRUE(QFileInfo::exists(root.Roots().commonData + QStringLiteral("/Dodedida/Grandor 3/own.txt")));
    // The listing's paths are relative to the folder given and sorted. The Plug-ins folders belong
    // to the hosts and stay, though now empty.
    EXPECT_EQ(TreeListing(root.Path() + QStringLiteral("/hosts")).keys(),
              QStringList({"/a", "/a/Plug-ins", "/b", "/b/Plug-ins"}));
    EXPECT_FALSE(QFileInfo::exists(UninstallLogPath()));

    // Only the server path left the shared configuration.
    QSettings after(conf, QSettings::IniFormat);
    // QSettings reads a key without a group from the [General] section, which is where the
    // install's entry stands.
    EXPECT_FALSE(after.contains(QStringLiteral("ServerPath")));
    EXPECT_EQ(after.value(QStringLiteral("Flickr/ApiKey")).toString(),
              QStringLiteral("0123456789abcdef0123456789abcdef"));

    EXPECT_FALSE(store.KeyExists(StoreHive::Machine64, QStringLiteral("Software\\Uninstall\\Dodedida Didora 7")));
    EXPECT_FALSE(store.KeyExists(StoreHive::User, kInstallation + QStringLiteral("\\ServerPaths")));
    // With no folder recorded any more, a later run has nowhere to remove files from.
    EXPECT_TRUE(RecordedRoots().isEmpty());
    EXPECT_EQ(store.Value(StoreHive::User, kInstallation, QStringLiteral("show_support_url"))->text, "NO");
    EXPECT_TRUE(
        store.Value(StoreHive::User, QStringLiteral("Software\\Dodedida\\Installer"), QStringLiteral("Plugins64")));
    EXPECT_TRUE(store.KeyExists(StoreHive::Machine64, QStringLiteral("Software\\Dodedida\\Grandor 3")));

    // A second run finds nothing to do.
    EXPECT_TRUE(RunUninstall().Complete());
}

TEST(UninstallTest, AnInstallAndItsUninstallLeaveTheMachineAsItWas)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    // The system's folders, as on a machine.
    for (const QString& folder : {root.Roots().programFiles, root.Roots().systemConfig, root.Roots().commonData,
                                  QFileInfo(root.Roots().machineStore).path()})
        QDir().mkpath(folder);
    // The payload and the system's folders are already there, so they count as part of the
    // machine. Only the paths are compared, not what the files hold. Installed can't be used in
    // this test, because it prepares and installs in one step and leaves no moment for this
    // listing.
    const QStringList before = TreeListing(root.Path()).keys();
    {
        InstallModel model;
        InstallEngine engine(model);
        HeadlessInstallProgressEventSink sink;
        engine.RunInstall(&sink);
    }
    // Without this check an install that did nothing would also give equal listings.
    ASSERT_TRUE(QFileInfo::exists(UninstallLogPath()));
    EXPECT_TRUE(RunUninstall().Complete());
    EXPECT_EQ(TreeListing(root.Path()).keys(), before) << "records, their folders and the store included";

    // A choice the user made stays remembered, and so does the store.
    MachineStore store = MachineStore::Current();
    // The first uninstall took the store away with the rest, so this write has to create it again.
    store.SetValue(StoreHive::User, kInstallation, StoreValue::String(QStringLiteral("show_support_url"), "NO"));
    store.SetValue(StoreHive::Machine64, QStringLiteral("Software\\Uninstall"),
                   StoreValue::String(QStringLiteral("x"), QStringLiteral("y")));
    // The key Software\Uninstall now exists without a value, and the Machine64 hive holds nothing
    // else. The uninstall must remove that hive's file, while the User hive keeps its value and
    // stays.
    store.DeleteValue(StoreHive::Machine64, QStringLiteral("Software\\Uninstall"), QStringLiteral("x"));
    EXPECT_TRUE(RunUninstall().Complete());
    EXPECT_EQ(store.Value(StoreHive::User, kInstallation, QStringLiteral("show_support_url"))->text, "NO");
    EXPECT_FALSE(
        QFileInfo::exists(store.Folder() + QLatin1Char('/') + MachineStore::HiveFileName(StoreHive::Machine64)))
        << "a hive of keys without values goes";
}

// A file the log doesn't name is never removed. It holds its folder and the folders above it in
// place, and it makes the report incomplete without counting as skipped.
TEST(UninstallTest, UsersFilesKeepTheirFoldersAndAreReportedAndTheConfigurationGoesWhenEmpty)
{
    SetupTestRoot root;
    const Installed installed(root);
    // The file lies in a folder that also holds an installed one, Factory__Hot.f1s, so the
    // uninstall has to tell the two apart by the log and can't clear the folder as a whole.
    const QString mine = installed.data + QStringLiteral("/Fire/My preset.f1s");
    root.WriteFile(mine, "mine");
    // An empty folder made there by a run that ended early goes.
    QDir().mkpath(installed.program + QStringLiteral("/plugins/empty/deeper"));
    const UninstallReport report = RunUninstall();
    // The product's folder stays for the user's file, and the report says so.
    EXPECT_FALSE(report.Complete());
    // An entry is the path followed by the reason in brackets. Only the file is listed, not the
    // folders that stay because of it.
    EXPECT_EQ(report.remaining, QStringList({mine + QStringLiteral(" (the uninstall log does not name it)")}));
    EXPECT_TRUE(report.skipped.isEmpty());
    // The empty folders made above went too, although no log line leads to them; otherwise the
    // program folder could not have been removed.
    EXPECT_FALSE(QFileInfo::exists(root.Roots().programFiles + QStringLiteral("/dodedida")));
    EXPECT_EQ(FileContent(mine), "mine");
    EXPECT_FALSE(QFileInfo::exists(installed.data + QStringLiteral("/Fire/Factory__Hot.f1s")));
    EXPECT_FALSE(QFileInfo::exists(installed.data + QStringLiteral("/didora_de.qm")));
    // ServerPath was the file's only entry this time. In the first test the Flickr key kept the
    // file.
    EXPECT_FALSE(QFileInfo::exists(root.Roots().ServerConfigurationFile()));
    EXPECT_FALSE(QFileInfo::exists(root.Roots().systemConfig + QStringLiteral("/Dodedida")))
        << "the maker's configuration folder goes once empty";
    // The folder stays recorded: a later run says the same, and once the
    // user's file is gone it removes the folders.
    EXPECT_EQ(RunUninstall().remaining, report.remaining);
    // With the file gone, the folders still on record are empty, and the next run removes them up
    // to the maker's folder.
    QFile::remove(mine);
    EXPECT_TRUE(RunUninstall().Complete());
    EXPECT_FALSE(QFileInfo::exists(root.Roots().commonData + QStringLiteral("/Dodedida")));

    // The list runs from the file's own folder up to the base folder, deepest first, so a folder
    // is tried after those inside it. The parent of the base is added only when it is the maker's
    // folder, in either spelling: /u/Dodedida and /opt/dodedida are in, /p is not.
    EXPECT_EQ(
        FoldersToEmpty(QStringLiteral("/u/Dodedida/Didora 7/Presets/a.f1s"), QStringLiteral("/u/Dodedida/Didora 7")),
        QStringList({"/u/Dodedida/Didora 7/Presets", "/u/Dodedida/Didora 7", "/u/Dodedida"}));
    EXPECT_EQ(FoldersToEmpty(QStringLiteral("/opt/dodedida/didora7/didora"), QStringLiteral("/opt/dodedida/didora7")),
              QStringList({"/opt/dodedida/didora7", "/opt/dodedida"}));
    EXPECT_EQ(FoldersToEmpty(QStringLiteral("/p/plugins/x/a.so"), QStringLiteral("/p/plugins")),
              QStringList({"/p/plugins/x", "/p/plugins"}));
}

// Each case changes one record or file after a complete install. The uninstall must leave the
// victim alone, report the record as skipped and still remove the product's uninstall key.
TEST(UninstallTest, RecordsNamingWhatTheInstallDidNotPutThereAreSkipped)
{
    struct Case {
        const char* what;
        // Plants the bad record; returns the victim that must stay as it is.
        std::function<QString(SetupTestRoot&, const Installed&)> plant;
        // False when the whole log is refused and not just one line of it; the installed files
        // then stay, because they are known only from the log.
        bool logTrusted;
    };
    const Case cases[] = {
        {"a log line outside the recorded folders",
         [](SetupTestRoot& root, const Installed&) {
             const QString victim = root.Path() + QStringLiteral("/victim/file");
             root.WriteFile(victim, "victim");
             AppendToLog(victim.toUtf8());
             return victim;
         },
         true},
        {"a log line climbing out of a recorded folder",
         [](SetupTestRoot& root, const Installed& installed) {
             const QString victim = root.Path() + QStringLiteral("/victim/file");
             root.WriteFile(victim, "victim");
             // The line begins with the recorded program folder, so comparing the start of the
             // text would accept it. The ".." steps have to be taken into account to see that it
             // leaves the folder.
             AppendToLog((installed.program + "/../../../victim/file").toUtf8());
             return victim;
         },
         true},
        {"a link in the log",
         [](SetupTestRoot& root, const Installed& installed) {
             const QString victim = root.Path() + QStringLiteral("/victim/file");
             root.WriteFile(victim, "victim");
             const QString logged = installed.program + QStringLiteral("/LICENSE");
             // The log names this file. It has to go first, since a link can't be created where a
             // file stands.
             QFile::remove(logged);
             QFile::link(victim, logged);
             return victim;
         },
         true},
        {"a link on the way",
         [](SetupTestRoot& root, const Installed& installed) {
             const QString victimFolder = root.Path() + QStringLiteral("/victim");
             // The victim has the name of an installed file. Once Fire is a link, the logged path
             // Fire/Factory__Hot.f1s leads to the victim, so a removal that followed the link
             // would delete it.
             const QString victim = victimFolder + QStringLiteral("/Factory__Hot.f1s");
             root.WriteFile(victim, "victim");
             QDir(installed.data + QStringLiteral("/Fire")).removeRecursively();
             QFile::link(victimFolder, installed.data + QStringLiteral("/Fire"));
             return victim;
         },
         true},
        {"a log others may write",
         [](SetupTestRoot& root, const Installed& installed) {
             // Mode 0620 gives the group write access, which is enough for the log not to be
             // believed.
             chmod(UninstallLogPath().toUtf8().constData(), 0620);
             (void)root;
             // The victim is a file the install really put there: with the log refused, even a
             // correct line must have no effect.
             return installed.program + QStringLiteral("/didora");
         },
         false},
        {"server names that are no product's",
         [](SetupTestRoot& root, const Installed&) {
             const QString serverPaths = kInstallation + QStringLiteral("\\ServerPaths");
             for (const QString& name :
                  {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a\\b")})
                 RegWriteString(RegRoot::CurrentUser, serverPaths, name, QString(), -1);
             // This is the file the name "../x" would reach if it were put into the maker's
             // configuration folder with ".conf" added: Dodedida/../x.conf. In the same way the
             // empty name would reach Dodedida/.conf.
             const QString victim = root.Roots().systemConfig + QStringLiteral("/x.conf");
             root.WriteFile(victim, "[General]\nServerPath=/other\n");
             chmod(victim.toUtf8().constData(), 0644);
             root.WriteFile(root.Roots().systemConfig + QStringLiteral("/Dodedida/.conf"),
                            "[General]\nServerPath=/e\n");
             return victim;
         },
         true},
        {"a shortcut outside the shortcut folder",
         [](SetupTestRoot& root, const Installed&) {
             const QString victim = root.Roots().commonData + QStringLiteral("/victim.desktop");
             root.WriteFile(victim, "victim");
             // The first shortcut names the victim directly. The second begins with the shortcut
             // folder and climbs out of it, so a comparison of the beginning alone would let it
             // pass.
             RegWriteString(RegRoot::CurrentUser, kInstallation + QStringLiteral("\\shortcuts"),
                            QStringLiteral("X | start_menu"), victim, -1);
             RegWriteString(RegRoot::CurrentUser, kInstallation + QStringLiteral("\\shortcuts"),
                            QStringLiteral("Y | start_menu"), ShortcutFolder() + QStringLiteral("/../victim.desktop"),
                            -1);
             return victim;
         },
         true},
    };
    for (const Case& c : cases) {
        // Every case gets a new root and a new install, so one case's changes can't affect the
        // next.
        SetupTestRoot root;
        const Installed installed(root);
        const QString victim = c.plant(root, installed);
        // Both snapshots are taken after the change and before the uninstall. In the cases whose
        // victim lies elsewhere, the content comparison is the check that counts.
        const QMap<QString, QString> victimBefore = TreeListing(root.Path() + QStringLiteral("/victim"));
        const QByteArray victimContent = FileContent(victim);

        const UninstallReport report = RunUninstall();
        EXPECT_FALSE(report.skipped.isEmpty()) << c.what;
        // A skipped record alone makes the report incomplete, even if no file remains.
        EXPECT_FALSE(report.Complete()) << c.what;
        EXPECT_EQ(FileContent(victim), victimContent) << c.what;
        EXPECT_EQ(TreeListing(root.Path() + QStringLiteral("/victim")), victimBefore) << c.what;
        // Everything else still goes.
        EXPECT_FALSE(MachineStore::Current().KeyExists(StoreHive::Machine64,
                                                       QStringLiteral("Software\\Uninstall\\Dodedida Didora 7")))
            << c.what;
        // In the case of the refused log, the victim is the installed didora file itself, which
        // the checks below expect to be gone.
        if (!c.logTrusted)
            continue;
        EXPECT_FALSE(QFileInfo::exists(installed.hostA + QStringLiteral("/Dodedida"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(installed.program + QStringLiteral("/didora"))) << c.what;
    }
}

} // namespace
} // namespace didora::setup
