/*
 * Load resolves the product's preset folder, reads the named preset from it or, failing that, from
 * the effect folder that holds it, and hands the parameters to the bridge. CandidateFiles does
 * that second search and returns every match, so that Load can tell none, one and several apart.
 * The error text is filled in before the first check and cleared only on success, so an early
 * return already carries a message.
 */
#include "app/PresetLookup.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/ParameterMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace didora {

namespace {

// Makes "Brushed Metal" and "BrushedMetal" compare equal, both as "brushedmetal"; tabs and other
// white space stay.
QString Folded(const QString& text)
{
    QString folded = text.toLower();
    folded.remove(QLatin1Char(' '));
    return folded;
}

} // namespace

QStringList PresetLookup::CandidateFiles(const QString& presetFolder, const QStringList& effectFolders,
                                         const QString& category, const QString& name)
{
    QString effect;
    QString plainCategory = category;
    const int slash = category.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        // The cut is at the first slash: "BrushedMetal/Brushed" gives the effect "brushedmetal"
        // and the category "Brushed". With nothing before the slash, effect stays empty and no
        // folder is filtered out.
        effect = Folded(category.left(slash));
        plainCategory = category.mid(slash + 1);
    }
    const QString fileName = PresetFileName(plainCategory, name);
    QStringList found;
    for (const QString& folder : effectFolders) {
        if (folder.isEmpty() || (!effect.isEmpty() && Folded(folder) != effect))
            continue;
        // Folder and file name are resolved one after the other, so a file name cannot climb from
        // one effect folder into its neighbour.
        const QString effectFolder = ResolvePathInside(presetFolder, folder);
        if (effectFolder.isEmpty())
            continue;
        const QString path = ResolvePathInside(effectFolder, fileName);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            found << path;
    }
    return found;
}

KWResult PresetLookup::Load(GeneralFilter& bridge, const PresetSpec& spec, QString& error, ParameterMap* presetRead)
{
    const QString kind = spec.factory ? QCoreApplication::translate("PresetLookup", "factory")
                                      : QCoreApplication::translate("PresetLookup", "user");
    error = QCoreApplication::translate("PresetLookup",
                                        "The %1 preset \"%2\" of the category \"%3\" could not be found.")
                .arg(kind, spec.name, spec.category);
    if (!bridge.filter)
        return KWResult::Failed;
    const QString dataFolder = spec.factory ? bridge.FactorySettingsFolder() : bridge.UserSettingsFolder();
    if (dataFolder.isEmpty())
        return KWResult::Failed;
    const QString presetFolder = ResolvePathInside(dataFolder, bridge.filter->InternalName());
    if (presetFolder.isEmpty())
        return KWResult::Failed;

    // Where the bridge itself reads presets first: the preset folder.
    ParameterMap map = NewParameterMap();
    QString path = ResolvePathInside(presetFolder, PresetFileName(spec.category, spec.name));
    // A file that exists here but cannot be read also leads to the search, and if that finds
    // nothing the message stays the "could not be found" one.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !ReadPresetFile(path, map)) {
        const QStringList found =
            CandidateFiles(presetFolder, bridge.filter->InternalNames(), spec.category, spec.name);
        if (found.isEmpty())
            return KWResult::Failed;
        if (found.size() > 1) {
            QStringList effects;
            for (const QString& candidate : found)
                effects << QFileInfo(candidate).dir().dirName();
            // The values go in through one arg call, which replaces the markers in a single pass,
            // so a "%1" inside a preset name is not expanded.
            error = QCoreApplication::translate("PresetLookup",
                                                "The %1 preset \"%2\" of the category \"%3\" exists for several "
                                                "effects (%4); name the effect in front of the category, as in "
                                                "\"%5/%3\".")
                        .arg(kind, spec.name, spec.category, effects.join(QStringLiteral(", ")), effects.first());
            return KWResult::Failed;
        }
        path = found.first();
        // A fresh map keeps anything a failed first read left behind out of the setting.
        map = NewParameterMap();
        if (!ReadPresetFile(path, map)) {
            error = QCoreApplication::translate("PresetLookup", "The preset file '%1' could not be read.").arg(path);
            return KWResult::Failed;
        }
    }
    if (bridge.SetParameters(map).Code() != KWResult::Done) {
        error = QCoreApplication::translate("PresetLookup", "The preset file '%1' could not be applied.").arg(path);
        return KWResult::Failed;
    }
    if (presetRead)
        *presetRead = map;
    error.clear();
    return KWResult::Done;
}

} // namespace didora
