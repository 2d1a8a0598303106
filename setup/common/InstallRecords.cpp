/*
 * Builds the paths of what an install records, edits the server configuration as INI text, and
 * keeps the uninstall log in step with the roots stored under the installation key. File edits
 * open the parent folder first and then work on the leaf name through that descriptor.
 * UninstallJournal joins the log and the roots: Begin merges the previous run's records with the
 * new plan and opens the log, Record appends to it, and Finish closes and rewrites it. Record and
 * Finish return ENOTCONN unless a Begin succeeded before them. Failures come back as errno values,
 * with 0 for success.
 */
#include "setup/common/InstallRecords.h"

#include "setup/common/MachineStore.h"
#include "setup/common/PathComponents.h"
#include "setup/common/SafeFolders.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/Uninstall.h"

#include <QCoreApplication>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup {

const char* const kUninstallEntryParent = "Software\\Uninstall";

namespace {

// Upper bound handed to ReadFileIn, in bytes: 1 << 20 is 1048576.
constexpr qint64 kMaxConfigurationSize = 1 << 20;
constexpr qint64 kMaxLogSize = 64 << 20;
const char* const kLogName = "Dodedida Didora 7 Uninstaller.log";

const SetupRoots& Roots()
{
    return SetupLayer::Current().roots;
}

QByteArray Trimmed(const QByteArray& line)
{
    return line.trimmed();
}

bool IsSection(const QByteArray& trimmed, QByteArray* name)
{
    // The size test comes first because front() and back() must not be called on an empty array.
    // "[]" passes and gives an empty name.
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2);
    return true;
}

// The key of a "key=value" line, or empty for anything else.
QByteArray KeyOf(const QByteArray& trimmed)
{
    // Comment lines are sorted out before the search for "=", so "; a=b" does not count as a key.
    if (trimmed.isEmpty() || trimmed[0] == ';' || trimmed[0] == '#')
        return QByteArray();
    // The first "=" splits the line: "a=b=c" has the key "a". A line such as "=x" gives an empty
    // key, which callers treat like a line without one.
    const int eq = trimmed.indexOf('=');
    return eq < 0 ? QByteArray() : trimmed.left(eq).trimmed();
}

QList<QByteArray> Lines(const QByteArray& text)
{
    // A text ending in a line feed splits into one empty part too many: "a\nb\n" gives "a", "b"
    // and "". Dropping that part keeps Joined from adding a blank line at the end. An empty text
    // gives an empty list.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray Joined(const QList<QByteArray>& lines)
{
    // Ends each line with a line feed, also a last one that had none: "a\nb" comes back from Lines
    // and Joined as "a\nb\n".
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + '\n';
    return text;
}

bool IsPlainAscii(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\')
            return false;
    }
    return true;
}

// Opens the folder of a file path; returns the file's own name.
int OpenParent(const QString& path, bool create, UniqueFd& folder, QByteArray& leaf)
{
    PathComponents parts(path);
    // The leaf has to be taken before RemoveLast drops it from the components.
    leaf = parts.Leaf().toUtf8();
    parts.RemoveLast();
    if (!parts.IsAbsolute() || leaf.isEmpty())
        return EINVAL;
    return OpenFolderPath(parts.ToUtf8(), create, folder);
}

