/*
 * Connects a host adapter with the filter that does the effect work. CreateGeneralFilter builds
 * the bridge, publishes it as the current instance, installs the colour and slider callbacks, and
 * then makes the filter and fills in its defaults. Settings arrive as maps or preset files and
 * pass through SetParameters, which updates `currentParameters` and tells the filter about name,
 * category and flags. Queries are answered from that map, the adapter or the filter. The callbacks
 * hold the adapter's raw pointer, so the adapter must outlive the bridge, whose destructor removes
 * the slider callbacks.
 */
#include "effects/framework/GeneralFilter.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/PresetFile.h"
#include "effects/framework/PresetNames.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SliderScalerHost.h"
#include "image/core/ColorConversion.h"
#include "image/core/FourCC.h"

#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace didora {

namespace {

// The bridge that ConvertColorViaHost reaches. CreateGeneralFilter sets it and a later bridge
// takes the place of an earlier one; the pointer does not own the object.
GeneralFilter* g_instance = nullptr;

/// A value text as one of the types typed text may carry; invalid otherwise.
QVariant TypedValue(const QString& typeName, const QString& text)
{
    int type = QMetaType::UnknownType;
    if (typeName == QLatin1String("QString"))
        return text;
    if (typeName == QLatin1String("int"))
        type = QMetaType::Int;
    else if (typeName == QLatin1String("double"))
        type = QMetaType::Double;
    else if (typeName == QLatin1String("bool"))
        type = QMetaType::Bool;
    else
        return QVariant();
    QVariant value(text);
    // The conversion happens in place and reports failure, so a text like "abc" declared as int
    // ends as an invalid value instead of 0.
    if (!value.convert(type))
        return QVariant();
    // The text "nan" converts to a double without an error, so it has to be turned away
    // separately.
    if (type == QMetaType::Double && std::isnan(value.toDouble()))
        return QVariant();
    return value;
}

// With a null host the empty callback set is still installed, which replaces callbacks left by an
// earlier bridge.
void InstallSliderScalerHost(IHostAdapter* host)
{
    SliderScalerHost scalerHost;
    if (host) {
        scalerHost.currentImageId = [host]() { return host->CurrentImageId(); };
        scalerHost.imageBounds = [host]() { return host->ImageBounds(); };
        scalerHost.selectionBounds = [host]() { return host->SelectionBounds(); };
        scalerHost.maskBuffer = [host]() { return host->MaskBuffer(); };
    }
    SetSliderScalerHost(scalerHost);
}

} // namespace

// Reads the text as groups of three: name, type, value. "a -=- int -=- 5 -=- b -=- bool -=- true"
// splits into six parts and gives a = 5 and b = true. Empty parts are kept, because dropping an
// empty value would shift every later group. One or two parts left over at the end are ignored,
// and a repeated name keeps its last value.
QVariantMap DecodeTypedText(const QString& text)
{
    const QStringList parts = text.split(QStringLiteral(" -=- "), Qt::KeepEmptyParts, Qt::CaseSensitive);
    QVariantMap entries;
    for (int i = 0; i + 2 < parts.size(); i += 3)
        entries.insert(parts[i], TypedValue(parts[i + 1], parts[i + 2]));
    return entries;
}

GeneralFilter::GeneralFilter(IHostAdapter* host)
    : QObject(nullptr), currentParameters(NewParameterMap()), hostAdapter(host)
{
}

GeneralFilter::~GeneralFilter()
{
    // Only the current bridge clears the pointer; destroying an older one must not cut off the
    // bridge that replaced it.
    if (g_instance == this)
        g_instance = nullptr;
    // The adapter usually goes right after the bridge; nothing may reach it
    // through the controls' size conversions from now on.
    SetSliderScalerHost(SliderScalerHost());
}

GeneralFilter* GeneralFilter::Instance()
{
    return g_instance;
}

