// An install run over a small payload: the events in order, the files, the
// server configuration the plug-in reads, the records of the machine store
// and the uninstall log, reinstalls, aborts and refusals.

#include "InstallSupport.h"
#include "UnpackSupport.h"

#include "plugin/ServerLaunch.h"
#include "setup/common/InstallEngine.h"
#include "setup/common/InstallRecords.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/Uninstall.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::AddTestPayload;
using testing::ExpectUnderTemporaryRoot;
using testing::FileContent;
using testing::FileMode;
using testing::RecordingSink;
using testing::RegisterHost;
using testing::SetupTestRoot;

// The result of the read is not looked at: a run that wrote no log shows up as an empty list,
// which the refusal cases count as zero lines.
QList<QByteArray> LogLines()
{
    QList<QByteArray> lines;
    ReadUninstallLog(lines);
    return lines;
}

// The events of a stretch of archive entries, a start and a done for each: Items(2) is start,
// done, start, done.
QList<int> Items(int entries)
{
    QList<int> codes;
    for (int i = 0; i < entries; ++i)
        codes << ItemStarting << ItemDone;
    return codes;
}

// A missing value reads as "<missing>", so a failed comparison tells it apart from a value that is
// there but empty.
QString StoreText(StoreHive hive, const QString& key, const QString& name)
{
    const auto value = MachineStore::Current().Value(hive, key, name);
    return value ? value->text : QStringLiteral("<missing>");
}

