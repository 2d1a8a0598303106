/*
 * Builds escaped preset file names and locates the data folders. Both folder lookups append the
 * same VendorProductPath, but the factory one gives up when it is absent, while the user one tries
 * to create it and falls back to its base. UserDataFolder and ProductFolderIn share
 * UserDataFolderIn and differ in where the base comes from and whether a warning may appear.
 * ResolvePathInside stands apart: it asks the file system, so it can only confirm paths that
 * already exist.
 */
#include "effects/framework/PresetNames.h"

#include "effects/framework/UserWarning.h"
#include "effects/framework/parameters/ProductIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace didora {

QString EscapeFileNameCharacters(const QString& text)
{
    // No replacement text holds a character that a later entry looks for, so an escape is never
    // escaped again: "a/b?" becomes "a-5-b-9-". Three blanks become "_ ", the odd one staying.
    static const struct {
        const char* from;
        const char* to;
    } kEscapes[] = {
        {"\\", "-1-"}, {":", "-2-"}, {"<", "-3-"}, {">", "-4-"}, {"/", "-5-"}, {"|", "-6-"},
        {"\"", "-7-"}, {"*", "-8-"}, {"?", "-9-"}, {"'", "-10-"}, {"  ", "_"},
    };
    QString result = text;
    for (const auto& e : kEscapes)
        result.replace(QLatin1String(e.from), QLatin1String(e.to), Qt::CaseSensitive);
    return result;
}

QString PresetFileName(const QString& category, const QString& name)
{
    const QString trimmed = name.trimmed();
    const QString file = category.isEmpty() ? trimmed + QStringLiteral(".f1s")
                                            : category + QStringLiteral("__") + trimmed + QStringLiteral(".f1s");
    return EscapeFileNameCharacters(file);
}

QString VendorProductPath()
{
    return ProductIdentity::MakerName() + QLatin1Char('/') + ProductIdentity::ProductFolderName();
}

QString FactoryDataFolder()
{
    const QString common = ProductIdentity::CommonAppDataFolder();
    if (common.isEmpty())
        return QString();
    QDir dir(common);
    if (!dir.cd(VendorProductPath()))
        return QString();
    return dir.absolutePath();
}

QString UserDataFolderIn(const QString& base, bool warnWhenUnusable)
{
    QString folder;
    if (!base.isEmpty()) {
        const QString product = VendorProductPath();
        // The outcome of this attempt is not looked at here; the cd below decides between the
        // product folder and the base.
        if (!QFileInfo(QDir(base).filePath(product)).isDir())
            ProductIdentity::MakePath(base + QLatin1Char('/') + product);
        QDir dir(base);
        folder = dir.cd(product) ? dir.absolutePath() : QDir(base).absolutePath();
    }
    if (warnWhenUnusable && (folder.isEmpty() || !ProductIdentity::MakePath(folder))) {
        UserWarning warning;
        warning.title = QStringLiteral("Didora");
        warning.text = QCoreApplication::translate(
                           "GeneralFilter", "Unable to access user folder '%1'. No user content will be loaded. "
                                            "Check that the user folder can be accessed and restart the program.")
                           .arg(folder);
        ReportUserWarning(warning);
    }
    return folder;
}

QString UserDataFolder()
{
    // Cleared on the first call whether or not a warning was shown, so a folder that becomes
    // unusable later is not reported.
    static bool firstCall = true;
    const bool warn = firstCall;
    firstCall = false;
    return UserDataFolderIn(ProductIdentity::UserFolder(), warn);
}

QString ProductFolderIn(const QString& base)
{
    return UserDataFolderIn(base, false);
}

QString ResolvePathInside(const QString& folder, const QString& relativePath)
{
    if (folder.isEmpty() || folder.contains(QChar(0)) || relativePath.contains(QChar(0)))
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    const QString candidate = QFileInfo(folder + QLatin1Char('/') + relativePath).canonicalFilePath();
    if (candidate.isEmpty())
        return QString();
    // The closing slash keeps a sibling out: with root "/a/b", "/a/bc/x" does not start with
    // "/a/b/". A root such as "/" already ends in one.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // The size test refuses the folder itself when the root already ends in a slash and so equals
    // the prefix.
    if (!candidate.startsWith(prefix) || candidate.size() == prefix.size())
        return QString();
    return candidate;
}

} // namespace didora