// Returns a finished bridge with a filter and default parameters, or null. Exceptions raised on
// the way are caught here and do not reach the host.
IGeneralFilter* CreateGeneralFilter(IHostAdapter* hostAdapter, int32_t kind)
{
    GeneralFilter* bridge = nullptr;
    try {
        bridge = new GeneralFilter(hostAdapter);
        // The instance is set before the filter is made, so a colour conversion requested during
        // that work or while defaults are filled already finds the adapter.
        g_instance = bridge;
        ColorConversionHook.store(&ConvertColorViaHost);
        InstallSliderScalerHost(hostAdapter);
        bridge->filter = MakeDidoraFilter(kind);
        if (!bridge->filter)
            throw std::invalid_argument("no filter of that kind");
        bridge->filter->FillDefaults(bridge->currentParameters);
        return bridge;
    } catch (...) {
        // Deleting the half-built bridge runs its destructor, which also clears the instance and
        // the slider callbacks. If the allocation itself failed, the pointer is still null and the
        // delete does nothing.
        delete bridge;
        return nullptr;
    }
}

void DestroyGeneralFilter(IGeneralFilter* bridge)
{
    if (!bridge)
        return;
    delete dynamic_cast<GeneralFilter*>(bridge);
}

// Without a bridge or an adapter nothing is written to `target`, so a caller must not count on it
// being filled.
void ConvertColorViaHost(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    GeneralFilter* bridge = g_instance;
    if (bridge && bridge->hostAdapter)
        bridge->hostAdapter->ConvertColor(sourceModel, source, targetModel, target);
}

KWResult GeneralFilter::ReadPresetInto(bool userFolder, const QString& fileName, ParameterMap& map)
{
    // Without a data folder there is no preset to read: an empty folder must
    // not turn the file name into a path below the file system's root.
    const QString dataFolder = userFolder ? UserSettingsFolder() : FactorySettingsFolder();
    if (dataFolder.isEmpty() || !filter)
        return KWResult::Failed;
    // Presets are looked up in a subfolder named after the filter's InternalName. An empty path
    // from the resolver counts as a failure, just like a file that cannot be read.
    const QString path = ResolvePathInside(dataFolder + QLatin1Char('/') + filter->InternalName(), fileName);
    if (path.isEmpty() || !ReadPresetFile(path, map))
        return KWResult::Failed;
    return KWResult::Done;
}

// Merges the given values into `currentParameters`; parameters that are absent from them keep
// their present values. A preset reference that cannot be read returns before anything has been
// changed.
KWResult GeneralFilter::SetParameters(const ParameterMap& map)
{
    ParameterMap work = map;

    // Exactly four entries, among them category, name and user flag, mark a reference to a preset;
    // a map of another size is taken as the values themselves.
    if (map.size() == 4 && map.contains(kSettingCategoryCode) && map.contains(kUserSettingCode) &&
        map.contains(kSettingNameCode)) {
        // A preset reference. Category and name come from the plug-in and the
        // settings store: they are joined into a file name as they are, but the
        // file must lie inside the preset folder.
        const bool user = ParameterValueAsBool(map, kUserSettingCode);
        // Category "Warm" and name "Soft" give "Warm__Soft.f1s".
        const QString fileName = ParameterValueAsString(map, kSettingCategoryCode) + QStringLiteral("__") +
                                 ParameterValueAsString(map, kSettingNameCode) + QStringLiteral(".f1s");
        if (ReadPresetInto(user, fileName, work).Code() != KWResult::Done)
            return KWResult::Failed;
        // The flag that chose the folder overrules whatever the file says about itself, so the
        // setting is reported as coming from where it was read.
        SetParameterValue(work, kUserSettingCode, user);
    }

    // Taken once from the incoming values, so all identity calls below name the same effect
    // wherever its code stands in the map; 0 is passed when there is none.
    const int32_t effect = work.contains(kFilterModeCode) ? ParameterValueAsInt(work, kFilterModeCode) : 0;
    for (auto it = work.constBegin(); it != work.constEnd(); ++it) {
        const int32_t code = it.key();
        const QVariant& value = it.value();
        // A map parameter may arrive as typed text. It is decoded before storing, so readers of
        // `currentParameters` find a map there and not a string.
        if (value.userType() == QMetaType::QString && ParameterType(code) == kTypeMap) {
            SetParameterValue(currentParameters, code, DecodeTypedText(value.toString()));
            continue;
        }
        SetParameterValue(currentParameters, code, value);
        if (!filter)
            continue;
        // The identity values are stored above and also handed to the filter, which may keep them
        // separately for each effect.
        if (code == kSettingNameCode)
            filter->SetSettingName(VariantToString(value), effect);
        else if (code == kSettingCategoryCode)
            filter->SetSettingCategory(VariantToString(value), effect);
        else if (code == kSettingModifiedCode)
            filter->SetSettingModified(ParameterValueAsBool(work, kSettingModifiedCode), effect);
        else if (code == kUserSettingCode)
            filter->SetIsUserSetting(ParameterValueAsBool(work, kUserSettingCode), effect);
    }
    return KWResult::Done;
}