TEST(InstallEngineTest, AnInstallLaysOutFilesRecordsAndLog)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    const QString hostA = root.Path() + QStringLiteral("/hosts/a/Plug-ins");
    const QString hostB = root.Path() + QStringLiteral("/hosts/b/Plug-ins");
    RegisterHost(QStringLiteral("120.0"), hostA);
    RegisterHost(QStringLiteral("130.0"), hostB);
    // A configuration the sharing settings already use.
    const QString conf = root.Roots().ServerConfigurationFile();
    root.WriteFile(conf, "[Flickr]\nApiKey=0123456789abcdef0123456789abcdef\n");
    // The mode is set outright because a loose umask could leave the file writable by the group,
    // and a configuration that others may change is refused.
    chmod(conf.toUtf8().constData(), 0644);

    InstallModel model;
    InstallEngine engine(model);
    engine.hosts = model.Hosts();
    ASSERT_EQ(engine.hosts.size(), 2);
    // The total is worked out before the run from the hosts chosen so far, so the hosts must be
    // set first.
    engine.PrepareProgress();
    EXPECT_EQ(engine.progressTotal, 4 * 2 + 6 + 1 + 5 + 80 + 80);
    RecordingSink sink(engine);
    engine.RunInstall(&sink);

    // The entries come in stretches of 6, 1 and 5, then 3 for each of the two hosts with a Tick
    // after each host. Finished comes last and only in a complete run.
    QList<int> expected{Started};
    expected << Items(6) << Items(1) << Items(5) << Items(3) << Tick << Items(3) << Tick << Finished;
    EXPECT_EQ(sink.Codes(), expected);
    // The position moves once per entry, so it ends at 18, well short of the total of 180 prepared
    // above.
    EXPECT_EQ(engine.progressPosition, 6 + 1 + 5 + 3 + 3);
    EXPECT_EQ(sink.events.first().status, QString());
    EXPECT_EQ(engine.stepTitle, QStringLiteral("Installing file "));

    const QString program = root.Roots().ProductProgramFolder();
    const QString data = root.Roots().ProductDataFolder();
    EXPECT_EQ(FileMode(program + QStringLiteral("/didora")), 0755u);
    EXPECT_EQ(FileContent(program + QStringLiteral("/didora7-uninstaller")), "uninstaller");
    EXPECT_EQ(FileContent(data + QStringLiteral("/Fire/Factory__Hot.f1s")), "<setting/>");
    EXPECT_EQ(FileContent(hostB + QStringLiteral("/Dodedida/Didora 7/didora7-filter.so")), "module");

    // The log: every file written but the uninstaller, in run order.
    const QList<QByteArray> log = {
        (program + "/didora").toUtf8(),
        (program + "/plugins/didora7-filter.so").toUtf8(),
        (program + "/LICENSE").toUtf8(),
        (data + "/Fire/Factory__Hot.f1s").toUtf8(),
        (data + "/didora_de.qm").toUtf8(),
        (hostA + "/Dodedida/Didora 7/didora7-filter.so").toUtf8(),
        (hostB + "/Dodedida/Didora 7/didora7-filter.so").toUtf8(),
    };
    EXPECT_EQ(LogLines(), log);
    // The log is readable and writable by its owner alone.
    EXPECT_EQ(FileMode(UninstallLogPath()), 0600u);
    // The program and data folders come first, then one folder for each host, which is the
    // product's own folder and not the host's plug-in folder.
    EXPECT_EQ(RecordedRoots(),
              QStringList({program, data, hostA + "/Dodedida/Didora 7", hostB + "/Dodedida/Didora 7"}));

    // The server configuration: merged, root's own, and what the plug-in's
    // reader accepts.
    EXPECT_EQ(FileMode(conf), 0644u);
    QSettings settings(conf, QSettings::IniFormat);
    // QSettings shows the keys of the [General] section without a section name, so a plain
    // "ServerPath" finds the line written there.
    EXPECT_EQ(settings.value(QStringLiteral("ServerPath")).toString(), program + QStringLiteral("/didora"));
    EXPECT_EQ(settings.value(QStringLiteral("Flickr/ApiKey")).toString(),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The plug-in's reader finds the file through this variable, so it is pointed at the temporary
    // root for the lookup and then put back for later tests.
    const QByteArray previousDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", root.Roots().systemConfig.toUtf8());
    // The reader checks who owns the file, and here that is the user running the test, who need
    // not be root. The owner goes back to 0 right after the lookup.
    plugin::SetConfigurationOwnerForTesting(geteuid());
    const plugin::ServerPathLookup lookup = plugin::FindServerPath();
    plugin::SetConfigurationOwnerForTesting(0);
    qputenv("XDG_CONFIG_DIRS", previousDirs);
    EXPECT_EQ(QString::fromStdString(lookup.path), program + QStringLiteral("/didora")) << lookup.reason;

    // Records of the machine store.
    const QString installation = QStringLiteral("Software\\Dodedida\\Didora 7\\installation");
    EXPECT_EQ(RegListValueNames(installation + QStringLiteral("\\ServerPaths")), QStringList({"Didora 7"}));
    const QString entry = QStringLiteral("Software\\Uninstall\\Dodedida Didora 7");
    EXPECT_EQ(StoreText(StoreHive::Machine64, entry, QStringLiteral("DisplayName")), "Dodedida Didora 7");
    // The command is two quoted words, the uninstaller's path and the product name. The quotes are
    // needed because the name, and possibly the path, contains a space.
    EXPECT_EQ(StoreText(StoreHive::Machine64, entry, QStringLiteral("UninstallString")),
              QLatin1Char('"') + program + QStringLiteral("/didora7-uninstaller\" \"Didora 7\""));
    EXPECT_EQ(StoreText(StoreHive::Machine64, entry, QStringLiteral("DisplayIcon")),
              QLatin1Char('"') + program + QStringLiteral("/didora7-uninstaller\""));
    EXPECT_EQ(StoreText(StoreHive::Machine64, entry, QStringLiteral("Publisher")), "Dodedida");
    // The model names no extra products, so no shortcut is made, and the key itself is absent and
    // not merely empty.
    EXPECT_FALSE(MachineStore::Current().KeyExists(StoreHive::User, installation + QStringLiteral("\\shortcuts")));
}

