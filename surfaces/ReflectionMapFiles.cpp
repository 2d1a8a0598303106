/*
 * Builds the product folder paths from the base folders ProductIdentity reports, and resolves a
 * map's name to a file inside them. FactoryProductFolder and UserProductFolder feed
 * ReflectionMapFolderPath, which ResolveReflectionMapFile uses both to place a relative name and
 * to bound the result. An empty text stands for failure at each step, so it is tested before
 * anything is appended to it. Nothing is cached, so a later call can answer differently once
 * folders change.
 */
#include "surfaces/ReflectionMapFiles.h"

#include "effects/framework/parameters/ProductIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace didora {

namespace {

QString ProductSubfolder()
{
    return ProductIdentity::MakerName() + QLatin1Char('/') + ProductIdentity::ProductFolderName();
}

/// The canonical form of an existing folder, or an empty text.
QString CanonicalFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    const QFileInfo info(folder);
    if (!info.isDir())
        return QString();
    return info.canonicalFilePath();
}

/// True when `canonicalFile` names a regular file directly or deeper inside
/// `canonicalFolder` (both canonical).
bool InsideFolder(const QString& canonicalFile, const QString& canonicalFolder)
{
    if (canonicalFile.isEmpty() || canonicalFolder.isEmpty())
        return false;
    // The closing slash keeps sibling folders out: with "/a/Maps" as the folder,
    // "/a/MapsOld/x.png" starts with the folder's text but not with "/a/Maps/".
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder
                                                                      : canonicalFolder + QLatin1Char('/');
    return canonicalFile.startsWith(prefix) && canonicalFile.size() > prefix.size();
}

} // namespace

QString FactoryProductFolder()
{
    const QString common = ProductIdentity::CommonAppDataFolder();
    if (common.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(common + QLatin1Char('/') + ProductSubfolder());
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString UserProductFolder()
{
    const QString user = ProductIdentity::UserFolder();
    if (user.isEmpty() || !QDir::isAbsolutePath(user))
        return QString();
    return QDir::cleanPath(user + QLatin1Char('/') + ProductSubfolder());
}

QString ReflectionMapFolderPath(bool factory)
{
    const QString product = factory ? FactoryProductFolder() : UserProductFolder();
    if (product.isEmpty())
        return QString();
    return product + QStringLiteral("/ReflectionMaps");
}

QString ResolveReflectionMapFile(const ReflectionMapSpec& spec)
{
    const QString& name = spec.name;
    if (name.isEmpty() || name.contains(QChar(0)))
        return QString();

    QString candidate;
    QStringList allowed;
    if (QDir::isAbsolutePath(name)) {
        candidate = name;
        // An absolute name may lie in either folder, whatever spec.factory says. A folder that
        // does not exist adds an empty entry, which InsideFolder refuses.
        allowed << CanonicalFolder(ReflectionMapFolderPath(true)) << CanonicalFolder(ReflectionMapFolderPath(false));
    } else {
        const QString folder = ReflectionMapFolderPath(spec.factory);
        if (folder.isEmpty())
            return QString();
        candidate = folder + QLatin1Char('/') + name;
        allowed << CanonicalFolder(folder);
    }

    const QFileInfo info(candidate);
    // Resolving links and ".." first lets the containment test see the real location, so a
    // relative "../x.png" fails it even when that file exists.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QString();
    for (const QString& folder : allowed) {
        if (InsideFolder(canonical, folder))
            return canonical;
    }
    return QString();
}

} // namespace didora
