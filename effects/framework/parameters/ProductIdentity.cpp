/*
 * Builds the product's data search paths, reads its stored folder and credentials, and derives the
 * interface language tag. A base folder, taken from the XDG variables or the user's preference, is
 * joined with one maker/product suffix, and the settings stores are opened under the same two
 * names, so changing either name moves both the folders and the settings. Apart from the language
 * override, which a mutex guards, no result is kept: environment and settings are read again on
 * each call.
 */
#include "effects/framework/parameters/ProductIdentity.h"

#include "effects/framework/parameters/SettingsKeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>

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

// Holds the override text behind UiLanguageTag. Hold OverrideMutex for as long as the returned
// reference is used, since it refers to the shared string itself.
QString& LanguageOverride()
{
    static QString tag;
    return tag;
}

QString EnvironmentPath(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

QString ProductSubfolder()
{
    return QLatin1Char('/') + ProductIdentity::MakerName() + QLatin1Char('/') + ProductIdentity::ProductFolderName();
}

/// A value of the system-scope settings that must match `pattern` whole;
/// empty text otherwise.
QString SystemSetting(const QString& key, const QString& pattern)
{
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, ProductIdentity::MakerName(),
                       ProductIdentity::ProductFolderName());
    const QString value = settings.value(key).toString().trimmed();
    // Anchoring makes the pattern cover the whole trimmed text: 33 hexadecimal digits against
    // "[0-9a-f]{32}" give empty text, not the first 32.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(value).hasMatch() ? value : QString();
}

} // namespace

QString ProductIdentity::AppDataSearchPath()
{
    return CommonAppDataFolder() + ProductSubfolder();
}

QStringList ProductIdentity::UserDataSearchPaths()
{
    // While no user folder is stored, UserFolderSetting falls back to UserAppDataFolder and both
    // entries are the same path, so callers can meet a preset folder twice.
    return QStringList() << UserFolderSetting() + ProductSubfolder() << UserAppDataFolder() + ProductSubfolder();
}

QString ProductIdentity::OrganizationDomain()
{
    return QStringLiteral("dodedida.com");
}

QString ProductIdentity::FlickrApiKey()
{
    return SystemSetting(QStringLiteral("Flickr/ApiKey"), QStringLiteral("[0-9a-f]{32}"));
}

QString ProductIdentity::FlickrSharedSecret()
{
    return SystemSetting(QStringLiteral("Flickr/SharedSecret"), QStringLiteral("[0-9a-f]{16}"));
}

QString ProductIdentity::FlickrGroupId()
{
    return SystemSetting(QStringLiteral("Flickr/GroupId"), QStringLiteral("[0-9A-Za-z@_-]{1,64}"));
}

QString ProductIdentity::ProductFolderName()
{
    return QStringLiteral("Didora 7");
}

QString ProductIdentity::MakerName()
{
    return QStringLiteral("Dodedida");
}

QString ProductIdentity::ProductDisplayName()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "Didora");
}

QString ProductIdentity::DefaultSettingName()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "Factory Default");
}

QString ProductIdentity::DefaultSettingCategory()
{
    return QString();
}

QString ProductIdentity::CommonAppDataFolder()
{
    // The entries are searched in order and the first that holds the
    // product's folder wins; when none does, the first entry stands (the
    // folder is then "not found" there). A relative entry, as in
    // XDG_DATA_DIRS=build/share from a source tree, is taken from the
    // working directory, where the user who set it stands.
    QString list = EnvironmentPath("XDG_DATA_DIRS");
    // An unset variable and one set to empty text both arrive here as empty and take the default
    // list.
    if (list.isEmpty())
        list = QStringLiteral("/usr/local/share:/usr/share");
    QString first;
    for (const QString& d : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // An absolute entry passes through absoluteFilePath unchanged; cleanPath then drops
        // doubled and trailing slashes, so the suffix can be appended directly.
        const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(d)));
        if (QFileInfo(folder + ProductSubfolder()).isDir())
            return folder;
        if (first.isEmpty())
            first = folder;
    }
    // Still empty when the list held nothing but colons, because empty parts are skipped.
    return first.isEmpty() ? QStringLiteral("/usr/local/share") : first;
}

QString ProductIdentity::UserFolder()
{
    return UserFolderSetting();
}

QString ProductIdentity::ToLanguageTag(const QString& localeName)
{
    return localeName.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString ProductIdentity::UiLanguageTagFrom(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return QStringLiteral("en-us");
    const QString tag = ToLanguageTag(uiLanguages.first());
    // The C and POSIX locales name no language; they stand for the default.
    if (tag.isEmpty() || tag == QLatin1String("c") || tag == QLatin1String("posix"))
        return QStringLiteral("en-us");
    return tag;
}

QString ProductIdentity::UiLanguageTag()
{
    {
        // The inner block releases the lock before the system locale is queried; the returned text
        // is copied while the lock is still held.
        QMutexLocker lock(&OverrideMutex());
        if (!LanguageOverride().isEmpty())
            return LanguageOverride();
    }
    return UiLanguageTagFrom(QLocale::system().uiLanguages());
}

void ProductIdentity::SetUiLanguageOverride(const QString& tag)
{
    QMutexLocker lock(&OverrideMutex());
    LanguageOverride() = tag;
}

bool ProductIdentity::MakePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The result of mkpath is left aside because the check below decides: a plain file already at
    // this path gives false, an existing folder true.
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool ProductIdentity::MakePathIn(QDir dir, const QString& path)
{
    // An empty path means `dir` itself, and an absolute path ignores `dir`.
    const QString full = path.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(path);
    dir.mkpath(full);
    return QFileInfo(full).isDir();
}

QString UserAppDataFolder()
{
    QString folder = EnvironmentPath("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated as if it were unset, unlike the relative entries
    // CommonAppDataFolder accepts.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        folder = home + QStringLiteral("/.local/share");
    }
    folder = QDir::cleanPath(folder);
    // Creation is attempted on each call and its outcome is not reported, so a returned path may
    // still not exist.
    QDir().mkpath(folder);
    return folder;
}

QString ProductVersionString()
{
    const QString v = QStringLiteral(DIDORA_PRODUCT_VERSION);
    return v.isEmpty() ? QStringLiteral("?.?.?") : v;
}

QString UserFolderSetting()
{
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    // The default argument is evaluated even when a preference is stored, so this call also
    // creates the per-user data folder.
    return settings.value(PreferenceKeys::UserFolder, UserAppDataFolder()).toString();
}

} // namespace didora
