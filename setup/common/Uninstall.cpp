#include "setup/common/Uninstall.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/MachineStore.h"
#include "setup/common/PathComponents.h"
#include "setup/common/SafeFolders.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupText.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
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

// Deepest folder level the removal of empty folders goes into.
constexpr int kMaxSweepDepth = 64;
// Items below one root named one by one in a report; the rest are counted.
constexpr int kMaxNamedItems = 20;

QString ShownName(const QByteArray& name)
{
    const QString text = FromUtf8(name);
    return text.isEmpty() ? QString::fromLatin1(name.toPercentEncoding("/ ")) : text;
}

bool IsMakersFolder(const QString& folder)
{
    return PathComponents(folder).Leaf().compare(QLatin1String("Dodedida"), Qt::CaseInsensitive) == 0;
}

// Removes the empty folders below the open folder `fd` (at `path`), deepest
// first, without following any link, and notes what else is left below it.
// Returns whether the folder is empty now.
bool SweepFolder(int fd, const QString& path, int depth, FolderRemains& left)
{
    const int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        left.failures.append(WithSystemReason(path, errno));
        if (listing >= 0)
            close(listing);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent* e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(dir);
    bool empty = true;
    for (const QByteArray& name : names) {
        const QString child = path + QLatin1Char('/') + ShownName(name);
        struct stat st;
        if (fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            depth < kMaxSweepDepth) {
            UniqueFd sub(openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.IsOpen()) {
                left.failures.append(WithSystemReason(child, errno));
            } else if (SweepFolder(sub.Get(), child, depth + 1, left)) {
                if (unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0)
                    continue;
                left.failures.append(WithSystemReason(child, errno));
            }
        } else {
            left.items.append(child);
        }
        empty = false;
    }
    return empty;
}

