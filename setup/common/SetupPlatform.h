#pragma once
// What the setup programs ask of the operating system beyond files, behind
// one class whose virtual functions tests answer: who runs the program, the
// invoking desktop user, starting a program as that user, the clock, and
// the version of an installed file.
//
// The defaults are the real Linux behaviour. Errors are errno values.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace didora::setup {

/// An account of the password database.
struct UserAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    QString home;
};

/// A program started as another user: no shell, an argument array and a
/// complete environment.
struct SpawnRequest {
    QString program; ///< absolute path
    QStringList arguments;
    UserAccount user;
    QStringList environment; ///< "NAME=value" entries, the whole environment
};

/// A file version as four 16-bit parts in two 32-bit words (major << 16 |
/// minor, build << 16 | revision).
struct FileVersion {
    uint32_t mostSignificant = 0;
    uint32_t leastSignificant = 0;
};

class SetupPlatform {
public:
    virtual ~SetupPlatform() = default;

    virtual uid_t EffectiveUid() const;
    /// Whether the program may install: it runs as root.
    virtual bool IsAdministrator() const { return EffectiveUid() == 0; }
    /// Whether the machine store has a separate 64-bit view beside the
    /// default (32-bit) one. Always so on Linux; tests may answer no.
    virtual bool IsWow64() const { return true; }

    /// A variable of the program's environment (empty when unset).
    virtual QString EnvironmentValue(const char* name) const;
    virtual std::optional<UserAccount> LookupUser(uid_t uid) const;

    /// Starts the program as request.user, detached (it is not waited for
    /// and leaves no child behind). When that user is not the one running
    /// this program, the new process drops every right of this one (groups,
    /// group and user ids) before the program starts, and does not start at
    /// all when it cannot. Nothing starts as root (EPERM). Returns 0 once
    /// the program runs, else an errno.
    virtual int SpawnAsUser(const SpawnRequest& request);

    virtual void SleepMilliseconds(int milliseconds);
    virtual int64_t MonotonicMilliseconds() const;

    /// The version an installed file carries. Linux executables and data
    /// files carry none, so the real answer is always none.
    virtual std::optional<FileVersion> FileVersionOf(const QString& path) const;
};

} // namespace didora::setup
