// An install run with a fault at each step, on a fresh machine and over an
// installed older version: the run killed (SIGKILL at a chosen moment), a
// read-only file system, a full disk. Afterwards the machine is as it was or
// in a state the uninstall removes completely, what the uninstall reports is
// what remains, and a rerun without the fault restores every file.
//
// The faults are real ones. Each case runs in a process of its own over a
// redirected root; every place the install writes to (programs, the server
// configuration, the shared data, a host's plug-in folder, the machine
// store) is a small file system of its own, mounted in a private mount
// namespace (inside a user namespace when the tests do not run as root), so
// a place can be made read-only or full on its own. A killed run runs in a
// process of its own that kills itself with SIGKILL at the chosen event.

#include "InstallSupport.h"

#include "setup/common/InstallEngine.h"
#include "setup/common/InstallRecords.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/Uninstall.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

namespace didora::setup {
namespace {

using testing::FakeSetupPlatform;
using testing::FileEntry;
using testing::FolderEntry;
using testing::MakeZip;
using testing::RegisterHost;

// A kill needs no mounts of its own, while the other two faults act on a single mounted place.
// Observe uses that split: without a private namespace it still runs Kill cases on plain folders
// and skips the rest.
enum class Fault { Kill, ReadOnly, Full };
// The places are the keys of a QMap in Machine, so the order here is also the order in which they
// are mounted.
enum class Place { Programs, Configuration, Data, Plugins, Store };
// Previous means the snapshot after the fault equals the one before it. Removable means it must
// differ. Check demands under both that the uninstall then brings the machine back to its clean
// state.
enum class Outcome { Previous, Removable };

// This is 1048576 bytes for each place. It leaves ample room for either version, yet Break fills
// an empty one with about sixteen writes of 64 KiB.
constexpr qint64 kPlaceSize = 1 << 20;

// --- The product in small, in two versions --------------------------------

// The second version's files take several pages each, so a disk that the
// first version filled cannot take them; their presets differ.
std::string Content(const char* name, int version)
{
    // For "program", version 1 gives the 10 bytes "program 1\n" and version 2 gives 7 + 9000 + 1 =
    // 9008 bytes, which is three pages of 4096. Replacing the one page of the old file therefore
    // still needs two more pages.
    return version == 1 ? std::string(name) + " 1\n" : std::string(name) + std::string(9000, '2') + "\n";
}

// Both versions are built once and stay in memory, and the public version field picks the one that
// lookups see. Machine sets it before each run, so one layer can serve an install of version 1 and
// then one of version 2.
class VersionedPayload : public IResourceSource {
public:
    VersionedPayload()
    {
        for (int version : {1, 2}) {
            // Version 1 sits at index 0 and version 2 at index 1; Find uses the same offset, so
            // version must be 1 or 2.
            MemoryResources& r = m_versions[version - 1];
            const QString type = QLatin1String(kZipResourceType);
            r.Add(QStringLiteral("ZIP_FILE_PROGRAMFILES_X86"), type,
                  MakeZip({FileEntry("dodedida/didora7/didora7-uninstaller", Content("uninstaller", version), 0755)}));
            r.Add(QStringLiteral("ZIP_FILE_PROGRAMFILES"), type,
                  MakeZip({FolderEntry("dodedida"), FolderEntry("dodedida/didora7"),
                           FileEntry("dodedida/didora7/didora", Content("program", version), 0755),
                           FileEntry("dodedida/didora7/LICENSE", Content("licence", version))}));
            // Factory__Old is only in version 1 and Factory__Warm only in version 2, so a
            // reinstall that left the old preset behind would show up as an extra file against a
            // fresh install. The 0444 mode makes the presets read-only files, which a renewal has
            // to cope with.
            r.Add(QStringLiteral("ZIP_FILE_PROGRAMDATA"), type,
                  MakeZip({FolderEntry("Dodedida"), FolderEntry("Dodedida/Didora 7"),
                           FolderEntry("Dodedida/Didora 7/Fire"),
                           FileEntry("Dodedida/Didora 7/Fire/Factory__Hot.f1s", Content("hot", version), 0444),
                           FileEntry(version == 1 ? "Dodedida/Didora 7/Fire/Factory__Old.f1s"
                                                  : "Dodedida/Didora 7/Fire/Factory__Warm.f1s",
                                     Content("other", version), 0444),
                           FileEntry("Dodedida/Didora 7/didora_de.qm", Content("qm", version))}));
            // The folder names are the same as in the data archive, so the same stored folder name
            // comes up twice in one install. The kill point with "#2" depends on this.
            r.Add(QStringLiteral("ZIP_FILE_PHOTOSHOP_PLUGINS"), type,
                  MakeZip({FolderEntry("Dodedida"), FolderEntry("Dodedida/Didora 7"),
                           FileEntry("Dodedida/Didora 7/didora7-filter.so", Content("module", version))}));
        }
    }
    bool Find(const QString& name, const QString& type, ResourceBytes& bytes) const override
    {
        return m_versions[version - 1].Find(name, type, bytes);
    }
    int version = 1;

private:
    MemoryResources m_versions[2];
};

// --- What a case saw, handed from its process to the test ----------------

using State = QMap<QString, QString>;

// RunCase fills this in the child process, the stream operators carry it through a pipe, and Check
// reads it in the test process. A field missing from the operators would reach Check with its
// default value.
struct Observed {
    QString problem; // the case could not be set up
    // Set when the private mounts are not available and the fault needs them; problem then holds
    // the reason.
    bool skipped = false;
    // Snapshot keys have the prefix cut off, while the uninstall's report names full paths. Check
    // puts this in front of a key to find it in the report.
    QString prefix; // of the machine the uninstall ran on
    // clean is a machine before any install and good is one after an undisturbed install of
    // version 2. before, afterFault, underFault and afterUninstall follow one machine through the
    // case, and underFault is filled for read-only faults alone. afterRerun comes from a third
    // machine.
    State clean, good, before, afterFault, underFault, afterUninstall, afterRerun;
    QStringList errors;
    bool finished = false;
    bool killed = false;
    // What the uninstall reported while the place was still read-only; report holds the answer of
    // the later uninstall, without the fault.
    QStringList faultReport;
    bool faultReportComplete = false;
    QStringList report;
    bool reportComplete = false;
};

// The stream carries no field names, so this order and that of the reading operator must stay the
// same. A new field goes into both at the same position.
QDataStream& operator<<(QDataStream& out, const Observed& o)
{
    return out << o.problem << o.skipped << o.prefix << o.clean << o.good << o.before << o.afterFault << o.underFault
               << o.afterUninstall << o.afterRerun << o.errors << o.finished << o.killed << o.faultReport
               << o.faultReportComplete << o.report << o.reportComplete;
}

QDataStream& operator>>(QDataStream& in, Observed& o)
{
    return in >> o.problem >> o.skipped >> o.prefix >> o.clean >> o.good >> o.before >> o.afterFault >> o.underFault >>
           o.afterUninstall >> o.afterRerun >> o.errors >> o.finished >> o.killed >> o.faultReport >>
           o.faultReportComplete >> o.report >> o.reportComplete;
}

// --- A machine of small file systems -------------------------------------

bool WriteProcFile(const char* path, const QByteArray& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map as one write, so a short write counts as failure and is not
    // continued.
    const bool done = write(fd, text.constData(), size_t(text.size())) == text.size();
    close(fd);
    return done;
}

// Puts this process into a mount namespace of its own (in a user namespace
// in which it is root, when it is not), whose mounts no other process sees.
bool EnterPrivateMounts(QString& problem)
{
    // Both ids are read before unshare, because inside a new user namespace without a mapping they
    // would come back as the overflow id and the map lines would be wrong.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0 ? unshare(CLONE_NEWNS) != 0 : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        problem = QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // An unprivileged process may write gid_map only after setgroups is denied, so the order
    // matters. For uid 1000 the line is "0 1000 1": id 0 inside stands for id 1000 outside, for a
    // range of one id.
    if (uid != 0 && (!WriteProcFile("/proc/self/setgroups", "deny") ||
                     !WriteProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                     !WriteProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))) {
        problem = QStringLiteral("no user namespace mapping");
        return false;
    }
    // Nothing mounted from here on may reach the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem = QStringLiteral("mounts stay shared: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

struct RunResult {
    QStringList errors;
    bool finished = false;
    bool killed = false;
};

// Where a killed run dies: "start", "finish", "done:<stored name>[#n]" (at
// the n-th ItemDone of that entry) or "record:<name>" (right after that
// file's record in the uninstall log, before the file is written).
struct KillPoint {
    // "done:Dodedida/Didora 7/#2" splits into kind "done", name "Dodedida/Didora 7/" and
    // occurrence 2. A plain "start" leaves the name empty and the occurrence at 1. Only the first
    // colon separates, but a "#" cannot be part of a name.
    explicit KillPoint(const QString& spec)
    {
        kind = spec.section(QLatin1Char(':'), 0, 0);
        QString rest = spec.section(QLatin1Char(':'), 1);
        if (rest.contains(QLatin1Char('#'))) {
            occurrence = rest.section(QLatin1Char('#'), 1).toInt();
            rest = rest.section(QLatin1Char('#'), 0, 0);
        }
        name = rest;
    }
    QString kind;
    QString name;
    // Counted from 1. A value of 0, which toInt gives for text that is no number, would never
    // match and the run would not be killed.
    int occurrence = 1;
};

// Reaches the one moment that no progress event marks: the record is made but its file is not yet
// written.
class KillingEngine : public InstallEngine {
public:
    KillingEngine(InstallModel& model, const KillPoint& at) : InstallEngine(model), m_at(at) {}
    int RecordBeforeWrite(const QByteArray& path) override
    {
        // The base call comes first so that the record exists when the process dies. The slash in
        // front of the name makes the match begin at a path component, so a name cannot match the
        // tail of a longer file name.
        const int result = InstallEngine::RecordBeforeWrite(path);
        if (m_at.kind == QLatin1String("record") && QString::fromUtf8(path).endsWith(QLatin1Char('/') + m_at.name))
            raise(SIGKILL);
        return result;
    }

private:
    const KillPoint& m_at;
};

// Collects what a run says and, with a kill point, ends the process at the matching event. SIGKILL
// cannot be caught, so no destructor runs and no buffer is flushed, much as when a user kills the
// installer.
class KillingSink : public IInstallProgressEventSink {
public:
    KillingSink(const InstallEngine& engine, const KillPoint* at) : m_engine(engine), m_at(at) {}
    void OnInstallEvent(int event) override
    {
        // Status and system reason are joined into one string, so a row of the table can look for
        // its expected text anywhere in it.
        if (event == Error)
            result.errors.append(m_engine.statusText + QStringLiteral(" | ") + m_engine.errorDetail);
        if (event == Finished)
            result.finished = true;
        // Without a kill point the sink only records, which is how the undisturbed, read-only and
        // full runs use it.
        if (!m_at)
            return;
        // The counter is raised last in the chain, so only ItemDone events of the named entry
        // count. Put earlier, it would count other entries and the kill would come too soon.
        const bool kill = (event == Started && m_at->kind == QLatin1String("start")) ||
                          (event == Finished && m_at->kind == QLatin1String("finish")) ||
                          (event == ItemDone && m_at->kind == QLatin1String("done") &&
                           m_engine.statusText == m_at->name && ++m_seen == m_at->occurrence);
        if (kill)
            raise(SIGKILL);
    }
    RunResult result;

private:
    const InstallEngine& m_engine;
    const KillPoint* m_at;
    int m_seen = 0;
};

// One redirected root with its places, its setup layer and one registered host. The layer is in
// force as long as the object lives, so RunCase gives each machine a block of its own and never
// has two at once.
class Machine {
public:
    // When a mount fails, problem is set and the constructor stops before the layer exists. The
    // caller must check problem before it uses the machine; the destructor still takes down the
    // mounts made so far.
    Machine(const QString& prefix, bool mounts, QString& problem)
        : m_prefix(prefix), m_roots(SetupRoots::Under(prefix)), m_payload(std::make_shared<VersionedPayload>())
    {
        // The store's place is the folder that holds it, not the store itself, so the store can
        // still be absent on a clean machine and its creation can fail too.
        m_places = {{Place::Programs, m_roots.programFiles},
                    {Place::Configuration, m_roots.systemConfig},
                    {Place::Data, m_roots.commonData},
                    {Place::Plugins, prefix + QStringLiteral("/hosts")},
                    {Place::Store, QFileInfo(m_roots.machineStore).path()}};
        for (const QString& place : m_places) {
            QDir().mkpath(place);
            if (!mounts)
                continue;
            if (mount("tmpfs", place.toUtf8().constData(), "tmpfs", 0,
                      ("size=" + QByteArray::number(kPlaceSize) + ",mode=0755").constData()) != 0) {
                problem = QStringLiteral("tmpfs on %1: %2").arg(place, QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            // Prepending makes the destructor unmount in reverse order, so a place inside another
            // one would come off first.
            m_mounted.prepend(place);
        }
        auto platform = std::make_shared<FakeSetupPlatform>();
        // The fake platform reports the real effective uid, which is 0 inside the user namespace
        // as well.
        platform->effectiveUid = geteuid();
        SetupLayer layer;
        layer.roots = m_roots;
        layer.platform = platform;
        layer.messages = std::make_shared<ScriptedMessageBoxes>();
        layer.resources = m_payload;
        m_layer = std::make_unique<ScopedSetupLayer>(layer);
        RegisterHost(QStringLiteral("120.0"), prefix + QStringLiteral("/hosts/a/Plug-ins"));
    }
    ~Machine()
    {
        // The layer goes first, while the places it refers to are still mounted. MNT_DETACH takes
        // a place out of the tree even if something still has it open.
        m_layer.reset();
        for (const QString& place : m_mounted)
            umount2(place.toUtf8().constData(), MNT_DETACH);
    }

    // Installs `version`; with a kill point, in a process of its own that
    // dies there.
    RunResult Install(int version, const KillPoint* at = nullptr)
    {
        // Set before the fork, so the child's copy of the payload has the right version too.
        m_payload->version = version;
        if (!at)
            return Run(nullptr);
        const pid_t pid = fork();
        // The child must leave with _exit: running on would repeat the rest of the case, and this
        // machine's destructor would unmount the places in the mount namespace it shares with the
        // parent.
        if (pid == 0) {
            Run(at);
            _exit(0);
        }
        int status = 0;
        RunResult result;
        // True only if SIGKILL ended the child. A kill point that is never reached lets the child
        // exit with 0, so a misspelled name makes the case fail. The errors and the finished flag
        // stay at their defaults, since the child's sink is lost with it.
        result.killed =
            pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        return result;
    }

    // Makes a place read-only or full; returns what kept it from that.
    QString Break(Fault fault, Place place, qint64 freeBytes)
    {
        const QByteArray path = m_places.value(place).toUtf8();
        // With MS_BIND the remount changes the flag of this mount alone, and the content stays as
        // it is. Mend makes the same call without MS_RDONLY to lift it.
        if (fault == Fault::ReadOnly) {
            if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
                return QString();
            return QStringLiteral("read-only %1: %2")
                .arg(m_places.value(place), QString::fromLocal8Bit(strerror(errno)));
        }
        // Full: a file takes every page, then gives back `freeBytes`.
        const int fd = open(path + "/.filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The blocks may end in a short write when less than 64 KiB is left; the next write then
        // fails with ENOSPC and ends the loop. Files already installed are left alone, since only
        // free pages are taken.
        const QByteArray block(65536, 'f');
        qint64 size = 0;
        ssize_t n;
        while ((n = write(fd, block.constData(), size_t(block.size()))) > 0)
            size += n;
        // errno is kept before ftruncate and close can change it. Any end of the loop other than
        // ENOSPC means the place is not full, and the case is reported as not set up.
        const int error = n < 0 ? errno : 0;
        // Cutting the file's end frees whole pages: 12288 bytes give back three pages of 4096, and
        // 0 leaves the disk full.
        const bool truncated = freeBytes == 0 || ftruncate(fd, size - freeBytes) == 0;
        close(fd);
        if (error != ENOSPC || !truncated)
            return QStringLiteral("%1 did not fill up").arg(m_places.value(place));
        return QString();
    }

    // Undoes Break for the same fault and place. It must not be called for a kill, which would
    // take the second branch.
    void Mend(Fault fault, Place place)
    {
        const QByteArray path = m_places.value(place).toUtf8();
        if (fault == Fault::ReadOnly)
            mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
        else
            unlink(path + "/.filler");
    }

    // Every file, folder and link below the prefix (mode and content, no
    // times), with the records of the machine store summed up.
    State Snapshot() const
    {
        State state;
        const QString store = m_roots.machineStore;
        // Hidden entries are included so that a leftover temporary file such as
        // .didora7-uninstaller.new shows up as a difference.
        QDirIterator it(m_prefix, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The filler belongs to the fault, not to the installation, and is still there when
            // the state after the fault is taken. The store's files are left out here because the
            // "#" entries below describe them by what they record.
            if (path.endsWith(QLatin1String("/.filler")) || path.startsWith(store + QLatin1Char('/')))
                continue;
            // lstat looks at a link itself, so a dangling link is still recorded.
            struct stat st;
            if (lstat(path.toUtf8().constData(), &st) != 0)
                continue;
            QString what;
            // A folder is noted as plain "dir", and Check tells folders from files by that word. A
            // file becomes its octal mode and a hash, for example "file 755" and the SHA-1 in hex.
            if (S_ISDIR(st.st_mode))
                what = QStringLiteral("dir");
            else if (S_ISLNK(st.st_mode))
                what = QStringLiteral("link ") + QFileInfo(path).symLinkTarget();
            else
                what = QStringLiteral("file %1 %2")
                           .arg(st.st_mode & 07777, 0, 8)
                           .arg(QString::fromLatin1(
                               QCryptographicHash::hash(testing::FileContent(path).replace(m_prefix.toUtf8(), "<root>"),
                                                        QCryptographicHash::Sha1)
                                   .toHex()));
            state.insert(path.mid(m_prefix.size()), what);
        }
        // Names only: the contents are compared through the log, the roots and the keys that
        // follow.
        QStringList storeFiles = QDir(store).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        storeFiles.sort();
        state.insert(QStringLiteral("#store files"), storeFiles.join(QLatin1Char(' ')));
        QList<QByteArray> lines;
        ReadUninstallLog(lines);
        QStringList log;
        for (const QByteArray& line : lines)
            log.append(QString::fromUtf8(line).mid(m_prefix.size()));
        // Sorted because the order of the records may differ between runs that leave the same
        // files; a record that appears twice still counts as a difference.
        log.sort();
        state.insert(QStringLiteral("#log"), log.join(QLatin1Char('\n')));
        QStringList roots;
        for (const QString& root : RecordedRoots())
            roots.append(root.mid(m_prefix.size()));
        roots.sort();
        state.insert(QStringLiteral("#roots"), roots.join(QLatin1Char(' ')));
        state.insert(QStringLiteral("#server paths"),
                     RegListValueNames(InstallationKey() + QStringLiteral("\\ServerPaths")).join(QLatin1Char(' ')));
        state.insert(QStringLiteral("#uninstall entry"),
                     MachineStore::Current().KeyExists(StoreHive::Machine64, QLatin1String(kUninstallEntryParent) +
                                                                                 QLatin1Char('\\') +
                                                                                 UninstallEntryName())
                         ? QStringLiteral("yes")
                         : QStringLiteral("no"));
        return state;
    }

private:
    RunResult Run(const KillPoint* at)
    {
        // The model is declared before the engine, which refers to it, and the sink after the
        // engine, whose status text it reads during events. The plain or the killing engine then
        // goes through the same steps.
        InstallModel model;
        std::unique_ptr<InstallEngine> engine =
            at ? std::make_unique<KillingEngine>(model, *at) : std::make_unique<InstallEngine>(model);
        engine->hosts = model.Hosts();
        engine->PrepareProgress();
        KillingSink sink(*engine, at);
        engine->RunInstall(&sink);
        return sink.result;
    }

    QString m_prefix;
    SetupRoots m_roots;
    std::shared_ptr<VersionedPayload> m_payload;
    QMap<Place, QString> m_places;
    QStringList m_mounted;
    std::unique_ptr<ScopedSetupLayer> m_layer;
};

// --- The cases -------------------------------------------------------------

struct Case {
    // Names the row in a failure message through SCOPED_TRACE.
    const char* what;
    bool reinstall; // over the installed first version
    Fault fault;
    Place place;        // the file system made read-only or full
    // Together with place this is ignored for a kill, whose rows pass an empty place and 0.
    qint64 freeBytes;   // Full: what the disk still takes
    const char* killAt; // Kill: KillPoint
    // Check reads its first character, so the rows use "" and never a null pointer. For a kill
    // neither this nor finished is compared, because the dead process hands back no result.
    const char* error;  // what an Error of the run says, system reason included ("": none)
    bool finished;      // whether the run says it finished (the quiet install's exit 0)
    Outcome outcome;
};

// Three machines are used because an uninstall and a rerun both have to start from the same faulty
// state, and each changes it. The first one supplies the states to compare with.
void RunCase(const Case& c, const QString& base, bool namespaces, Observed& o)
{
    // The faulty run of the second version.
    const auto faulty = [&](Machine& m) {
        if (c.fault == Fault::Kill) {
            const KillPoint at{QLatin1String(c.killAt)};
            return m.Install(2, &at);
        }
        // A failure to set the fault up stays in problem. The next Machine writes to it only on a
        // failure of its own, so the check after its constructor ends the case.
        o.problem = m.Break(c.fault, c.place, c.freeBytes);
        return m.Install(2);
    };
    {
        Machine m(base + QStringLiteral("/good"), namespaces, o.problem);
        if (!o.problem.isEmpty())
            return;
        // Taken with the places and the registered host in place, so those count as part of the
        // clean machine and the uninstall is expected to leave them.
        o.clean = m.Snapshot();
        m.Install(2);
        // A fresh install of version 2, also for the reinstall rows. A rerun over version 1 must
        // therefore end without traces of the old version.
        o.good = m.Snapshot();
    }
    {
        // The fault, then the uninstall: under the fault (a read-only place
        // keeps its files) and without it.
        o.prefix = base + QStringLiteral("/uninstall");
        Machine m(o.prefix, namespaces, o.problem);
        if (!o.problem.isEmpty())
            return;
        if (c.reinstall)
            m.Install(1);
        // Taken after the first version is installed, so for a reinstall the previous state is
        // version 1 and not an empty machine.
        o.before = m.Snapshot();
        const RunResult run = faulty(m);
        o.errors = run.errors;
        o.finished = run.finished;
        o.killed = run.killed;
        o.afterFault = m.Snapshot();
        if (c.fault == Fault::ReadOnly) {
            const UninstallReport report = RunUninstall();
            o.faultReport = report.remaining + report.skipped;
            o.faultReportComplete = report.Complete();
            o.underFault = m.Snapshot();
        }
        // A full place is mended before its only uninstall; a read-only one has been through an
        // uninstall already, so here the second one has to remove what the first could not.
        if (c.fault != Fault::Kill)
            m.Mend(c.fault, c.place);
        const UninstallReport report = RunUninstall();
        o.report = report.remaining + report.skipped;
        o.reportComplete = report.Complete();
        o.afterUninstall = m.Snapshot();
    }
    {
        // The same fault, then a rerun without it.
        Machine m(base + QStringLiteral("/rerun"), namespaces, o.problem);
        if (!o.problem.isEmpty())
            return;
        // The steps up to the fault repeat those of the second machine, but no uninstall comes
        // before the rerun.
        if (c.reinstall)
            m.Install(1);
        faulty(m);
        if (c.fault != Fault::Kill)
            m.Mend(c.fault, c.place);
        m.Install(2);
        o.afterRerun = m.Snapshot();
    }
}

// Runs the case in a process of its own and returns what it saw.
Observed Observe(const Case& c, const QString& base)
{
    int fds[2];
    Observed o;
    if (pipe(fds) != 0) {
        o.problem = QStringLiteral("no pipe");
        return o;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QString problem;
        const bool namespaces = EnterPrivateMounts(problem);
        if (!namespaces && c.fault != Fault::Kill) {
            o.skipped = true;
            o.problem = problem;
        } else {
            RunCase(c, base, namespaces, o);
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << o;
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t n = write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        // Leaves without running the exit handlers and flushing the output buffers that the child
        // inherited from the test process.
        _exit(0);
    }
    // As long as the parent keeps a write end open, read never returns 0 and the loop below would
    // wait for ever.
    close(fds[1]);
    QByteArray bytes;
    char buffer[65536];
    // The pipe is drained before waitpid. A large result would otherwise fill it, and the child
    // would block in write while the parent waits for it to end.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        bytes.append(buffer, int(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    QDataStream in(bytes);
    in >> o;
    // A child that died before it could answer, by a crash for instance, leaves no bytes. The
    // status shown is the raw value from waitpid, with signal and exit code packed together.
    if (bytes.isEmpty())
        o.problem = QStringLiteral("the case's process ended with status %1").arg(status);
    return o;
}

// The differences between two states, one per line.
std::string Diff(const State& expected, const State& actual)
{
    // An empty result means equal states, so the checks compare with "" and a failure prints the
    // differences themselves.
    QStringList lines;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            lines.append(QStringLiteral("missing %1: %2").arg(it.key(), it.value()));
        else if (actual.value(it.key()) != it.value())
            lines.append(QStringLiteral("changed %1: %2 -> %3").arg(it.key(), it.value(), actual.value(it.key())));
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        if (!expected.contains(it.key()))
            lines.append(QStringLiteral("extra %1: %2").arg(it.key(), it.value()));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A failed ASSERT returns from this function only, so the remaining cases of the table still run.
void Check(const Case& c, const Observed& o)
{
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(o.problem.isEmpty()) << o.problem.toStdString();

    // The fault happened as meant, and the run said so with the system's reason.
    if (c.fault == Fault::Kill) {
        // Shows that the kill point was really reached; without it a run that went through
        // undisturbed could pass for a killed one.
        EXPECT_TRUE(o.killed);
    } else {
        EXPECT_EQ(o.finished, c.finished);
        if (*c.error) {
            // One matching error is enough; others may stand beside it.
            EXPECT_TRUE(!o.errors.filter(QLatin1String(c.error)).isEmpty()) << o.errors.join('\n').toStdString();
        } else {
            EXPECT_TRUE(o.errors.isEmpty()) << o.errors.join('\n').toStdString();
        }
    }

    // The machine is as it was, or the uninstall removes everything.
    if (c.outcome == Outcome::Previous)
        EXPECT_EQ(Diff(o.before, o.afterFault), "");
    else
        EXPECT_NE(Diff(o.before, o.afterFault), "") << "the row expects a changed machine";
    // This is the uninstall after the fault is lifted, so nothing may remain or be skipped,
    // whatever the expected outcome.
    EXPECT_TRUE(o.reportComplete) << o.report.join('\n').toStdString();
    // Includes the "#" entries, so leftover log lines, roots or an uninstall entry fail the case
    // just like leftover files.
    EXPECT_EQ(Diff(o.clean, o.afterUninstall), "");
    // Whatever the run left of the installation, the uninstaller is there.
    const bool leftFiles = std::any_of(o.afterFault.keyBegin(), o.afterFault.keyEnd(), [&](const QString& key) {
        // A key that is not on the clean machine gives an empty value and so counts as left.
        // Folders count too, so even a single new folder requires the uninstaller to be present.
        return !key.startsWith(QLatin1Char('#')) && o.clean.value(key) != o.afterFault.value(key);
    });
    if (leftFiles) {
        // Either version of the uninstaller will do, but it must have mode 755: a half-finished
        // replacement may not leave the user without a program to run.
        EXPECT_TRUE(o.afterFault.value(QStringLiteral("/opt/dodedida/didora7/didora7-uninstaller"))
                        .startsWith(QLatin1String("file 755")));
    }

    // Under a read-only file system the uninstall names every file of the
    // installation it could not remove, and says complete only when none.
    if (c.fault == Fault::ReadOnly) {
        QStringList left;
        for (auto it = o.underFault.begin(); it != o.underFault.end(); ++it) {
            // Folders are left out here, as only files must be named one by one; a leftover folder
            // still counts in the Diff further down.
            if (!it.key().startsWith(QLatin1Char('#')) && !it.value().startsWith(QLatin1String("dir")) &&
                o.clean.value(it.key()) != it.value())
                left.append(it.key());
        }
        for (const QString& file : left) {
            const QString path = o.prefix + file;
            // The blank after the path is needed because ".../didora7/didora" is also the
            // beginning of ".../didora7/didora7-uninstaller", and a report of the one must not
            // pass for the other.
            EXPECT_TRUE(std::any_of(o.faultReport.begin(), o.faultReport.end(),
                                    [&](const QString& item) { return item.startsWith(path + QLatin1Char(' ')); }))
                << file.toStdString() << " stays unreported:\n"
                << o.faultReport.join('\n').toStdString();
        }
        // Checked in both directions: complete must be reported when the machine is clean, and
        // must not be when a file, a folder or a store record remains.
        EXPECT_EQ(o.faultReportComplete, left.isEmpty() && Diff(o.clean, o.underFault).empty())
            << o.faultReport.join('\n').toStdString();
    }

    // A rerun without the fault restores every file.
    EXPECT_EQ(Diff(o.good, o.afterRerun), "");
}

// The part in parentheses is the system's text for EROFS, and for ENOSPC in the next one, so the
// rows prove that the real reason reaches the user.
const char* const kReadOnly = "Couldn't create/open file (Read-only file system)";
const char* const kNoSpace = "Error writing to file (No space left on device)";

TEST(InstallFaultsTest, AKilledRunLeavesThePreviousStateOrOneTheUninstallRemoves)
{
    // Only the two kills at the start expect the previous state. From the first written entry or
    // record on, the machine has changed and the uninstall must be able to clear it.
    const Case cases[] = {
        {"fresh, killed at the start", false, Fault::Kill, {}, 0, "start", "", false, Outcome::Previous},
        {"fresh, killed after the uninstaller",
         false,
         Fault::Kill,
         {},
         0,
         "done:dodedida/didora7/didora7-uninstaller",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed after the program",
         false,
         Fault::Kill,
         {},
         0,
         "done:dodedida/didora7/didora",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed after the program folder, before its configuration",
         false,
         Fault::Kill,
         {},
         0,
         "done:dodedida/didora7/LICENSE",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed between a preset's record and the preset",
         false,
         Fault::Kill,
         {},
         0,
         "record:Dodedida/Didora 7/Fire/Factory__Hot.f1s",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed after the data",
         false,
         Fault::Kill,
         {},
         0,
         "done:Dodedida/Didora 7/didora_de.qm",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed once the plug-in's folders are made",
         false,
         Fault::Kill,
         {},
         0,
         "done:Dodedida/Didora 7/#2",
         "",
         false,
         Outcome::Removable},
        {"fresh, killed at the end, before the log's rewrite",
         false,
         Fault::Kill,
         {},
         0,
         "finish",
         "",
         false,
         Outcome::Removable},
        {"reinstall, killed at the start", true, Fault::Kill, {}, 0, "start", "", false, Outcome::Previous},
        {"reinstall, killed while the uninstaller is replaced",
         true,
         Fault::Kill,
         {},
         0,
         "record:.didora7-uninstaller.new",
         "",
         false,
         Outcome::Removable},
        {"reinstall, killed after the program",
         true,
         Fault::Kill,
         {},
         0,
         "done:dodedida/didora7/didora",
         "",
         false,
         Outcome::Removable},
        {"reinstall, killed while the presets are renewed",
         true,
         Fault::Kill,
         {},
         0,
         "done:Dodedida/Didora 7/Fire/Factory__Hot.f1s",
         "",
         false,
         Outcome::Removable},
        {"reinstall, killed at the end", true, Fault::Kill, {}, 0, "finish", "", false, Outcome::Removable},
    };
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Links in the temporary path are resolved first, since Snapshot cuts the prefix off by its
    // length and replaces it in contents as text.
    const QString path = QFileInfo(base.path()).canonicalFilePath();
    // The position in the table, 0 for the first row, names a folder for each case, so no case
    // finds files of another.
    for (const Case& c : cases)
        Check(c, Observe(c, path + QLatin1Char('/') + QString::number(&c - cases)));
}

TEST(InstallFaultsTest, AReadOnlyOrFullPlaceLeavesThePreviousStateOrOneTheUninstallRemoves)
{
    // A fault in the data or the plug-in folder lets the run finish, with its errors reported; one
    // in the programs, the configuration or the store does not. With 12288 bytes free, the data
    // place takes one 9004-byte preset in three pages and then runs full, so the fault strikes in
    // the middle of an archive.
    const Case cases[] = {
        {"fresh, read-only programs", false, Fault::ReadOnly, Place::Programs, 0, nullptr, kReadOnly, false,
         Outcome::Previous},
        {"fresh, read-only configuration", false, Fault::ReadOnly, Place::Configuration, 0, nullptr, kReadOnly, false,
         Outcome::Removable},
        {"fresh, read-only data", false, Fault::ReadOnly, Place::Data, 0, nullptr, kReadOnly, true, Outcome::Removable},
        {"fresh, read-only plug-in folder", false, Fault::ReadOnly, Place::Plugins, 0, nullptr, kReadOnly, true,
         Outcome::Removable},
        {"fresh, read-only machine store", false, Fault::ReadOnly, Place::Store, 0, nullptr, kReadOnly, false,
         Outcome::Previous},
        {"fresh, full programs", false, Fault::Full, Place::Programs, 0, nullptr, kNoSpace, false, Outcome::Previous},
        {"fresh, full configuration", false, Fault::Full, Place::Configuration, 0, nullptr, kNoSpace, false,
         Outcome::Removable},
        {"fresh, full data", false, Fault::Full, Place::Data, 0, nullptr, kNoSpace, true, Outcome::Removable},
        {"fresh, data filling up", false, Fault::Full, Place::Data, 12288, nullptr, kNoSpace, true, Outcome::Removable},
        {"fresh, full plug-in folder", false, Fault::Full, Place::Plugins, 0, nullptr, kNoSpace, true,
         Outcome::Removable},
        {"fresh, full machine store", false, Fault::Full, Place::Store, 0, nullptr, kNoSpace, false, Outcome::Previous},
        {"fresh, machine store filling up", false, Fault::Full, Place::Store, 4096, nullptr, kNoSpace, false,
         Outcome::Removable},
        {"reinstall, read-only programs", true, Fault::ReadOnly, Place::Programs, 0, nullptr, kReadOnly, false,
         Outcome::Previous},
        {"reinstall, read-only configuration", true, Fault::ReadOnly, Place::Configuration, 0, nullptr, kReadOnly,
         false, Outcome::Removable},
        {"reinstall, read-only data", true, Fault::ReadOnly, Place::Data, 0, nullptr, kReadOnly, true,
         Outcome::Removable},
        {"reinstall, read-only plug-in folder", true, Fault::ReadOnly, Place::Plugins, 0, nullptr, kReadOnly, true,
         Outcome::Removable},
        {"reinstall, read-only machine store", true, Fault::ReadOnly, Place::Store, 0, nullptr, kReadOnly, false,
         Outcome::Previous},
        {"reinstall, full programs", true, Fault::Full, Place::Programs, 0, nullptr, kNoSpace, false,
         Outcome::Previous},
        {"reinstall, full configuration", true, Fault::Full, Place::Configuration, 0, nullptr, kNoSpace, false,
         Outcome::Removable},
        {"reinstall, full data", true, Fault::Full, Place::Data, 0, nullptr, kNoSpace, true, Outcome::Removable},
        {"reinstall, full plug-in folder", true, Fault::Full, Place::Plugins, 0, nullptr, kNoSpace, true,
         Outcome::Removable},
        {"reinstall, full machine store", true, Fault::Full, Place::Store, 0, nullptr, kNoSpace, false,
         Outcome::Previous},
    };
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString path = QFileInfo(base.path()).canonicalFilePath();
    for (const Case& c : cases) {
        const Observed o = Observe(c, path + QLatin1Char('/') + QString::number(&c - cases));
        // The skip ends the whole test at the first such row, which loses nothing: every row here
        // needs the mounts, and they would be refused to the next one as well.
        if (o.skipped)
            GTEST_SKIP() << "read-only and full file systems need a private mount namespace: "
                         << o.problem.toStdString();
        Check(c, o);
    }
}

} // namespace
} // namespace didora::setup
