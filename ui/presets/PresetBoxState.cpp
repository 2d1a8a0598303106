/*
 * Converts between a preset box's value text and the mode, file and names behind it.
 * ParseValueText splits the text, ResolveNames reads the names from the file that FilePath derives
 * from mode, sub-folder and file name, and ValueText joins prefix and file name again. Empty names
 * are looked up on demand, so the getters may read the disk and need the mode and file name to be
 * right first.
 */
#include "ui/presets/PresetBoxState.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "ui/presets/SettingFiles.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace didora {

QString PresetBoxState::CustomText()
{
    return QCoreApplication::translate("QObject", "Custom");
}

QString PresetBoxState::Prefix(int mode)
{
    // The trailing blank is part of each prefix: ParseValueText adds one to the text's first word
    // before comparing, so a prefix may hold no other blank.
    switch (mode) {
    case Factory:
        return QStringLiteral("Factory: ");
    case User:
        return QStringLiteral("User: ");
    case CustomFactory:
        return QStringLiteral("Custom_Factory: ");
    case Custom:
        return QStringLiteral("Custom: ");
    default:
        return QString();
    }
}

QString PresetBoxState::FilePath() const
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    if (!bridge)
        return QString();
    QString folder;
    if (mode == Factory || mode == CustomFactory)
        folder = bridge->FactorySettingsFolder();
    else if (mode == User || mode == Custom)
        folder = bridge->UserSettingsFolder();
    else
        return QString();
    const QString name = fileName + QStringLiteral(".f1s");
    // The escapes leave no "/" in the name; a control character or an
    // over-long name cannot be a file name at all.
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || !IsUsableFileName(name))
        return QString();
    return folder + QLatin1Char('/') + subFolder + QLatin1Char('/') + name;
}

void PresetBoxState::ParseValueText(const QString& boxSubFolder, const QString& text)
{
    mode = Factory;
    displayName.clear();
    fileName.clear();
    category.clear();
    subFolder = boxSubFolder;
    if (text.isEmpty())
        return;
    // "User:  Soft   Glow" splits into "User:", "Soft" and "Glow"; the first gives the mode User,
    // the rest is joined as "Soft Glow".
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString first = words.value(0);
    int parsed = -1;
    for (int m : {Factory, User, Custom, CustomFactory}) {
        if (first + QLatin1Char(' ') == Prefix(m))
            parsed = m;
    }
    if (parsed < 0) {
        // The mode is Factory here, so EnterCustom records Factory and an empty name as the
        // previous state.
        EnterCustom();
        displayName = CustomText();
        fileName = EscapeFileNameCharacters(QStringLiteral("Custom"));
        return;
    }
    mode = parsed;
    fileName = EscapeFileNameCharacters(words.mid(1).join(QLatin1Char(' ')));
    ResolveNames();
}

void PresetBoxState::ResolveNames()
{
    displayName = CustomText();
    category.clear();
    const QString path = FilePath();
    if (path.isEmpty())
        return;
    // The map serves to check that the file parses; its values are dropped.
    ParameterMap map = NewParameterMap();
    QString name;
    QString headerCategory;
    QString description;
    if (ReadPresetFile(path, map) && ReadPresetHeader(path, subFolder, name, headerCategory, description)) {
        displayName = name;
        category = headerCategory;
    }
}

QString PresetBoxState::DisplayName()
{
    if (displayName.isEmpty())
        ResolveNames();
    return displayName;
}

QString PresetBoxState::Category()
{
    if (category.isEmpty()) {
        // ResolveNames overwrites the display name as well, so a name that was already set is put
        // back afterwards.
        const QString keep = displayName;
        ResolveNames();
        if (!keep.isEmpty())
            displayName = keep;
    }
    return category;
}

void PresetBoxState::SetState(int newMode, const QString& name, const QString& newCategory, const QString& newFileName)
{
    // Must run before the fields are overwritten, or the new name would be remembered as the
    // previous one.
    if (newMode == Custom)
        EnterCustom();
    mode = newMode;
    displayName = name;
    category = newCategory;
    fileName = EscapeFileNameCharacters(newFileName);
}

void PresetBoxState::EnterCustom()
{
    if (mode != Custom) {
        previousMode = mode;
        previousDisplayName = displayName;
    }
    mode = Custom;
}

QString PresetBoxState::ValueText() const
{
    return Prefix(mode) + fileName;
}

bool PresetBoxState::IsCustomLike()
{
    if (mode == Custom || mode == CustomFactory)
        return true;
    return DisplayName() == CustomText();
}

QString PresetBoxState::ComboText()
{
    // Mode Custom with the name "Soft" shows "Soft*"; mode User with an unreadable file shows the
    // plain translated "Custom".
    const QString name = DisplayName();
    if (IsCustomLike() && name != CustomText())
        return name + QLatin1Char('*');
    return name;
}

} // namespace didora