// Removes what RemoveEmptyFolders may of a recorded root and reports what is
// left that was not reported already. Returns whether the root is still
// there.
bool SweepRoot(const QString& root, const QSet<QString>& reported, UninstallReport& report)
{
    FolderRemains left;
    if (!RemoveEmptyFolders(root, left))
        return false;
    report.remaining.append(left.failures);
    QStringList unlisted;
    for (const QString& item : left.items) {
        if (!reported.contains(item))
            unlisted.append(item);
    }
    for (int i = 0; i < unlisted.size() && i < kMaxNamedItems; ++i)
        report.remaining.append(Tr("%1 (the uninstall log does not name it)").arg(unlisted[i]));
    if (unlisted.size() > kMaxNamedItems)
        report.remaining.append(Tr("%1 more items below %2 that the uninstall log does not name")
                                    .arg(unlisted.size() - kMaxNamedItems)
                                    .arg(root));
    return true;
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

bool RemoveEmptyFolders(const QString& root, FolderRemains& remains)
{
    UniqueFd folder;
    const int error = OpenFolderPath(root.toUtf8(), false, folder);
    if (error == ENOENT)
        return false;
    if (error != 0) {
        remains.failures.append(WithSystemReason(root, error));
        return true;
    }
    if (!SweepFolder(folder.Get(), root, 0, remains))
        return true;
    folder.Reset();
    UniqueFd parent;
    const QString above = ParentOf(root);
    const QByteArray leaf = PathComponents(root).Leaf().toUtf8();
    const int opened = OpenFolderPath(above.toUtf8(), false, parent);
    if (opened != 0 || unlinkat(parent.Get(), leaf.constData(), AT_REMOVEDIR) != 0) {
        remains.failures.append(WithSystemReason(root, opened != 0 ? opened : errno));
        return true;
    }
    // Another product's folder in it keeps the maker's folder.
    if (IsMakersFolder(above))
        RemoveFolderIfEmpty(above);
    return false;
}

void RemoveShortcutsAndServerKeys(UninstallReport& report)
{
    // A list's records go, but those of what could not be removed: they
    // name it for another run.
    const auto dropRecords = [](const QString& subkey, const QStringList& names, const QStringList& kept) {
        if (kept.isEmpty()) {
            RegDeleteTree(RegRoot::CurrentUser, InstallationKey(), subkey, -1);
            return;
        }
        const QString key = InstallationKey() + QLatin1Char('\\') + subkey;
        for (const QString& name : names) {
            if (!kept.contains(name))
                MachineStore::Current().DeleteValue(StoreHive::User, key, name);
        }
    };

    const QString shortcuts = InstallationKey() + QStringLiteral("\\shortcuts");
    const QString shortcutFolder = PathComponents(ShortcutFolder()).ToString();
    const QStringList shortcutNames = RegListValueNames(shortcuts);
    QStringList keptShortcuts;
    UniqueFd folder;
    for (const QString& name : shortcutNames) {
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
        if (unlinkat(folder.Get(), file.constData(), 0) != 0) {
            report.remaining.append(WithSystemReason(path, errno));
            keptShortcuts.append(name);
        }
    }
    dropRecords(QStringLiteral("shortcuts"), shortcutNames, keptShortcuts);

    const QString serverPaths = InstallationKey() + QStringLiteral("\\ServerPaths");
    const QStringList serverNames = RegListValueNames(serverPaths);
    QStringList keptServers;
    for (const QString& name : serverNames) {
        if (!IsSafeRecordName(name)) {
            report.skipped.append(Skipped(QLatin1Char('"') + name + QLatin1Char('"'), Tr("not the name of a product")));
            continue;
        }
        const int error = RemoveServerPath(name);
        if (error != 0 && error != ENOENT) {
            report.remaining.append(WithSystemReason(ServerConfigurationPath(name), error));
            keptServers.append(name);
        }
    }
    dropRecords(QStringLiteral("ServerPaths"), serverNames, keptServers);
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
    // Paths reported already, which the sweep of their root does not name again.
    QSet<QString> reported;
    const auto remove = [&](const QString& path, const QString& root) {
        QString refusal;
        const int error = DeleteBelow(root, path, refusal);
        if (!refusal.isEmpty()) {
            report.skipped.append(Skipped(path, refusal));
            reported.insert(path);
            return false;
        }
        if (error != 0) {
            report.remaining.append(WithSystemReason(path, error));
            reported.insert(path);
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

    // A recorded root is the installation's own: the folders an install
    // made there and left empty (one that ended early) go too, and what
    // else remains in it is reported, so "complete" means that nothing of
    // the installation is left.
    for (const QString& recorded : roots) {
        const QString root = CheckedRoot(recorded);
        if (root.isEmpty() || !SweepRoot(root, reported, report))
            continue;
        if (!keptRoots.contains(root))
            keptRoots.append(root);
    }

    // What could not be removed stays in the log and the records for
    // another run; records that cannot be changed are reported as well.
    const auto recordError = [&](const QString& what, int error) {
        if (error != 0)
            report.remaining.append(WithSystemReason(what, error));
    };
    if (logError == 0) {
        UniqueFd store;
        int error = MachineStore::Current().OpenFolder(false, store);
        const QByteArray logName = PathComponents(UninstallLogPath()).Leaf().toUtf8();
        if (error == 0 && kept.isEmpty()) {
            error = unlinkat(store.Get(), logName.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
        } else if (error == 0) {
            QByteArray bytes;
            for (const QByteArray& line : kept)
                bytes += line + '\n';
            error = ReplaceFileIn(store.Get(), logName, bytes, 0600);
        }
        recordError(UninstallLogPath(), error);
    }
    if (keptRoots != roots)
        recordError(Tr("the record of the installation's folders"), WriteRecordedRoots(keptRoots));
}

void RemoveUninstallEntry(UninstallReport& report)
{
    const int error =
        RegDeleteTree(RegRoot::LocalMachine, QLatin1String(kUninstallEntryParent), UninstallEntryName(), 2);
    if (error != 0 && error != ENOENT)
        report.remaining.append(WithSystemReason(Tr("the uninstall entry %1").arg(UninstallEntryName()), error));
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
