#pragma once
// Test support for the setup programs: the whole setup layer in a temporary
// root, with a platform that answers as the test says, scripted message
// boxes and resources held in memory. Nothing a test does through the layer
// reaches the real /etc, /opt, /usr or /var.

#include "setup/common/SetupLayer.h"
#include "setup/common/ZipWriter.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace didora::setup::testing {

/// A platform whose every answer a test sets. Time passes only when the
/// code sleeps, so bounded waits end at once.
class FakeSetupPlatform : public SetupPlatform {
public:
    uid_t effectiveUid = 0;
    bool wow64 = true;
    QMap<QString, QString> environment;
    QMap<uid_t, UserAccount> users;
    QMap<QString, FileVersion> versions; ///< by path
    int spawnError = 0;                  ///< what SpawnAsUser answers
    QList<SpawnRequest> spawned;
    int64_t now = 0;
    int64_t slept = 0;
    std::function<void()> onSleep; ///< runs at every sleep

    uid_t EffectiveUid() const override { return effectiveUid; }
    bool IsWow64() const override { return wow64; }
    QString EnvironmentValue(const char* name) const override { return environment.value(QLatin1String(name)); }
    std::optional<UserAccount> LookupUser(uid_t uid) const override;
    int SpawnAsUser(const SpawnRequest& request) override;
    void SleepMilliseconds(int milliseconds) override;
    int64_t MonotonicMilliseconds() const override { return now; }
    std::optional<FileVersion> FileVersionOf(const QString& path) const override;
};

/// A temporary root holding every setup root, put in use with the fake
/// platform, scripted boxes and in-memory resources for the object's life.
class SetupTestRoot {
public:
    SetupTestRoot();
    ~SetupTestRoot();

    bool IsValid() const { return m_dir.isValid(); }
    /// The temporary folder, canonical.
    QString Path() const { return m_path; }
    const SetupRoots& Roots() const { return m_roots; }
    FakeSetupPlatform& Platform() { return *m_platform; }
    ScriptedMessageBoxes& Messages() { return *m_messages; }
    MemoryResources& Resources() { return *m_resources; }

    /// Writes `bytes` to `path` (inside the root), making its folders.
    void WriteFile(const QString& path, const QByteArray& bytes) const;
    /// A process <pid> in the fake process folder whose executable is `exe`
    /// (a link that need not point at anything), or, with an empty `exe`, one
    /// whose executable cannot be read and whose first argument is `argv0`.
    void AddProcess(int pid, const QString& exe, const QByteArray& argv0 = QByteArray()) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    SetupRoots m_roots;
    std::shared_ptr<FakeSetupPlatform> m_platform;
    std::shared_ptr<ScriptedMessageBoxes> m_messages;
    std::shared_ptr<MemoryResources> m_resources;
    std::unique_ptr<ScopedSetupLayer> m_layer;
};

/// A file's bytes ("<missing>" when it cannot be read).
QByteArray FileContent(const QString& path);
/// Permission bits of a path, not following a link (0 when it is missing).
mode_t FileMode(const QString& path);

/// An archive of the entries, as bytes.
QByteArray MakeZip(const std::vector<ZipWriterEntry>& entries);
/// A Unix file entry with `mode`, deflated, at a fixed time.
ZipWriterEntry FileEntry(const std::string& name, const std::string& data, mode_t mode = 0644);
/// A Unix folder entry ("name/").
ZipWriterEntry FolderEntry(const std::string& name);

} // namespace didora::setup::testing
