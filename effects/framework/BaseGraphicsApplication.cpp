/*
 * Sets up the Qt application object and answers static queries about the product's names, folders
 * and interface language. The constructor depends on its order: identity first, then the search
 * paths, then the style sheet and translations that are looked up through those paths. Search
 * paths are a base folder plus one shared maker/product subfolder, and the same two names select
 * the system-wide settings that hold the Flickr values. Environment variables are read again on
 * each call, while the language override is shared between threads behind a mutex.
 */
#include "effects/framework/BaseGraphicsApplication.h"

#include "effects/framework/PreferenceStyles.h"
#include "image/qt/AssertionReceiver.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QRegularExpression>
#include <QSettings>

#include <cstdlib>

#ifndef DIDORA_PRODUCT_VERSION
#define DIDORA_PRODUCT_VERSION ""
#endif

namespace didora {

namespace {

// Being local to the function, the mutex is constructed on first use, which C++ makes thread-safe,
// so it is ready even for a caller that runs during static initialisation.
QMutex& OverrideMutex()
{
    static QMutex m;
    return m;
}

// Hands out a reference to the shared string itself, so callers must hold OverrideMutex for as
// long as they use it.
QString& LanguageOverride()
{
    static QString tag;
    return tag;
}

// An unset variable and an empty one both give empty text, so callers need a single isEmpty test
// to apply their default.
QString EnvironmentPath(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

QString ProductSubfolder()
{
    return QLatin1Char('/') + BaseGraphicsApplication::MakerName() + QLatin1Char('/') +
           BaseGraphicsApplication::ProductFolderName();
}

/// A value of the system-scope settings that must match `pattern` whole;
/// empty text otherwise.
QString SystemSetting(const QString& key, const QString& pattern)
{
    // Maker and product are passed explicitly, so the lookup works without an application object
    // having set the names first.
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope, BaseGraphicsApplication::MakerName(),
                       BaseGraphicsApplication::ProductFolderName());
    const QString value = settings.value(key).toString().trimmed();
    // Anchoring makes the pattern cover the whole value: with "[0-9a-f]{32}", 33 hexadecimal
    // digits are rejected rather than matched in part. A missing key reads as empty text, which
    // none of the patterns used here accepts.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(value).hasMatch() ? value : QString();
}

} // namespace

BaseGraphicsApplication::BaseGraphicsApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(MakerName());
    setOrganizationDomain(OrganizationDomain());
    setApplicationName(ProductFolderName());

    // Must come before the style sheet and translations below, since the "AppData:" prefix
    // resolves only once it is registered.
    QDir::setSearchPaths(QStringLiteral("AppData"), QStringList() << AppDataSearchPath());
    QDir::setSearchPaths(QStringLiteral("UserData"), UserDataSearchPaths());

    initApplicationStyle();

