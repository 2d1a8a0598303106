/*
 * Turns one effect's older "*.f1s" files into user presets and builds the HTML report about them.
 * Each source file starts from a shared base map, takes in its own values through ReadSettingsXml
 * and UpgradeParameters, and is written by WritePresetFile if its target path is usable and still
 * free. Names of written and failed files collect in two strings, from which the report is put
 * together after the loop. The early checks must pass first: they leave the report untouched.
 */
#include "ui/presets/PreviousVersionImport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/PresetCodes.h"
#include "ui/presets/SettingFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

namespace didora {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("PreferencesDialog", text);
}

// One line of a report list: the file's base name (up to its first point),
// escaped so that a name like "<b>&" shows as written.
QString ListEntry(const QFileInfo& source)
{
    // Only the base name is shown, so "Soft.f1s" and "Soft.v2.f1s" both appear as "Soft".
    return QLatin1Char(' ') + source.baseName().toHtmlEscaped() + QStringLiteral("<br>");
}

// The whole file as text; false for anything that is not a readable regular
// file of at most the preset document limit.
bool ReadSourceText(const QFileInfo& source, QString& text)
{
    QFile file(source.absoluteFilePath());
    if (!source.isFile() || source.size() > kMaxPresetDocumentSize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Asking for one byte beyond the limit exposes a file that grew after the size check: the
    // extra byte makes the next test fail it instead of passing on a cut-off text.
    const QByteArray bytes = file.read(kMaxPresetDocumentSize + 1);
    if (bytes.size() > kMaxPresetDocumentSize)
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

// Every default, overlaid with the factory neutral preset when it reads.
ParameterMap BaseMap(GeneralFilter& bridge)
{
    ParameterMap base = NewParameterMap();
    bridge.filter->FillDefaults(base);
    const QString neutral =
        SettingFilePath(QString(), ProductIdentity::DefaultSettingName(), bridge.FactorySettingsFolder(),
                        bridge.filter->InternalName(), QString(), false);
    if (!neutral.isEmpty()) {
        // Reads into a copy, so a failed read cannot leave the defaults partly overwritten.
        ParameterMap read = base;
        if (ReadPresetFile(neutral, read))
            base = read;
    }
    return base;
}

} // namespace

bool ImportPreviousVersionPresets(const QString& effectFolderName, QString& report)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge || !bridge->filter)
        return false;
    Filter& filter = *bridge->filter;
    // The effect folder becomes part of paths: only the composite's own names.
    if (effectFolderName.isEmpty() || !filter.InternalNames().contains(effectFolderName))
        return false;

    QSettings settings;
    // Only read here, and used only for the report's wording; it does not stop a second import.
    const bool importedBefore = settings
                                    .value(QString(PreferenceKeys::FilterDialogGroup) + QLatin1Char('/') +
                                               QString(PreferenceKeys::UserSettingsImported),
                                           false)
                                    .toBool();

    const ParameterMap base = BaseMap(*bridge);
    QFileInfoList sources;
    for (const QString& folder : filter.LegacySettingsList(effectFolderName)) {
        // Files come sorted by name within each folder, folders in list order. If two sources lead
        // to one target, the first written wins and the later one is skipped.
        const QDir dir(folder, QStringLiteral("*.f1s"), QDir::Name, QDir::Files);
        if (dir.exists())
            sources.append(dir.entryInfoList());
    }

    const QString productFolder = filter.InternalName();
    const QString language = ProductIdentity::UiLanguageTag();
    QString failures;
    QString successes;
    for (const QFileInfo& source : sources) {
        const QString userRoot = bridge->UserSettingsFolder();
        ProductIdentity::MakePath(userRoot + QLatin1Char('/') + productFolder);
        QString text;
        if (!ReadSourceText(source, text)) {
            failures += ListEntry(source);
            UiUsageCounts()[QStringLiteral("ImportedSettings")] += 1;
            continue;
        }
        // A fresh copy for each file: what a file does not set keeps the base value, not that of
        // the file before it.
        ParameterMap map = base;
        QString log;
        const bool read = filter.ReadSettingsXml(text, effectFolderName, map, log);
        // Runs even after a failed read, but the map is then discarded because the target stays
        // empty.
        filter.UpgradeParameters(map, effectFolderName);
        const QString name = map.value(kSettingNamesCode).toMap().value(language).toString();
        const QString category = map.value(kSettingCategoriesCode).toMap().value(language).toString();
        // A setting without a name in the interface language has no file
        // name of its own: it is reported rather than written as ".f1s".
        const QString target = read && !name.trimmed().isEmpty()
                                   ? SettingFilePath(category, name, userRoot, productFolder, effectFolderName, false)
                                   : QString();
        // Empty after a failed read, for a blank name, or when SettingFilePath refuses the file
        // name, for instance over 255 bytes.
        if (target.isEmpty()) {
            failures += ListEntry(source);
            UiUsageCounts()[QStringLiteral("ImportedSettings")] += 1;
            continue;
        }
        ProductIdentity::MakePath(QFileInfo(target).absolutePath());
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to keep
        // that entry too. Skipped files enter neither list nor the count.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue; // imported before, or a user preset of that name: kept
        if (WritePresetFile(target, map, productFolder))
            successes += ListEntry(source);
        else
            failures += ListEntry(source);
        // Counts failures as well as successes: with one file written, one skipped and one
        // unreadable, the count rises by 2.
        UiUsageCounts()[QStringLiteral("ImportedSettings")] += 1;
    }

    const QString heading =
        Tr("<p style=\"font-size : large;\">Results for folder \"%1\":</p>").arg(effectFolderName.toHtmlEscaped());
    if (!failures.isEmpty()) {
        report += heading;
        report += (importedBefore ? Tr("<p style=\"font-size : large;\">The following settings could not be "
                                       "upgraded:</p><br>%1<br>")
                                  : Tr("<p style=\"font-size : large;\">The automated settings upgrader failed on "
                                       "the following settings:</p><br>%1<br>"))
                      .arg(failures);
    }
    if (!successes.isEmpty()) {
        report += heading;
        report += (importedBefore ? Tr("<p style=\"font-size : large;\">The following settings were upgraded "
                                       "successfully:</p><br>%1<br>")
                                  : Tr("<p style=\"font-size : large;\">The following settings were automatically "
                                       "upgraded:</p><br>%1<br>"))
                      .arg(successes);
    } else if (importedBefore) {
        // Also reached when files failed but none was written, so this can follow a failure list.
        // On a first import with nothing to tell, the report stays unchanged.
        report += heading;
        report += Tr("<p style=\"font-size : large;\">No new settings were found.</p>");
    }
    return !successes.isEmpty();
}

} // namespace didora