TEST(InstallEngineTest, AReinstallElsewhereKeepsTheLiveEntriesOfTheFirst)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    const QString first = root.Path() + QStringLiteral("/first");
    const QString second = root.Path() + QStringLiteral("/second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    InstallModel model;
    // Each run gets a new engine over the same model, as separate runs of the setup program would.
    // The engine holds only a pointer to the host, which must therefore outlive the run; declared
    // first, it is destroyed last.
    const auto install = [&](const QString& folder) {
        CustomHost host(QStringLiteral("Custom Install"), true);
        host.SetPath(PluginFolder, folder);
        InstallEngine engine(model);
        engine.hosts = {&host};
        testing::RecordingSink sink(engine);
        engine.RunInstall(&sink);
    };
    install(first);
    const QString data = root.Roots().ProductDataFolder();
    install(second);
    const QByteArray firstPlugin = (first + "/Dodedida/Didora 7/didora7-filter.so").toUtf8();
    const QByteArray secondPlugin = (second + "/Dodedida/Didora 7/didora7-filter.so").toUtf8();
    QList<QByteArray> log = LogLines();
    // The second run writes a new log but carries over entries of the old one whose files still
    // exist. Without that, an uninstall would leave the first folder's plug-in behind.
    EXPECT_EQ(log.count(firstPlugin), 1);
    EXPECT_EQ(log.count(secondPlugin), 1);
    EXPECT_EQ(log.count((data + "/didora_de.qm").toUtf8()), 1) << "listed again, not twice";
    EXPECT_TRUE(RecordedRoots().contains(first + "/Dodedida/Didora 7"));

    // A file of the first log that is gone by now is not carried on, and
    // the folders the install made for it go with its root.
    QFile::remove(QString::fromUtf8(firstPlugin));
    install(second);
    log = LogLines();
    EXPECT_FALSE(log.contains(firstPlugin));
    // Three program files, two data files and the plug-in in the second folder make six.
    EXPECT_EQ(log.size(), 6);
    EXPECT_FALSE(RecordedRoots().contains(first + "/Dodedida/Didora 7"));
    // The folder the install created is gone, and so is its record.
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/Dodedida")));
    const UninstallReport report = RunUninstall();
    EXPECT_TRUE(report.Complete()) << report.remaining.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/Dodedida")));
    // The folder the test made itself must outlast the uninstall, which removes only what the
    // install created.
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST(InstallEngineTest, RefusalsAbortsAndMissingLibrariesEndTheRun)
{
    struct Case {
        const char* what;
        // Changes the root, the engine or the sink just before the run, so each case differs from
        // a good install in one thing.
        std::function<void(SetupTestRoot&, InstallEngine&, RecordingSink&)> prepare;
        QList<int> expected;
        QString status;
        QString detailPart;
        int logLines;
    };
    // A refused run ends with Error. An aborted one simply stops, with neither Error nor Finished,
    // but still leaves a log of what it wrote: three program files and the setting make four
    // lines. The library check comes before any archive, so Started is followed at once by Error.
    const Case cases[] = {
        {"no folder of programs",
         [](SetupTestRoot& root, InstallEngine&, RecordingSink&) { root.Platform().wow64 = false; },
         QList<int>{Started} + Items(1) + QList<int>{Error}, "ZIP_FILE_PROGRAMFILES", "folder of programs is unknown",
         0},
        {"unreadable program archive",
         [](SetupTestRoot& root, InstallEngine&, RecordingSink&) {
             root.Resources().Add(QStringLiteral("ZIP_FILE_PROGRAMFILES"), QLatin1String(kZipResourceType), "broken");
         },
         QList<int>{Started} + Items(1) + QList<int>{Error}, "ZIP_FILE_PROGRAMFILES", "", 0},
        {"abort during the data",
         [](SetupTestRoot&, InstallEngine& engine, RecordingSink& sink) {
             // The request is made from inside the event for the fourth data entry, so the run
             // must notice it before starting the fifth: Items(4) where a full run has Items(5).
             sink.onEvent = [&engine](int event) {
                 if (event == ItemDone && engine.statusText.endsWith(QLatin1String(".f1s")))
                     engine.abortRequested = true;
             };
         },
         QList<int>{Started} + Items(6) + Items(1) + Items(4), "Dodedida/Didora 7/Fire/Factory__Hot.f1s", "", 4},
        {"a library missing",
         [](SetupTestRoot& root, InstallEngine& engine, RecordingSink&) {
             // Two of the missing libraries belong to one package. The message must name both
             // libraries but the package only once.
             root.Resources().Add(QLatin1String(kRuntimeLibrariesResource), QLatin1String(kTextResourceType),
                                  "libpresent.so.1\tlibpresent1\nlibgone.so.5\tlibgone5\nlibgone.so.6\tlibgone5\n");
             const QString lib = root.Path() + QStringLiteral("/lib");
             root.WriteFile(lib + QStringLiteral("/libpresent.so.1"), "elf");
             // The first folder does not exist, so the search has to go on to the second to find
             // libpresent.so.1.
             engine.libraryFolders = QStringList{root.Path() + QStringLiteral("/none"), lib};
         },
         {Started, Error},
         "64-bit run-time components",
         "missing: libgone.so.5, libgone.so.6. Install these Debian packages first: libgone5.",
         0},
    };
    for (const Case& c : cases) {
        SetupTestRoot root;
        ExpectUnderTemporaryRoot(root);
        InstallModel model;
        InstallEngine engine(model);
        RecordingSink sink(engine);
        AddTestPayload(root);
        c.prepare(root, engine, sink); // resources added here replace the payload's
        engine.RunInstall(&sink);
        EXPECT_EQ(sink.Codes(), c.expected) << c.what;
        // Stops here when no event arrived, since last() on an empty list is not allowed.
        ASSERT_FALSE(sink.events.isEmpty());
        EXPECT_EQ(sink.events.last().status, c.status) << c.what;
        // An empty detailPart is contained in any text, so those cases check the status alone.
        EXPECT_TRUE(sink.events.last().detail.contains(c.detailPart))
            << c.what << ": " << engine.errorDetail.toStdString();
        EXPECT_EQ(LogLines().size(), c.logLines) << c.what;
        // If an unknown folder of programs were taken as an empty path, the archive would be
        // unpacked relative to the current directory, and this folder would appear there.
        EXPECT_FALSE(QDir::current().exists(QStringLiteral("dodedida"))) << c.what;
    }
}

TEST(InstallEngineTest, ServerConfigurationIsMergedAndChecked)
{
    // The value belongs to the [General] section or to the lines before any section. A key of the
    // same name under [Flickr] is left alone, and so is a commented one. An old line is replaced
    // where it stands and later repeats are dropped, also with spaces round the equals sign. A new
    // line goes directly below the header. A last line without an end gets one.
    const struct Case {
        const char* what;
        const char* before;
        const char* after;
    } merges[] = {
        {"new file", "", "[General]\nServerPath=/p\n"},
        {"other sections", "[Flickr]\nApiKey=k\n", "[General]\nServerPath=/p\n[Flickr]\nApiKey=k\n"},
        {"general first", "[General]\nA=1\n\n[Flickr]\nB=2", "[General]\nServerPath=/p\nA=1\n\n[Flickr]\nB=2\n"},
        {"replaced, repeats dropped", "[General]\nServerPath=/old\nX=1\nServerPath = /older\n",
         "[General]\nServerPath=/p\nX=1\n"},
        {"keys before any section", "ServerPath=/old\n[Flickr]\nServerPath=keep\n",
         "ServerPath=/p\n[Flickr]\nServerPath=keep\n"},
        {"comments stay", "; note\n[General]\n#ServerPath=/x\n", "; note\n[General]\nServerPath=/p\n#ServerPath=/x\n"},
    };
    for (const auto& m : merges)
        EXPECT_EQ(SetIniGeneralValue(m.before, "ServerPath", "/p"), QByteArray(m.after)) << m.what;
    bool empty = false;
    // Only the key's line goes; the [General] header stays even with nothing left under it.
    EXPECT_EQ(RemoveIniGeneralValue("[General]\nServerPath=/p\n[Flickr]\nApiKey=k\n", "ServerPath", &empty),
              "[General]\n[Flickr]\nApiKey=k\n");
    EXPECT_FALSE(empty);
    // A comment and a bare header do not count as content, so the file is reported as empty. In
    // the call before, ApiKey still counted.
    RemoveIniGeneralValue("; c\n[General]\nServerPath=/p\n", "ServerPath", &empty);
    EXPECT_TRUE(empty);

    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    const QString conf = root.Roots().ServerConfigurationFile();
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/opt/dodedida/didora7/didora")), 0);
    EXPECT_EQ(FileContent(conf), "[General]\nServerPath=/opt/dodedida/didora7/didora\n");
    // Each refused value would be unsuitable in the file or as a path: a character outside ASCII,
    // a double quote, a path that is not absolute. The last call refuses a product name that
    // climbs out of its folder. EINVAL comes back and the file keeps its content, as checked
    // below.
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/opt/dödedida")), EINVAL);
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/opt/a\"b")), EINVAL);
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("relative")), EINVAL);
    EXPECT_EQ(WriteServerPath(QStringLiteral("../x"), QStringLiteral("/p")), EINVAL);

    // A file others may change is neither merged nor replaced.
    chmod(conf.toUtf8().constData(), 0666);
    // Writing and removing both refuse with EACCES, and the content afterwards is still that of
    // the first write.
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/p")), EACCES);
    EXPECT_EQ(RemoveServerPath(QStringLiteral("Didora 7")), EACCES);
    EXPECT_EQ(FileContent(conf), "[General]\nServerPath=/opt/dodedida/didora7/didora\n");
    chmod(conf.toUtf8().constData(), 0644);
    // Nor is what a link names.
    const QString elsewhere = root.Path() + QStringLiteral("/elsewhere.conf");
    root.WriteFile(elsewhere, "[X]\nY=1\n");
    QFile::remove(conf);
    // The second argument is the name of the new link, so the configuration's path now leads to
    // the other file. A write that followed it would change that file.
    QFile::link(elsewhere, conf);
    EXPECT_EQ(WriteServerPath(QStringLiteral("Didora 7"), QStringLiteral("/p")), EACCES);
    EXPECT_EQ(FileContent(elsewhere), "[X]\nY=1\n");
}

