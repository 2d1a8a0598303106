/*
 * Judges the two per-user settings paths by file status alone, without opening them, renames an
 * unusable one to a free name beside it and collects a translated message for each. If a rename
 * fails, Qt's user settings are redirected to a temporary folder once both paths are checked.
 * QSettings::setPath does not reach QSettings objects that already exist, so the check has to run
 * before the first is made.
 */
#include "effects/framework/SettingsFileCheck.h"

#include "effects/framework/parameters/ProductIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace didora {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("SettingsFileCheck", text);
}

/// A free name beside `path` for the file moved aside.
QString SetAsideName(const QString& path)
{
    const QString base = path + QStringLiteral(".set-aside");
    QString candidate = base;
    for (int n = 2; n < 1000; ++n) {
        struct stat st;
        // lstat sees a dangling link as a taken name, where stat would report it missing. Only
        // ENOENT counts as free, so a name that cannot be examined is passed over.
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0 && errno == ENOENT)
            return candidate;
        // Tested by the next pass: n = 2 tests the bare name and sets "-2"; the last pass, n =
        // 999, tests "-998".
        candidate = base + QLatin1Char('-') + QString::number(n);
    }
    return QString();
}

/// Keeps this run's user settings in a private folder that goes with the process.
void UsePrivateSettingsFolder()
{
    // Static, so the folder outlasts this call; its destructor removes it at normal process exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/didora-settings-XXXXXX"));
    if (!folder.isValid())
        return;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

} // namespace

QString UserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QStringList SetAsideUnusableSettingsFiles()
{
    QStringList messages;
    const QString folder = UserSettingsFolder();
    if (folder.isEmpty())
        return messages;
    const QString maker = ProductIdentity::MakerName();
    const QStringList files = {folder + QLatin1Char('/') + maker + QLatin1Char('/') +
                                   ProductIdentity::ProductFolderName() + QStringLiteral(".conf"),
                               folder + QLatin1Char('/') + maker + QStringLiteral(".conf")};
    bool keepPrivate = false;
    for (const QString& path : files) {
        const QByteArray native = QFile::encodeName(path);
        struct stat link;
        if (::lstat(native.constData(), &link) != 0)
            continue; // missing: the defaults, and a new file when one is written
        struct stat st;
        const bool followed = ::stat(native.constData(), &st) == 0;
        // errno is still the one stat set. Other failures, such as a loop of links, fall through
        // and count as not regular.
        if (!followed && errno == ENOENT)
            continue; // a link to nothing reads as missing too
        const QString shown = QDir::toNativeSeparators(path);
        QString problem;
        // st is filled only when stat succeeded, so followed has to be tested first.
        if (!followed || !S_ISREG(st.st_mode))
            problem = Tr("The settings file %1 is not a regular file.").arg(shown);
        else if (st.st_size > kMaxSettingsFileSize)
            problem = Tr("The settings file %1 is %2 MB, far larger than any the program writes.")
                          .arg(shown)
                          .arg(st.st_size / (1024 * 1024));
        else
            continue;
        const QString aside = SetAsideName(path);
        // rename acts on a link itself and leaves its target alone.
        if (!aside.isEmpty() && std::rename(native.constData(), QFile::encodeName(aside).constData()) == 0) {
            messages << problem + QLatin1Char(' ') +
                            Tr("It was moved to %1, and the program starts with its default settings.")
                                .arg(QDir::toNativeSeparators(aside));
        } else {
            keepPrivate = true;
            messages << problem + QLatin1Char(' ') +
                            Tr("It cannot be moved aside: the program starts with its default settings and keeps "
                               "none of this session's settings.");
        }
    }
    if (keepPrivate)
        UsePrivateSettingsFolder();
    return messages;
}

} // namespace didora
