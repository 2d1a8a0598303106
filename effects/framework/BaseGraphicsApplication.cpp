#include "effects/framework/BaseGraphicsApplication.h"

#include "effects/framework/PreferenceStyles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>

#ifndef DIDORA_PRODUCT_VERSION
#define DIDORA_PRODUCT_VERSION ""
#endif

namespace didora {

namespace {

QMutex& OverrideMutex()
{
    static QMutex m;
    return m;
}

QString& LanguageOverride()
{
    static QString tag;
    return tag;
}

QString EnvironmentPath(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

} // namespace

QString BaseGraphicsApplication::ProductFolderName()
{
    return QStringLiteral("Didora 7");
}

QString BaseGraphicsApplication::MakerName()
{
    return QStringLiteral("Dodedida");
}

QString BaseGraphicsApplication::ProductDisplayName()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "Didora");
}

QString BaseGraphicsApplication::DefaultSettingName()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "Factory Default");
}

QString BaseGraphicsApplication::DefaultSettingCategory()
{
    return QString();
}

QString BaseGraphicsApplication::CommonAppDataFolder()
{
    // Relative entries are invalid by the XDG rules and are skipped.
    const QStringList dirs = EnvironmentPath("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& d : dirs) {
        if (QDir::isAbsolutePath(d))
            return QDir::cleanPath(QDir::fromNativeSeparators(d));
    }
    return QStringLiteral("/usr/local/share");
}

QString BaseGraphicsApplication::UserFolder()
{
    return UserFolderSetting();
}

QString BaseGraphicsApplication::ToLanguageTag(const QString& localeName)
{
    return localeName.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString BaseGraphicsApplication::UiLanguageTagFrom(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return QStringLiteral("en-us");
    const QString tag = ToLanguageTag(uiLanguages.first());
    // The C and POSIX locales name no language; they stand for the default.
    if (tag.isEmpty() || tag == QLatin1String("c") || tag == QLatin1String("posix"))
        return QStringLiteral("en-us");
    return tag;
}

QString BaseGraphicsApplication::UiLanguageTag()
{
    {
        QMutexLocker lock(&OverrideMutex());
        if (!LanguageOverride().isEmpty())
            return LanguageOverride();
    }
    return UiLanguageTagFrom(QLocale::system().uiLanguages());
}

void BaseGraphicsApplication::SetUiLanguageOverride(const QString& tag)
{
    QMutexLocker lock(&OverrideMutex());
    LanguageOverride() = tag;
}

bool BaseGraphicsApplication::MakePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool BaseGraphicsApplication::MakePathIn(QDir dir, const QString& path)
{
    const QString full = path.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(path);
    dir.mkpath(full);
    return QFileInfo(full).isDir();
}

QString UserAppDataFolder()
{
    QString folder = EnvironmentPath("XDG_DATA_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        folder = home + QStringLiteral("/.local/share");
    }
    folder = QDir::cleanPath(folder);
    QDir().mkpath(folder);
    return folder;
}

QString ProductVersionString()
{
    const QString v = QStringLiteral(DIDORA_PRODUCT_VERSION);
    return v.isEmpty() ? QStringLiteral("?.?.?") : v;
}

} // namespace didora
