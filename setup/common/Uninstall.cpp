#include "setup/common/Uninstall.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/MachineStore.h"
#include "setup/common/PathComponents.h"
#include "setup/common/SafeFolders.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Uninstall", text);
}

QString ParentOf(const QString& path)
{
    PathComponents parts(path);
    parts.RemoveLast();
    return parts.ToString();
}

QList<QByteArray> Utf8Components(const QStringList& components)
{
    QList<QByteArray> out;
    for (const QString& c : components)
        out.append(c.toUtf8());
    return out;
}

// Deletes the regular file `file` lying below `root`, reaching it from the
// root without following any link. 0 when it is gone (or was never there);
// otherwise an errno, with `refusal` set when the file was not touched on
// purpose.
int DeleteBelow(const QString& root, const QString& file, QString& refusal)
{
    const QStringList all = PathComponents(file).Components();
    const int depth = PathComponents(root).Components().size();
    const QList<QByteArray> below = Utf8Components(all.mid(depth));
    if (below.isEmpty())
        return EINVAL;
    FolderBeneath folders(root.toUtf8());
    const int folder = folders.Folder(below, below.size() - 1, false);
    if (folder < 0) {
        if (-folder == ENOENT)
            return 0;
        if (-folder == ELOOP || -folder == ENOTDIR)
            refusal = Tr("a folder on its way is a link or not a folder");
        return -folder;
    }
    struct stat st;
    if (fstatat(folder, below.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) {
        refusal = Tr("it is a link");
        return ELOOP;
    }
    if (!S_ISREG(st.st_mode)) {
        refusal = Tr("it is not a regular file");
        return EINVAL;
    }
    return unlinkat(folder, below.last().constData(), 0) == 0 ? 0 : errno;
}

// Removes an empty folder; one that holds anything stays.
void RemoveFolderIfEmpty(const QString& path)
{
    UniqueFd parent;
    const QByteArray leaf = PathComponents(path).Leaf().toUtf8();
    if (leaf.isEmpty() || OpenFolderPath(ParentOf(path).toUtf8(), false, parent) != 0)
        return;
    unlinkat(parent.Get(), leaf.constData(), AT_REMOVEDIR);
}

QString Skipped(const QString& what, const QString& reason)
{
    return Tr("%1 (skipped: %2)").arg(what, reason);
}

} // namespace

QStringList FoldersToEmpty(const QString& file, const QString& root)
{
    QStringList folders;
    const PathComponents rootParts(root);
    const int rootDepth = rootParts.Components().size();
    PathComponents folder(file);
    folder.RemoveLast();
    while (folder.Components().size() >= rootDepth) {
        folders.append(folder.ToString());
        folder.RemoveLast();
    }
    if (rootDepth >= 2 &&
        rootParts.Components().at(rootDepth - 2).compare(QLatin1String("Dodedida"), Qt::CaseInsensitive) == 0)
        folders.append(ParentOf(root));
    return folders;
}