    if (m_productTranslator.load(QLocale::system(), ProductFolderName(), QStringLiteral("_"),
                                 QStringLiteral("AppData:/")))
        installTranslator(&m_productTranslator);
    // Qt searches translators in reverse order of installation, so this one is asked before the
    // product's. A translator whose load fails is not installed.
    if (m_qtTranslator.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"), QStringLiteral("AppData:/")))
        installTranslator(&m_qtTranslator);
}

BaseGraphicsApplication::~BaseGraphicsApplication()
{
    // Runs while the QApplication base is still whole, before the translator members are
    // destroyed. Removing one that was never installed does no harm.
    removeTranslator(&m_qtTranslator);
    removeTranslator(&m_productTranslator);
}

Qt::WindowFlags BaseGraphicsApplication::MainWindowFlags()
{
    // CustomizeWindowHint switches off the default title bar hints, so just the ones listed here
    // apply.
    return Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
}

boost::shared_ptr<FilterWindow> BaseGraphicsApplication::CreateMainWindow(QWidget* parent, bool plain)
{
    Q_UNUSED(parent);
    Q_UNUSED(plain);
    // Callers must test the result before using it, because this base version ignores both
    // arguments.
    return boost::shared_ptr<FilterWindow>();
}

QStringList BaseGraphicsApplication::SupportedSuffixes()
{
    return QStringList() << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("tif")
                         << QStringLiteral("tiff");
}

QString BaseGraphicsApplication::AppDataSearchPath()
{
    return CommonAppDataFolder() + ProductSubfolder();
}

QStringList BaseGraphicsApplication::UserDataSearchPaths()
{
    return QStringList() << UserFolderSetting() + ProductSubfolder() << UserAppDataFolder() + ProductSubfolder();
}

void BaseGraphicsApplication::initApplicationStyle()
{
    // The file on disk comes first so that it can replace the compiled-in sheet. The first one
    // that opens ends the search, even if it is empty, which then clears the current style.
    for (const QString& name : {QStringLiteral("AppData:styles/gray.txt"), QStringLiteral(":styles/gray.txt")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            setStyleSheet(QString::fromUtf8(file.readAll()));
            return;
        }
    }
}

void BaseGraphicsApplication::KWAssertFailed(const QString& fileName, unsigned int lineNumber,
                                             const QString& function, void* result)
{
    AssertionReceiver::AssertFailed(fileName, lineNumber, function, result);
}

QString BaseGraphicsApplication::CopyrightText()
{
    QString legal = QStringLiteral("Copyright (c) 2024 Dodedida Software Ltd. All rights reserved.");
    // The sign is inserted by its code point, which keeps this source file plain ASCII.
    legal.replace(QStringLiteral("(c)"), QString(QChar(0x00A9)));
    // The three-argument arg() fills all places in one pass, so a "%" inside an inserted text is
    // not taken for a place marker. The numbers follow the arguments, not the reading order, and
    // translators may reorder them.
    return tr("%1\n\n%3 is a trademark of %2. All other trademarks are the property of their respective owners.")
        .arg(legal, QStringLiteral("Dodedida Software Ltd."), QStringLiteral("Didora"));
}

QString BaseGraphicsApplication::HelpUrl()
{
    return tr("https://www.dodedida.com/didora7/help/");
}

QIcon BaseGraphicsApplication::WindowIcon()
{
    // Pixmaps need a GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    // An image that is not compiled in loads as a null pixmap, which QIcon leaves out, so the
    // other sizes still work.
    QIcon icon(QPixmap(QStringLiteral(":/icons/app_128.png")));
    for (const char* name : {":/icons/app_48.png", ":/icons/app_24.png", ":/icons/app_16.png"})
        icon.addPixmap(QPixmap(QString::fromLatin1(name)), QIcon::Normal, QIcon::Off);
    return icon;
}

QString BaseGraphicsApplication::OrganizationDomain()
{
    return QStringLiteral("dodedida.com");
}

QString BaseGraphicsApplication::FlickrApiKey()
{
    return SystemSetting(QStringLiteral("Flickr/ApiKey"), QStringLiteral("[0-9a-f]{32}"));
}

QString BaseGraphicsApplication::FlickrSharedSecret()
{
    return SystemSetting(QStringLiteral("Flickr/SharedSecret"), QStringLiteral("[0-9a-f]{16}"));
}

QString BaseGraphicsApplication::FlickrGroupId()
{
    return SystemSetting(QStringLiteral("Flickr/GroupId"), QStringLiteral("[0-9A-Za-z@_-]{1,64}"));
}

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
    // The XDG base-directory rule: the entries are searched in order and the
    // first that holds the product's folder wins; when none does, the first
    // entry stands (the folder is then "not found" there). Relative entries
    // are invalid by the same rules and are skipped.
    QString list = EnvironmentPath("XDG_DATA_DIRS");
    // For example, "share:/opt/share:/usr/share" skips "share" as relative. If just /usr/share
    // holds the product folder, that is the result; if neither does, it is /opt/share.
    if (list.isEmpty())
        list = QStringLiteral("/usr/local/share:/usr/share");
    QString first;
    for (const QString& d : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(d))
            continue;
        const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(d));
        if (QFileInfo(folder + ProductSubfolder()).isDir())
            return folder;
        if (first.isEmpty())
            first = folder;
    }
    // Reached with `first` empty when the list had no absolute entry at all, such as "share:data".
    return first.isEmpty() ? QStringLiteral("/usr/local/share") : first;
}

QString BaseGraphicsApplication::UserFolder()
{
    return UserFolderSetting();
}

QString BaseGraphicsApplication::ToLanguageTag(const QString& localeName)
{
    // Only case and underscores change; an encoding suffix would stay, so "de_DE.UTF-8" gives
    // "de-de.utf-8".
    return localeName.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString BaseGraphicsApplication::UiLanguageTagFrom(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return QStringLiteral("en-us");
    // Later entries are not consulted: the list "C", "de-DE" gives "en-us", not "de-de".
    const QString tag = ToLanguageTag(uiLanguages.first());
    // The C and POSIX locales name no language; they stand for the default.
    if (tag.isEmpty() || tag == QLatin1String("c") || tag == QLatin1String("posix"))
        return QStringLiteral("en-us");
    return tag;
}

QString BaseGraphicsApplication::UiLanguageTag()
{
    {
        // The inner block releases the mutex before the system locale is queried. The override is
        // copied into the return value while the lock is still held.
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
    // The result of mkpath is ignored because the check that follows decides: an existing folder
    // gives true, a regular file at that path gives false.
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool BaseGraphicsApplication::MakePathIn(QDir dir, const QString& path)
{
    // An empty path means `dir` itself, and an absolute one is used as it stands, without regard
    // to `dir`.
    const QString full = path.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(path);
    dir.mkpath(full);
    return QFileInfo(full).isDir();
}

QString UserAppDataFolder()
{
    QString folder = EnvironmentPath("XDG_DATA_HOME");
    // A relative value is treated like an unset one, as it would otherwise depend on the current
    // directory.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        folder = home + QStringLiteral("/.local/share");
    }
    folder = QDir::cleanPath(folder);
    // The path is returned even when the folder could not be created, so callers that write there
    // must handle that failure themselves.
    QDir().mkpath(folder);
    return folder;
}

QString ProductVersionString()
{
    // DIDORA_PRODUCT_VERSION must expand to a quoted string literal, since QStringLiteral works at
    // compile time.
    const QString v = QStringLiteral(DIDORA_PRODUCT_VERSION);
    return v.isEmpty() ? QStringLiteral("?.?.?") : v;
}

} // namespace didora
