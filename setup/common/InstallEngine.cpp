/*
 * Carries out an installation from the archives in the setup program's resources. RunInstall calls
 * PerformInstall and then completes the uninstall records if they were opened. The steps run in a
 * fixed order: library check, records, uninstaller, programs, data, external editors, menu
 * entries, uninstall entry and finally the plug-in for each host. Steps report through return
 * codes, the shared status and error texts and events to the sink. The abort request and the flag
 * for failed records are shared state, tested between steps.
 */
#include "setup/common/InstallEngine.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/MachineStore.h"
#include "setup/common/PathComponents.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/SafeFolders.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupResources.h"
#include "setup/common/SetupText.h"
#include "setup/common/SystemServices.h"
#include "setup/common/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>
#include <sys/stat.h>

namespace didora::setup {

const char* const kRuntimeLibrariesResource = "RUNTIME_LIBRARIES";
const char* const kTextResourceType = "TYPE_TEXT";

namespace {

const QString kProgramFilesArchive = QStringLiteral("ZIP_FILE_PROGRAMFILES");
const QString kUninstallerArchive = QStringLiteral("ZIP_FILE_PROGRAMFILES_X86");
const QString kProgramDataArchive = QStringLiteral("ZIP_FILE_PROGRAMDATA");
const QString kPluginArchive = QStringLiteral("ZIP_FILE_PHOTOSHOP_PLUGINS");
const QString kProduct = QStringLiteral("Didora 7");

QString Tr(const char* text)
{
    return QCoreApplication::translate("InstallEngine", text);
}

void Raise(IInstallProgressEventSink* sink, int event)
{
    // The sink may be null, so a run without a listener needs no checks at the places that raise
    // events.
    if (sink)
        sink->OnInstallEvent(event);
}

// The archive layer's text for a record that could not be written, with
// the system's reason: a full disk fails a write, anything else the
// creation of the file.
QString RecordFailureText(int error)
{
    const bool write = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
    return WithSystemReason(ZipResultText(write ? kZipWriteFailed : kZipCreateFailed), error);
}

bool IsUsableFolder(const QString& folder)
{
    // Refuses relative paths and very short ones: "/" and "/ab" fail, "/opt" with its four
    // characters passes.
    return folder.size() >= 4 && PathComponents(folder).IsAbsolute();
}

bool FileExists(const QString& path)
{
    struct stat st;
    // stat follows symbolic links, so a library link that leads to a regular file counts as
    // present, while a dangling link or a folder does not.
    return stat(path.toUtf8().constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString MultiarchTriplet()
{
#if defined(__x86_64__)
    return QStringLiteral("x86_64-linux-gnu");
#elif defined(__aarch64__)
    return QStringLiteral("aarch64-linux-gnu");
#elif defined(__i386__)
    return QStringLiteral("i386-linux-gnu");
#else
    return QString();
#endif
}

} // namespace

QStringList SystemLibraryFolders()
{
    QStringList folders;
    // The folders of the linker's configuration first, then its defaults.
    const QDir conf(QStringLiteral("/etc/ld.so.conf.d"));
    // Files are read in name order and the first mention of a folder fixes its place in the list.
    // Keeping just the lines that start with "/" drops comments and include directives.
    for (const QString& name : conf.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name)) {
        for (const QByteArray& line : ReadTextFileLines(conf.filePath(name))) {
            const QString folder = QString::fromUtf8(line).trimmed();
            if (folder.startsWith(QLatin1Char('/')) && !folders.contains(folder))
                folders.append(folder);
        }
    }
    const QString triplet = MultiarchTriplet();
    QStringList defaults;
    if (!triplet.isEmpty())
        defaults << QStringLiteral("/lib/") + triplet << QStringLiteral("/usr/lib/") + triplet;
    defaults << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
             << QStringLiteral("/usr/lib");
    for (const QString& folder : defaults) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QList<QPair<QString, QString>> MissingLibraries(const QByteArray& listing, const QStringList& folders)
{
    QList<QPair<QString, QString>> missing;
    for (const QByteArray& line : listing.split('\n')) {
        // A line holds a library and, after a tab, its package: "libx.so.1", tab, "libx1". value()
        // gives an empty text for a missing field, so a line without a package still reports its
        // library.
        const QList<QByteArray> fields = line.trimmed().split('\t');
        const QString soname = QString::fromUtf8(fields.value(0)).trimmed();
        // A soname is a file name; anything else in the list is not looked for.
        if (soname.isEmpty() || soname.contains(QLatin1Char('/')) || soname.startsWith(QLatin1Char('.')))
            continue;
        const bool found = std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
            return FileExists(folder + QLatin1Char('/') + soname);
        });
        if (!found)
            missing.append({soname, QString::fromUtf8(fields.value(1)).trimmed()});
    }
    return missing;
}

void InstallEngine::PrepareProgress()
{
    // The hosts must be chosen before this is called. Two hosts and archives of 10, 50 and 5
    // entries give 8 + 65 + 80 = 153, or 233 with the extra 80.
    progressTotal = 4 * hosts.size() + CountArchiveEntries(kProgramDataArchive) +
                    CountArchiveEntries(kProgramFilesArchive) + CountArchiveEntries(kUninstallerArchive) + 80;
    if (IsWow64())
        progressTotal += 80;
}

void InstallEngine::RunInstall(IInstallProgressEventSink* sink)
{
    // Nothing waits for a restart on Linux: a running file is unlinked at
    // once, so there are no pending deletions of an earlier uninstall.
    PerformInstall(sink);
    // A run that could not begin its records wrote nothing: the records stay
    // as they were. A failed rewrite leaves the log as it was appended,
    // which names everything too.
    if (m_journal.IsOpen())
        m_journal.Finish(installedFiles);
}

void InstallEngine::PerformInstall(IInstallProgressEventSink* sink)
{
    progressPosition = 0;
    lastUnzipResult = 0;
    abortRequested = false;
    stepTitle = Tr("Installing run-time components");
    Raise(sink, Started);

    // Comes before the records are opened, so a machine that lacks libraries is left without a
    // trace of this run.
    if (IsWow64() && InstallRuntimeComponents(sink) != 0) {
        Raise(sink, Error);
        return;
    }
    if (abortRequested)
        return;
    m_recordsFailed = false;
    // Begin gets the folders before the first archive is unpacked, so the records are open by the
    // time anything is written into them.
    if (const int error = m_journal.Begin(PlannedRoots()); error != 0) {
        ReportRecordError(sink, UninstallLogPath(), error);
        return;
    }
    // The uninstaller first: whatever the run writes after it, also when it
    // ends early, leaves the program that removes it.
    if (InstallUninstaller(sink) != 0 || abortRequested)
        return;
    if (InstallProgramFiles(sink) != 0 || abortRequested)
        return;
    if (InstallProgramData(sink) != 0 || abortRequested)
        return;
    if (m_model.configureExternalEditors)
        ConfigureExternalEditors();
    // ConfigureExternalEditors returns nothing and has no sink. A failure to record the editors'
    // file shows just in this flag, so the error event is raised here.
    if (m_recordsFailed) {
        Raise(sink, Error);
        return;
    }
    UpdateShortcuts();
    // By now the uninstaller has been unpacked without a failed entry, so the entry does not point
    // at a missing program.
    WriteUninstallEntry();
    stepTitle = Tr("Installing file ");
    // A host's result is not looked at: one with an unusable folder is passed over, still raises
    // its tick, and the next host gets its turn. Failed records do stop the loop, as further files
    // could not be listed for the uninstall.
    for (IDodedidaHost* host : hosts) {
        if (abortRequested || m_recordsFailed)
            break;
        InstallHostPlugins(host, sink);
        Raise(sink, Tick);
    }
    // Without its records the run did not finish: a rerun completes it.
    if (!m_recordsFailed)
        Raise(sink, Finished);
}

int InstallEngine::InstallRuntimeComponents(IInstallProgressEventSink*)
{
    // The programs' shared libraries come with the system's packages; the
    // installer only looks that they are there and names the packages that
    // are missing. It installs no package itself.
    statusText = Tr("64-bit run-time components");
    ResourceBytes bytes;
    // Without the list there is nothing to check against, so the step counts as done.
    if (LoadResourceBytes(QLatin1String(kRuntimeLibrariesResource), QLatin1String(kTextResourceType), bytes) != 0)
        return 0;
    const QByteArray listing(reinterpret_cast<const char*>(bytes.data), int(bytes.size));
    const QList<QPair<QString, QString>> missing = MissingLibraries(listing, libraryFolders);
    if (missing.isEmpty())
        return 0;
    QStringList libraries;
    QStringList packages;
    for (const auto& m : missing) {
        libraries.append(m.first);
        // Several libraries can come from one package, which is then named once: a and b from p
        // give "a, b" and a single "p".
        if (!m.second.isEmpty() && !packages.contains(m.second))
            packages.append(m.second);
    }
    errorDetail = Tr("These libraries are missing: %1.").arg(libraries.join(QStringLiteral(", ")));
    if (!packages.isEmpty())
        errorDetail +=
            QLatin1Char(' ') + Tr("Install these Debian packages first: %1.").arg(packages.join(QLatin1Char(' ')));
    return ENOENT;
}

int InstallEngine::InstallProgramFiles(IInstallProgressEventSink* sink)
{
    const QString folder = GetProgramFilesDir();
    if (!IsUsableFolder(folder)) {
        // Unpacking into an unknown folder would put the programs wherever
        // the installer was started.
        statusText = kProgramFilesArchive;
        errorDetail = Tr("The folder of programs is unknown.");
        Raise(sink, Error);
        return ENOENT;
    }
    // Unpacking can return 0 although single entries failed. Those are counted in failedEntries,
    // which runs on from archive to archive, so the value before this one is kept for comparison.
    const int failedBefore = failedEntries;
    int result = UnpackZipResource(*this, kProgramFilesArchive, folder, sink, UnpackReplaceAll);
    if (result != 0 || abortRequested)
        return result;
    // A program that did not come out whole is not pointed at.
    if (failedEntries != failedBefore)
        return lastUnzipResult != 0 ? lastUnzipResult : int(kZipCreateFailed);

    ResourceBytes bytes;
    result = LoadResourceBytes(kProgramFilesArchive, QLatin1String(kZipResourceType), bytes);
    if (result != 0)
        return result;
    // The archive is opened again just to look through its entries; no file is unpacked from here
    // on.
    const std::unique_ptr<ZipArchive> archive = ZipArchive::OpenFromMemory(bytes.data, bytes.size, result);
    if (!archive)
        return kZipPreviousError;

    const QString serverPaths = InstallationKey() + QStringLiteral("\\ServerPaths");
    // Paths from an earlier installation go first. If the archive holds no server program, none is
    // recorded afterwards.
    RegDeleteTree(RegRoot::CurrentUser, InstallationKey(), QStringLiteral("ServerPaths"), -1);
    const QString server = ServerProgramPath();
    for (int i = 0; i < archive->EntryCount(); ++i) {
        const ZipEntryInfo& entry = archive->Entry(i);
        // The full target path must equal the server's path exactly. Folders and refused entries
        // are passed over, so the configuration does not name a program that was not unpacked.
        if (entry.isFolder || entry.refusal != 0 || PathComponents(folder).Append(entry.name).ToString() != server)
            continue;
        // The record before the file it names, so the uninstall finds a
        // configuration whenever one was written.
        int error = RegWriteString(RegRoot::CurrentUser, serverPaths, kProduct, QString(), -1);
        if (error != 0) {
            ReportRecordError(sink, MachineStore::Current().Folder(), error);
            return error;
        }
        error = WriteServerPath(kProduct, server);
        if (error != 0) {
            ReportRecordError(sink, ServerConfigurationPath(kProduct), error);
            return error;
        }
    }
    return 0;
}

int InstallEngine::InstallUninstaller(IInstallProgressEventSink* sink)
{
    const QString folder = GetProgramFilesFolder();
    if (!IsUsableFolder(folder)) {
        statusText = kUninstallerArchive;
        errorDetail = Tr("The folder of programs is unknown.");
        Raise(sink, Error);
        return ENOENT;
    }
    const int failedBefore = failedEntries;
    // The installed uninstaller stays until its successor is complete.
    const int result = UnpackZipResource(*this, kUninstallerArchive, folder, sink,
                                         UnpackReplaceAll | UnpackNoLog | UnpackReplaceInPlace);
    // Nothing may name an uninstaller that is not there.
    if (result == 0 && failedEntries != failedBefore)
        return lastUnzipResult != 0 ? lastUnzipResult : int(kZipCreateFailed);
    return result;
}

int InstallEngine::InstallProgramData(IInstallProgressEventSink* sink)
{
    // The path is rebuilt from its parts before it is tested. The limit is one character stricter
    // than IsUsableFolder: "/var" passes there but not here.
    const QString folder = PathComponents(GetCommonAppDataFolder()).ToString();
    if (folder.size() <= 4 || !PathComponents(folder).IsAbsolute())
        return ENOENT;
    return UnpackZipResource(*this, kProgramDataArchive, folder, sink, UnpackReplaceAll);
}

void InstallEngine::ConfigureExternalEditors()
{
    // The old entries go first, so that a repeated installation does not list an editor twice.
    DeleteExternalEditors();
    const IDodedidaHost* chosen = nullptr;
    float best = 0;
    for (const IDodedidaHost* host : m_model.Hosts()) {
        if (abortRequested)
            break;
        if (ToBool(host->GetInfo(kHostInfoNoEditor)) || ToBool(host->GetInfo(kHostInfoCustom)))
            continue;
        const float version = LeadingNumber(host->GetInfo(kHostInfoVersion));
        // Picks the highest version by number, so 120 beats 60, unlike the text order of the
        // registry keys. The comparison is strict: of two equal versions the first wins, and a
        // host without a version reads as 0 and is not chosen.
        if (version > best) {
            best = version;
            chosen = host;
        }
    }
    if (chosen)
        AppendExternalEditor(chosen);
    for (const QString& product : {QStringLiteral("Grandor 3"), QStringLiteral("Pastiva 4")}) {
        const QString program = ProductProgramPath(product);
        // These programs are optional; one that is not installed gets no line.
        if (!FileExists(program))
            continue;
        const ExternalEditorInfo editor(program, product);
        AppendExternalEditor(&editor);
    }
}

void InstallEngine::AppendExternalEditor(const IDodedidaHost* host)
{
    // The cast tells a registered host from the ExternalEditorInfo objects made by
    // ConfigureExternalEditors; the two reach the line builder with different flags.
    const QByteArray line = ExternalEditorLine(host->GetPath(Executable), host->DisplayName(),
                                               dynamic_cast<const PhotoshopHost*>(host) != nullptr);
    if (line.isEmpty())
        return; // a comma or a line break would break the list's format
    const QByteArray path = ExternalEditorsPath().toUtf8();
    // The uninstall log has to name the file before it changes. If that fails, the editor is left
    // out and m_recordsFailed ends the run later.
    if (RecordBeforeWrite(path) != 0)
        return;
    AppendExternalEditorLine(line);
    installedFiles.append(path);
}

void InstallEngine::UpdateShortcuts()
{
    const bool desktop = ToBool(m_model.GetInfo(kDesktopShortcut));
    const bool startMenu = ToBool(m_model.GetInfo(kStartMenuShortcut));
    const bool quickLaunch = ToBool(m_model.GetInfo(kQuickLaunchShortcut));
    // With no shortcut chosen, the records of earlier shortcuts stay untouched, because the
    // deletion comes after this return.
    if (!desktop && !startMenu && !quickLaunch)
        return;
    RegDeleteTree(RegRoot::CurrentUser, InstallationKey(), QStringLiteral("shortcuts"), -1);
    // Linux has one machine-wide place for program entries, the menu's; the
    // desktop and quick-launch choices have no folder of their own.
    if (!startMenu)
        return;
    UniqueFd folder;
    for (const QString& product : m_model.Products()) {
        // The product becomes both a file name and part of a record's name, so one that is unfit
        // for either is passed over.
        if (!IsSafeRecordName(product))
            continue;
        // Opened for the first acceptable product and reused for the rest, so the shortcut folder
        // is not touched when there is nothing to put in it. Without the folder no entry can be
        // written, and the method ends.
        if (!folder.IsOpen() && OpenFolderPath(ShortcutFolder().toUtf8(), true, folder) != 0)
            return;
        const QString name = product + QStringLiteral(".desktop");
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + product.toUtf8() + "\nExec=\"" +
                                 ProductProgramPath(product).toUtf8() + "\"\n";
        // The record first: the uninstall removes what it names.
        const QString shortcuts = InstallationKey() + QStringLiteral("\\shortcuts");
        const QString value = product + QStringLiteral(" | start_menu");
        if (RegWriteString(RegRoot::CurrentUser, shortcuts, value, ShortcutFolder() + QLatin1Char('/') + name, -1) != 0)
            continue;
        // The file did not come out, so the record made just before is taken back; otherwise the
        // uninstall would look for a menu entry that this run did not write.
        if (ReplaceFileIn(folder.Get(), name.toUtf8(), entry, 0644) != 0)
            MachineStore::Current().DeleteValue(StoreHive::User, shortcuts, value);
    }
}

void InstallEngine::WriteUninstallEntry()
{
    const QString key = QLatin1String(kUninstallEntryParent) + QLatin1Char('\\') + UninstallEntryName();
    // The quotes keep a path with spaces together as one word. The uninstall command adds the
    // product as a second quoted argument, while the icon value is the path alone.
    const QString quoted = QLatin1Char('"') + UninstallerPath() + QLatin1Char('"');
    RegWriteString64(key, QStringLiteral("DisplayName"), UninstallEntryName());
    RegWriteString64(key, QStringLiteral("UninstallString"), quoted + QStringLiteral(" \"") + kProduct + '"');
    RegWriteString64(key, QStringLiteral("Publisher"), QStringLiteral("Dodedida"));
    RegWriteString64(key, QStringLiteral("DisplayIcon"), quoted);
}

int InstallEngine::InstallHostPlugins(IDodedidaHost* host, IInstallProgressEventSink* sink)
{
    const QString folder = host->GetPath(PluginFolder);
    // Returns without an event or a text of its own; the caller raises its tick in either case.
    if (!IsUsableFolder(folder))
        return ENOENT;
    return UnpackZipResource(*this, kPluginArchive, folder, sink, UnpackReplaceAll);
}

QStringList InstallEngine::PlannedRoots() const
{
    const SetupRoots& roots = SetupLayer::Current().roots;
    QStringList planned{roots.ProductProgramFolder(), roots.ProductDataFolder()};
    if (m_model.configureExternalEditors) {
        // The editors' path names a file, so its last part is removed to get the folder.
        PathComponents folder(ExternalEditorsPath());
        folder.RemoveLast();
        planned.append(folder.ToString());
    }
    for (const IDodedidaHost* host : hosts) {
        const QString folder = host->GetPath(PluginFolder);
        // The same test as in InstallHostPlugins, so a host that is skipped there plans no folder
        // here. The root is the product's own subfolder, because the plug-in folder itself belongs
        // to the host and may hold other plug-ins.
        if (IsUsableFolder(folder))
            planned.append(PathComponents(folder).Append(QStringLiteral("Dodedida/Didora 7")).ToString());
    }
    return planned;
}

int InstallEngine::RecordBeforeWrite(const QByteArray& path)
{
    // Must be called before the file at the path is written, and the caller must not write when
    // the result is not 0. The flag set on failure outlives this call, which is how PerformInstall
    // learns of it from steps that return nothing.
    const int error = m_journal.Record(path);
    if (error != 0) {
        m_recordsFailed = true;
        statusText = UninstallLogPath();
        errorDetail = RecordFailureText(error);
    }
    return error;
}

void InstallEngine::ReportRecordError(IInstallProgressEventSink* sink, const QString& what, int error)
{
    // Both texts are set before the event, so that a listener reading them in its handler sees
    // this failure. m_recordsFailed is not set here, so the callers end their step by returning.
    statusText = what;
    errorDetail = RecordFailureText(error);
    Raise(sink, Error);
}

} // namespace didora::setup