void RemoveShortcutsAndServerKeys(UninstallReport& report)
{
    const QString shortcuts = InstallationKey() + QStringLiteral("\\shortcuts");
    const QString shortcutFolder = PathComponents(ShortcutFolder()).ToString();
    UniqueFd folder;
    for (const QString& name : RegListValueNames(shortcuts)) {
        const QString path = RegReadCurrentUser(shortcuts, name);
        const PathComponents parts(path);
        const QString leaf = parts.Leaf();
        if (CheckedRoot(path).isEmpty() || ParentOf(path) != shortcutFolder || !IsSafeRecordName(leaf)) {
            report.skipped.append(Skipped(path, Tr("not in the shortcut folder %1").arg(shortcutFolder)));
            continue;
        }
        if (!folder.IsOpen() && OpenFolderPath(shortcutFolder.toUtf8(), false, folder) != 0)
            continue; // no shortcut folder: nothing to remove
        // The name itself goes, whatever it is; a link is never followed.
        struct stat st;
        const QByteArray file = leaf.toUtf8();
        if (fstatat(folder.Get(), file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (unlinkat(folder.Get(), file.constData(), 0) != 0)
            report.remaining.append(path);
    }
    RegDeleteTree(RegRoot::CurrentUser, InstallationKey(), QStringLiteral("shortcuts"), -1);

    const QString serverPaths = InstallationKey() + QStringLiteral("\\ServerPaths");
    for (const QString& name : RegListValueNames(serverPaths)) {
        if (!IsSafeRecordName(name)) {
            report.skipped.append(Skipped(QLatin1Char('"') + name + QLatin1Char('"'), Tr("not the name of a product")));
            continue;
        }
        const int error = RemoveServerPath(name);
        if (error != 0 && error != ENOENT)
            report.remaining.append(ServerConfigurationPath(name) + QStringLiteral(" (") + Win32ErrorText(error) +
                                    QLatin1Char(')'));
    }
    RegDeleteTree(RegRoot::CurrentUser, InstallationKey(), QStringLiteral("ServerPaths"), -1);
}

void RemoveLoggedFiles(UninstallReport& report)
{
    QList<QByteArray> lines;
    QString problem;
    const int logError = ReadUninstallLog(lines, &problem);
    if (logError == EACCES) {
        report.skipped.append(problem);
        return;
    }
    const QStringList roots = RecordedRoots();
    QStringList folders;
    QList<QByteArray> kept;
    QStringList keptRoots;
    const auto remove = [&](const QString& path, const QString& root) {
        QString refusal;
        const int error = DeleteBelow(root, path, refusal);
        if (!refusal.isEmpty()) {
            report.skipped.append(Skipped(path, refusal));
            return false;
        }
        if (error != 0) {
            report.remaining.append(path + QStringLiteral(" (") + Win32ErrorText(error) + QLatin1Char(')'));
            return false;
        }
        for (const QString& f : FoldersToEmpty(path, root)) {
            if (!folders.contains(f))
                folders.append(f);
        }
        return true;
    };
    for (const QByteArray& line : lines) {
        const QString path = FromUtf8(line);
        const QString root = RootOf(path, roots);
        if (root.isEmpty()) {
            report.skipped.append(Skipped(path.isEmpty() ? QString::fromLatin1(line.toPercentEncoding("/ ")) : path,
                                          Tr("outside the folders of the installation")));
            continue;
        }
        if (!remove(PathComponents(path).ToString(), root)) {
            kept.append(line);
            if (!keptRoots.contains(root))
                keptRoots.append(root);
        }
    }
    // The uninstaller is not in the log; a running program's file can go.
    const QString programFolder = SetupLayer::Current().roots.ProductProgramFolder();
    remove(UninstallerPath(), programFolder);

    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders)
        RemoveFolderIfEmpty(folder);

    if (logError != 0)
        return;
    // What could not be removed stays in the log for another run.
    UniqueFd store;
    if (MachineStore::Current().OpenFolder(false, store) != 0)
        return;
    const QByteArray logName = PathComponents(UninstallLogPath()).Leaf().toUtf8();
    if (kept.isEmpty()) {
        unlinkat(store.Get(), logName.constData(), 0);
    } else {
        QByteArray bytes;
        for (const QByteArray& line : kept)
            bytes += line + '\n';
        ReplaceFileIn(store.Get(), logName, bytes, 0600);
    }
    WriteRecordedRoots(keptRoots);
}

void RemoveUninstallEntry(UninstallReport& report)
{
    const int error =
        RegDeleteTree(RegRoot::LocalMachine, QLatin1String(kUninstallEntryParent), UninstallEntryName(), 2);
    if (error != 0 && error != ENOENT)
        report.remaining.append(Tr("the uninstall entry %1 (%2)").arg(UninstallEntryName(), Win32ErrorText(error)));
}

UninstallReport RunUninstall()
{
    UninstallReport report;
    RemoveShortcutsAndServerKeys(report);
    RemoveLoggedFiles(report);
    RemoveUninstallEntry(report);
    // The folders the install made for its records go once they hold
    // nothing: the maker's configuration folder and the store.
    const QString configuration = SetupLayer::Current().roots.ServerConfigurationFile();
    rmdir(configuration.left(configuration.lastIndexOf(QLatin1Char('/'))).toUtf8().constData());
    MachineStore::Current().RemoveIfEmpty();
    return report;
}

} // namespace didora::setup