bool IsRegularFile(const QByteArray& path)
{
    // lstat looks at a link itself, so a link to a regular file counts as not regular. A file that
    // is missing or cannot be examined gives false as well.
    struct stat st;
    return lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QString ProductKeyPath(const QString& name)
{
    return QStringLiteral("Software\\Dodedida\\") + name;
}

QString InstallationKeyPath(const QString& name)
{
    return ProductKeyPath(name) + QStringLiteral("\\installation");
}

QString InstallationKey()
{
    return InstallationKeyPath(QStringLiteral("Didora 7"));
}

QString UninstallLogPath()
{
    return Roots().machineStore + QLatin1Char('/') + QLatin1String(kLogName);
}

QString UninstallerPath()
{
    return Roots().ProductProgramFolder() + QStringLiteral("/didora7-uninstaller");
}

QString ServerProgramPath()
{
    return Roots().ProductProgramFolder() + QStringLiteral("/didora");
}

QString ServerConfigurationPath(const QString& product)
{
    return Roots().systemConfig + QStringLiteral("/Dodedida/") + product + QStringLiteral(".conf");
}

QString ShortcutFolder()
{
    return Roots().commonData + QStringLiteral("/applications");
}

QString ExternalEditorsPath()
{
    return Roots().commonData + QStringLiteral("/Dodedida/Brightvane X/ExternalEditors.csv");
}

QString UninstallEntryName()
{
    return QStringLiteral("Dodedida Didora 7");
}

bool IsSafeRecordName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Such a name becomes one component of a path: a "/" would split a file path, a "\" a key path
    // of the store.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Walks the lines once, copying them to `out` while tracking the current section. With key k and
// value 9, "[A] / k=1 / [General] / k=2 / k=3" (one line each) keeps k=1 because it belongs to A,
// turns k=2 into k=9 and drops k=3. Section and key names are compared with case.
QByteArray SetIniGeneralValue(const QByteArray& text, const QByteArray& key, const QByteArray& value)
{
    const QByteArray entry = key + '=' + value;
    QList<QByteArray> out;
    QByteArray section = "General";
    // Stays -1 until a real [General] header is seen; the implied section at the top of the text
    // has no line to insert after.
    int generalHeader = -1;
    bool written = false;
    for (const QByteArray& line : Lines(text)) {
        const QByteArray t = Trimmed(line);
        QByteArray name;
        if (IsSection(t, &name)) {
            // The size of `out` before the append is the index the header is about to get. Later
            // [General] headers do not move it.
            section = name;
            if (section == "General" && generalHeader < 0)
                generalHeader = out.size();
            out.append(line);
            continue;
        }
        if (section == "General" && KeyOf(t) == key) {
            if (!written)
                out.append(entry);
            written = true;
            continue;
        }
        out.append(line);
    }
    if (!written) {
        if (generalHeader >= 0) {
            out.insert(generalHeader + 1, entry);
        } else {
            // Prepended in reverse order, so the header ends up above the entry. Keys that stood
            // before any section now follow the new header and so still belong to General: "a=1"
            // becomes "[General]", the entry, "a=1".
            out.prepend(entry);
            out.prepend("[General]");
        }
    }
    return Joined(out);
}

QByteArray RemoveIniGeneralValue(const QByteArray& text, const QByteArray& key, bool* leftEmpty)
{
    QList<QByteArray> out;
    QByteArray section = "General";
    bool anyKey = false;
    for (const QByteArray& line : Lines(text)) {
        const QByteArray t = Trimmed(line);
        QByteArray name;
        if (IsSection(t, &name))
            section = name;
        const QByteArray lineKey = KeyOf(t);
        if (section == "General" && lineKey == key)
            continue;
        // Looks at the lines that stay, since removed ones were skipped above. Blank lines,
        // comments and plain section headers have no key, so a text of "[General]", "; note" and
        // the removed key counts as left empty.
        anyKey = anyKey || !lineKey.isEmpty();
        out.append(line);
    }
    if (leftEmpty)
        *leftEmpty = !anyKey;
    return Joined(out);
}

namespace {

// The product's configuration, opened in its folder and read when it is
// there (empty text when not); a file that is not trusted is EACCES.
int OpenConfiguration(const QString& product, bool create, UniqueFd& folder, QByteArray& leaf, QByteArray& text)
{
    // The product name becomes part of a file name, so it is checked before a path is built from
    // it.
    if (!IsSafeRecordName(product))
        return EINVAL;
    int error = OpenParent(ServerConfigurationPath(product), create, folder, leaf);
    if (error != 0)
        return error;
    // When this gives ENOENT, the folder and leaf are already filled in, which lets
    // WriteServerPath go on and create the file.
    error = ReadFileIn(folder.Get(), leaf, kMaxConfigurationSize, true, text);
    return error == ELOOP ? EACCES : error;
}

} // namespace

int WriteServerPath(const QString& product, const QString& serverPath)
{
    if (!serverPath.startsWith(QLatin1Char('/')) || !IsPlainAscii(serverPath))
        return EINVAL;
    UniqueFd folder;
    QByteArray leaf;
    QByteArray text;
    const int error = OpenConfiguration(product, true, folder, leaf, text);
    // A missing file is no failure here: the text is then empty and the new file holds just
    // "[General]" and the ServerPath line.
    if (error != 0 && error != ENOENT)
        return error;
    // toLatin1 loses nothing, because IsPlainAscii has already limited the path to 0x20 through
    // 0x7e.
    return ReplaceFileIn(folder.Get(), leaf, SetIniGeneralValue(text, "ServerPath", serverPath.toLatin1()), 0644);
}

int RemoveServerPath(const QString& product)
{
    UniqueFd folder;
    QByteArray leaf;
    QByteArray text;
    const int error = OpenConfiguration(product, false, folder, leaf, text);
    if (error != 0)
        return error;
    bool leftEmpty = false;
    const QByteArray rest = RemoveIniGeneralValue(text, "ServerPath", &leftEmpty);
    // Tested before the comparison with the old text, so a file that holds comments but no key
    // goes too, even when ServerPath was not in it.
    if (leftEmpty)
        return unlinkat(folder.Get(), leaf.constData(), 0) == 0 ? 0 : errno;
    if (rest == text)
        return 0;
    return ReplaceFileIn(folder.Get(), leaf, rest, 0644);
}

QStringList RecordedRoots()
{
    // A missing value and one of another type both read as no roots. The strings come back as
    // stored; RootOf and CheckedRoots pass them through CheckedRoot before use.
    const auto value = MachineStore::Current().Value(StoreHive::User, InstallationKey(), QStringLiteral("Roots"));
    return value && value->type == StoreType::MultiSz ? value->strings : QStringList();
}

int WriteRecordedRoots(const QStringList& roots)
{
    StoreValue value;
    value.name = QStringLiteral("Roots");
    value.type = StoreType::MultiSz;
    value.strings = roots;
    if (!roots.isEmpty())
        return MachineStore::Current().SetValue(StoreHive::User, InstallationKey(), value);
    // No roots means no value at all, rather than an empty list. ENOENT is success, since the
    // record is then already gone.
    const int error = MachineStore::Current().DeleteValue(StoreHive::User, InstallationKey(), value.name);
    return error == ENOENT ? 0 : error;
}

QString CheckedRoot(const QString& root)
{
    const PathComponents parts(root);
    // Two components are the least: with a root such as "/opt", RootOf would accept files of
    // everything else below it.
    if (!parts.IsAbsolute() || parts.IsNetworkPath() || parts.Components().size() < 2)
        return QString();
    for (const QString& c : parts.Components()) {
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            return QString();
    }
    return parts.ToString();
}

QString RootOf(const QString& path, const QStringList& roots)
{
    // The path gets the same check as a root, so "/opt/didora/../x" is refused instead of matching
    // by its first letters.
    const QString file = CheckedRoot(path);
    if (file.isEmpty())
        return QString();
    for (const QString& recorded : roots) {
        const QString root = CheckedRoot(recorded);
        // The added slash keeps "/opt/didora2/a" from matching the root "/opt/didora", and the
        // root from matching itself. The first match in list order wins: with "/opt/a" before
        // "/opt/a/b", the file "/opt/a/b/c" belongs to "/opt/a".
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return root;
    }
    return QString();
}

QByteArray ExternalEditorLine(const QString& executable, const QString& name, bool isPhotoshop)
{
    for (const QString& field : {executable, name}) {
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')))
            return QByteArray();
    }
    return executable.toUtf8() + ',' + name.toUtf8() + ',' + (isPhotoshop ? "9" : "4") + ",2,1003,100,ORIGINAL,\n";
}

int AppendExternalEditorLine(const QByteArray& line)
{
    UniqueFd folder;
    QByteArray leaf;
    int error = OpenParent(ExternalEditorsPath(), true, folder, leaf);
    if (error != 0)
        return error;
    UniqueFd file(openat(folder.Get(), leaf.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.IsOpen())
        return errno;
    // Examines the opened descriptor, so the check and the write concern the same file. O_NOFOLLOW
    // refuses a link as the last component, but not other kinds of file.
    struct stat st;
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return EACCES;
    return write(file.Get(), line.constData(), size_t(line.size())) == line.size() ? 0 : EIO;
}

int DeleteExternalEditors()
{
    UniqueFd folder;
    QByteArray leaf;
    const int error = OpenParent(ExternalEditorsPath(), false, folder, leaf);
    if (error != 0)
        return error;
    return unlinkat(folder.Get(), leaf.constData(), 0) == 0 ? 0 : errno;
}

int ReadUninstallLog(QList<QByteArray>& lines, QString* problem)
{
    // Cleared before anything can fail, so an error leaves an empty list. Begin relies on this, as
    // it ignores the result.
    lines.clear();
    UniqueFd folder;
    QByteArray bytes;
    int error = MachineStore::Current().OpenFolder(false, folder);
    if (error == 0)
        error = ReadFileIn(folder.Get(), kLogName, kMaxLogSize, true, bytes);
    if (error == ENOENT)
        return error;
    if (error != 0) {
        if (problem)
            *problem = QCoreApplication::translate("Uninstall",
                                                   "The uninstall log %1 is not a regular file of the administrator "
                                                   "that only the administrator may change; nothing it names is "
                                                   "removed.")
                           .arg(UninstallLogPath());
        return EACCES;
    }
    // Every writer ends each line with a line feed: a last line without one
    // was cut short and may name another file than the one meant.
    QList<QByteArray> parts = bytes.split('\n');
    // Valid for an empty log too, since split gives at least one part. "a\nb" loses "b", while
    // "a\nb\n" loses just the empty part after the last line feed.
    parts.removeLast();
    for (QByteArray line : parts) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > 1)
            lines.append(line);
    }
    return 0;
}

