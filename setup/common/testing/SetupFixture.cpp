/*
 * Gives a test a complete setup environment of its own: a temporary folder, setup roots laid out
 * beneath it, and fakes for the platform, the message boxes and the resources. The constructor
 * hands these to a ScopedSetupLayer, so setup code that asks the layer is answered by the same
 * objects the test fills and inspects through the accessors. The fake platform answers from maps
 * and fields or records the call, and its clock moves only when code sleeps. The free functions
 * read results back from disk and build zip archives in memory.
 */
#include "setup/common/testing/SetupFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace didora::setup::testing {

namespace {

constexpr int64_t kEntryTime = 1700000000; // 2023-11-14

} // namespace

std::optional<UserAccount> FakeSetupPlatform::LookupUser(uid_t uid) const
{
    const auto it = users.constFind(uid);
    if (it == users.constEnd())
        return std::nullopt;
    return *it;
}

int FakeSetupPlatform::SpawnAsUser(const SpawnRequest& request)
{
    spawned.append(request);
    return spawnError;
}

void FakeSetupPlatform::SleepMilliseconds(int milliseconds)
{
    // The clock moves before the callback runs, so onSleep sees the time after the sleep and can
    // change files or answers as if that happened during the wait.
    now += milliseconds;
    slept += milliseconds;
    if (onSleep)
        onSleep();
}

std::optional<FileVersion> FakeSetupPlatform::FileVersionOf(const QString& path) const
{
    const auto it = versions.constFind(path);
    if (it == versions.constEnd())
        return std::nullopt;
    return *it;
}

SetupTestRoot::SetupTestRoot()
    : m_platform(std::make_shared<FakeSetupPlatform>()), m_messages(std::make_shared<ScriptedMessageBoxes>()),
      m_resources(std::make_shared<MemoryResources>())
{
    m_path = QFileInfo(m_dir.path()).canonicalFilePath();
    m_roots = SetupRoots::Under(m_path);
    m_platform->effectiveUid = geteuid();
    SetupLayer layer;
    layer.roots = m_roots;
    layer.platform = m_platform;
    layer.messages = m_messages;
    layer.resources = m_resources;
    // The layer goes in last, once all its fields are set. m_layer is also the last member, so it
    // is destroyed first, while the folder and the fakes still exist.
    m_layer = std::make_unique<ScopedSetupLayer>(layer);
}

SetupTestRoot::~SetupTestRoot() = default;

void SetupTestRoot::WriteFile(const QString& path, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void SetupTestRoot::AddProcess(int pid, const QString& exe, const QByteArray& argv0) const
{
    const QString folder = m_roots.processes + QLatin1Char('/') + QString::number(pid);
    QDir().mkpath(folder);
    if (!exe.isEmpty())
        symlink(exe.toUtf8().constData(), (folder + QStringLiteral("/exe")).toUtf8().constData());
    // An argument in cmdline ends with a zero byte, so an empty argv0 still gives a file of one
    // byte.
    WriteFile(folder + QStringLiteral("/cmdline"), argv0 + QByteArray(1, '\0'));
}

QByteArray FileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

mode_t FileMode(const QString& path)
{
    struct stat st;
    // lstat reports on a link itself, and the mask keeps the set-id and sticky bits along with the
    // nine permission bits.
    return lstat(path.toUtf8().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray MakeZip(const std::vector<ZipWriterEntry>& entries)
{
    ZipWriter writer;
    for (const ZipWriterEntry& e : entries)
        writer.Add(e);
    const std::string bytes = writer.Finish();
    // The length is passed because an archive contains zero bytes, which would cut a plain C
    // string short.
    return QByteArray(bytes.data(), int(bytes.size()));
}

ZipWriterEntry FileEntry(const std::string& name, const std::string& data, mode_t mode)
{
    ZipWriterEntry e;
    e.name = name;
    e.data = data;
    e.externalAttributes = ZipWriterEntry::UnixAttributes(S_IFREG | mode);
    e.modificationTime = kEntryTime;
    return e;
}

ZipWriterEntry FolderEntry(const std::string& name)
{
    ZipWriterEntry e;
    e.name = name + "/";
    e.deflate = false;
    e.externalAttributes = ZipWriterEntry::UnixAttributes(S_IFDIR | 0755);
    e.modificationTime = kEntryTime;
    return e;
}

} // namespace didora::setup::testing