IntPoint GeneralFilter::OutputSize()
{
    const Rect bounds = hostAdapter ? hostAdapter->FilterBounds() : Rect();
    const IntPoint size(bounds.Width(), bounds.Height());
    return filter ? filter->CopySize(2, currentParameters, size) : size;
}

// Differs from SetParameters by the signal, which is sent only after success, so listeners never
// react to a setting that failed to load.
KWResult GeneralFilter::ApplyParameters(const ParameterMap& parameters)
{
    const KWResult result = SetParameters(parameters);
    if (result.Code() == KWResult::Done)
        emit newSettingLoaded();
    return result;
}

KWResult GeneralFilter::LoadPreset(bool factory, const QString& category, const QString& name)
{
    ParameterMap map = NewParameterMap();
    if (ReadPresetInto(!factory, PresetFileName(category, name), map).Code() != KWResult::Done)
        return KWResult::Failed;
    SetParameters(map);
    return KWResult::Done;
}

KWResult GeneralFilter::SaveableParameters(ParameterMap& out)
{
    out = currentParameters;
    // The effect is looked up again for every entry: once 'FiMO' itself has
    // been dropped, the entries after it are judged as for a map without one.
    const QList<int> codes = out.keys();
    // The loop runs over a copy of the keys, so removing entries from `out` does not disturb it.
    for (int code : codes) {
        if (!IsSavedParameter(code, SettingEffectCode(out)))
            out.remove(code);
    }
    return KWResult::Done;
}

KWResult GeneralFilter::ParseSettingXml(ParameterMap& parameters, const QString& xml)
{
    ReadPresetString(xml, parameters);
    return KWResult::Done;
}

QString GeneralFilter::DisplayName()
{
    return ProductIdentity::ProductDisplayName();
}

QString GeneralFilter::IdentifierString()
{
    const char* text = filter ? filter->IdentifierString() : nullptr;
    return text ? QString::fromLatin1(text) : QString();
}

QString GeneralFilter::WindowTitle()
{
    return filter ? filter->WindowTitle(currentParameters) : QString();
}

QString GeneralFilter::FactorySettingsFolder()
{
    return FactoryDataFolder();
}

QString GeneralFilter::UserSettingsFolder()
{
    return UserDataFolder();
}

// The filter is called here without a null check, as in the queries that follow up to
// NewLayerMode. They need a bridge returned by CreateGeneralFilter, which does not hand one out
// without a filter.
bool GeneralFilter::FlagA()
{
    return filter->FlagA();
}

bool GeneralFilter::FlagC()
{
    return filter->FlagC();
}

bool GeneralFilter::SupportsCMYK()
{
    return filter->SupportsCMYK();
}

bool GeneralFilter::FlagD()
{
    return filter->FlagD();
}

std::pair<int32_t, int32_t> GeneralFilter::SizeLimits()
{
    return filter->SizeLimits();
}

bool GeneralFilter::FlagB()
{
    return filter->FlagB();
}

bool GeneralFilter::RequiresShape()
{
    return filter->RequiresShape();
}

int32_t GeneralFilter::NewLayerMode()
{
    // The effect code comes from the bridge's current setting, so the answer follows the last
    // parameters that were set.
    const int32_t effect = ParameterValueAsInt(currentParameters, kFilterModeCode);
    return filter->NewLayerMode(effect, currentParameters);
}

QString GeneralFilter::ProductFolderIn(const QString& base)
{
    // The namespace qualifier is required: an unqualified call would find this member first and
    // recurse without end.
    return didora::ProductFolderIn(base);
}

} // namespace didora