namespace {

QStringList CheckedRoots(const QStringList& roots)
{
    QStringList checked;
    for (const QString& root : roots) {
        const QString c = CheckedRoot(root);
        // Duplicates are found after normalising, and the first occurrence keeps its place, so
        // planned roots stay ahead of previous ones.
        if (!c.isEmpty() && !checked.contains(c))
            checked.append(c);
    }
    return checked;
}

} // namespace

int UninstallJournal::Begin(const QStringList& plannedRoots)
{
    m_log.Reset();
    m_carried.clear();
    QList<QByteArray> previous;
    // A log that cannot be used leaves `previous` empty: nothing is carried over and the log is
    // replaced below.
    ReadUninstallLog(previous);
    const QStringList previousRoots = RecordedRoots();
    QSet<QByteArray> seen;
    for (const QByteArray& line : previous) {
        // Old entries are matched against the previous roots, under which they were recorded, not
        // against the planned ones. `seen` reduces a log of a, b, a to a, b.
        if (!seen.contains(line) && !RootOf(QString::fromUtf8(line), previousRoots).isEmpty() && IsRegularFile(line))
            m_carried.append(line);
        seen.insert(line);
    }
    m_roots = CheckedRoots(plannedRoots + previousRoots);
    // The roots are stored before the log can take new lines, so a run stopped in between leaves
    // extra roots rather than entries without a recorded root.
    int error = WriteRecordedRoots(m_roots);
    if (error != 0)
        return error;
    UniqueFd folder;
    error = MachineStore::Current().OpenFolder(true, folder);
    if (error == 0)
        error = ReplaceFileIn(folder.Get(), kLogName, Joined(m_carried), 0600);
    if (error == 0) {
        // The file just put in place, opened without following a link and
        // checked again, since the folder is the only thing that guards it.
        m_log.Reset(openat(folder.Get(), kLogName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!m_log.IsOpen())
            error = errno;
        else if (fstat(m_log.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                 (st.st_mode & (S_IWGRP | S_IWOTH)))
            error = EACCES;
    }
    if (error != 0) {
        // Closing the log makes Record and Finish refuse to work after a failed Begin. The result
        // of restoring the roots is ignored, so the caller gets the first error.
        m_log.Reset();
        WriteRecordedRoots(previousRoots);
    }
    return error;
}

int UninstallJournal::Record(const QByteArray& path)
{
    if (!m_log.IsOpen())
        return ENOTCONN;
    const QByteArray line = path + '\n';
    // The end before the write is where a partial line gets cut off: if 7 of 30 bytes land after
    // offset 120, the file is truncated back to 120.
    const off_t end = lseek(m_log.Get(), 0, SEEK_END);
    ssize_t n;
    do
        n = write(m_log.Get(), line.constData(), size_t(line.size()));
    while (n < 0 && errno == EINTR);
    if (n == line.size())
        return 0;
    // A short write sets no errno, so ENOSPC is reported in its place.
    const int error = n < 0 ? errno : ENOSPC;
    // Part of the line was written: take it back (should that fail too, the
    // reader leaves out a last line without its line feed).
    if (n > 0 && end >= 0) {
        [[maybe_unused]] const int undone = ftruncate(m_log.Get(), end);
    }
    return error;
}

int UninstallJournal::Finish(const QList<QByteArray>& installed)
{
    if (!m_log.IsOpen())
        return ENOTCONN;
    // Closed before the log is replaced, since the descriptor would go on referring to the old
    // file. After this, a second Finish returns ENOTCONN, also when a later step fails.
    m_log.Reset();
    // A file written more than once (the external-editor list, a line at a
    // time) is listed as often; the carried entries once, when not listed.
    QList<QByteArray> lines = installed;
    const QSet<QByteArray> listed(installed.begin(), installed.end());
    for (const QByteArray& line : m_carried) {
        // What the run deleted (a preset the new version no longer has) is
        // not carried on.
        if (!listed.contains(line) && IsRegularFile(line))
            lines.append(line);
    }
    QSet<QString> holding;
    // A line below none of the roots adds an empty string, which matches nothing, because
    // CheckedRoots keeps empty entries out of m_roots.
    for (const QByteArray& line : lines)
        holding.insert(RootOf(QString::fromUtf8(line), m_roots));
    QStringList roots;
    for (const QString& root : m_roots) {
        // A root that got no file (the run ended early) keeps what else is
        // in it; the folders the run made there go when they are empty.
        FolderRemains remains;
        // The order of the two tests matters: RemoveEmptyFolders runs just for roots without a
        // listed file, and its result then decides whether the root stays recorded.
        if (holding.contains(root) || RemoveEmptyFolders(root, remains))
            roots.append(root);
    }
    UniqueFd folder;
    int error = MachineStore::Current().OpenFolder(false, folder);
    if (error != 0)
        return error;
    if (lines.isEmpty()) {
        if (unlinkat(folder.Get(), kLogName, 0) != 0 && errno != ENOENT)
            return errno;
    } else if ((error = ReplaceFileIn(folder.Get(), kLogName, Joined(lines), 0600)) != 0) {
        return error;
    }
    // Stored after the log, so a stop in between leaves the wider list from Begin next to the new
    // log. Shrinking the roots first could leave log entries that RootOf no longer accepts.
    error = WriteRecordedRoots(roots);
    // The result is ignored: a store folder that could not be removed does not make the finished
    // run a failure.
    if (error == 0 && roots.isEmpty() && lines.isEmpty())
        MachineStore::Current().RemoveIfEmpty();
    return error;
}

} // namespace didora::setup