TEST(InstallEngineTest, ExternalEditorListAndShortcuts)
{
    SetupTestRoot root;
    ExpectUnderTemporaryRoot(root);
    AddTestPayload(root);
    const QString ps = root.Path() + QStringLiteral("/ps");
    // Of the three hosts only 120 reaches the list. The folder of 110 contains a comma, which
    // separates the fields of a line, and 60 is left out as well.
    RegisterHost(QStringLiteral("60.0"), ps + "/60/Plug-ins", true, ps + "/60/Adobe Photoshop CS6");
    RegisterHost(QStringLiteral("120.0"), ps + "/120/Plug-ins", true, ps + "/120/Adobe Photoshop 2021");
    RegisterHost(QStringLiteral("110.0"), ps + "/110/Plug-ins", true, ps + "/110/Adobe, Photoshop 2020");
    root.WriteFile(root.Roots().programFiles + QStringLiteral("/dodedida/grandor3/grandor"), "elf");

    // The semicolon separates product names. "Bad/Name" cannot serve as a file name, so it gets no
    // shortcut.
    InstallModel model(QStringLiteral("Grandor 3;Bad/Name"));
    model.configureExternalEditors = true;
    // A planted link at the list's name is replaced, never written through.
    const QString target = root.Path() + QStringLiteral("/target");
    root.WriteFile(target, "keep");
    // The list's folder must exist before the run so that the link can be placed in it.
    QDir().mkpath(root.Roots().commonData + QStringLiteral("/Dodedida/Brightvane X"));
    QFile::link(target, ExternalEditorsPath());
    InstallEngine engine(model);
    RecordingSink sink(engine);
    engine.RunInstall(&sink);

    // The target keeps its text, which shows that the link was replaced and not followed.
    EXPECT_EQ(FileContent(target), "keep");
    // Hosts come before the products, one line each, with the program's path and the name as the
    // first two fields.
    EXPECT_EQ(FileContent(ExternalEditorsPath()),
              (ps + "/120/Adobe Photoshop 2021/PhotoShop.exe,Adobe Photoshop 2021,9,2,1003,100,ORIGINAL,\n" +
               root.Roots().programFiles + "/dodedida/grandor3/grandor,Grandor 3,4,2,1003,100,ORIGINAL,\n")
                  .toUtf8());
    EXPECT_EQ(LogLines().count(ExternalEditorsPath().toUtf8()), 2);
    // A comma in the path or a line break in the name would break the format, so the line comes
    // back empty instead of being escaped.
    EXPECT_EQ(ExternalEditorLine(QStringLiteral("/a,b"), QStringLiteral("x"), true), QByteArray());
    EXPECT_EQ(ExternalEditorLine(QStringLiteral("/a"), QStringLiteral("x\ny"), false), QByteArray());

    // Shortcuts: one menu entry for each product of the list with a usable
    // name, recorded by its path.
    const QString desktop = ShortcutFolder() + QStringLiteral("/Grandor 3.desktop");
    // The program's path is quoted in the Exec line, so a space in it does not split the command.
    EXPECT_TRUE(
        FileContent(desktop).contains("Exec=\"" + root.Roots().programFiles.toUtf8() + "/dodedida/grandor3/grandor\""));
    const QString shortcuts = QStringLiteral("Software\\Dodedida\\Didora 7\\installation\\shortcuts");
    // The value's name joins the product and the kind of shortcut with a bar, and its text is the
    // path of the menu entry. "Bad/Name" has left no record.
    EXPECT_EQ(RegListValueNames(shortcuts), QStringList({"Grandor 3 | start_menu"}));
    EXPECT_EQ(RegReadCurrentUser(shortcuts, QStringLiteral("Grandor 3 | start_menu")), desktop);

    // With the choice off the list is neither deleted nor written.
    model.configureExternalEditors = false;
    QFile::remove(ExternalEditorsPath());
    root.WriteFile(ExternalEditorsPath(), "old\n");
    // The new engine works on the same model and so sees the choice that was just switched off.
    InstallEngine again(model);
    RecordingSink quiet(again);
    again.RunInstall(&quiet);
    EXPECT_EQ(FileContent(ExternalEditorsPath()), "old\n");
}

} // namespace
} // namespace didora::setup
