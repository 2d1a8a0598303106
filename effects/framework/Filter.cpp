/*
 * Supplies the answers an effect gives unless its class overrides them: no new layer, no extra
 * source margin, an output as large as the input, and setting identity calls that store nothing.
 * Effect codes are ignored here, because a single effect has only one setting to speak for. Two
 * methods do real work on a caller's parameter map. FillDefaults writes the registry's defaults
 * into it, and ReduceToSavedParameters strips it to what a stored setting keeps, using the effect
 * code found inside the map itself.
 */
#include "effects/framework/Filter.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/RenderPipeline.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "image/core/FourCC.h"

namespace didora {

Filter::Filter() : parameters(NewParameterMap()) {}

Filter::~Filter() = default;

// Hands out the live map by reference, so a write through the result changes this filter's own
// setting at once.
ParameterMap& Filter::Parameters(int32_t effectCode)
{
    (void)effectCode;
    return parameters;
}

void Filter::SetSettingCategory(const QString& category, int32_t effectCode)
{
    (void)category;
    (void)effectCode;
}

void Filter::SetSettingName(const QString& name, int32_t effectCode)
{
    (void)name;
    (void)effectCode;
}

void Filter::SetSettingModified(bool modified, int32_t effectCode)
{
    (void)modified;
    (void)effectCode;
}

void Filter::SetIsUserSetting(bool isUser, int32_t effectCode)
{
    (void)isUser;
    (void)effectCode;
}

QString Filter::SettingCategory(int32_t effectCode) const
{
    (void)effectCode;
    return QString();
}

QString Filter::SettingName(int32_t effectCode) const
{
    (void)effectCode;
    return QString();
}

bool Filter::IsSettingModified(int32_t effectCode) const
{
    (void)effectCode;
    return false;
}

bool Filter::IsUserSetting(int32_t effectCode) const
{
    (void)effectCode;
    return false;
}

int32_t Filter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kNoNewLayer;
}

// Works on the map passed in, not on the filter's own `parameters`, so a caller can prepare a
// separate setting.
void Filter::FillDefaults(ParameterMap& map) const
{
    // Each registered value is written over what the map held. Stored values must therefore be put
    // in after this call; put in before, they would be lost.
    for (const auto& entry : ParameterDescriptions())
        SetParameterValue(map, entry.first, entry.second.defaultValue);
}

// An effect that reads neighbouring pixels, such as a blur, has to override this and return a
// larger rectangle, since the base asks only for the pixels being written.
Rect Filter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                              const ParameterMap& parameters) const
{
    (void)referenceRect;
    (void)scale;
    (void)parameters;
    return outputRect;
}

bool Filter::LeavesEveryPixel(const RenderInputFacts& facts) const
{
    (void)facts;
    return false;
}

bool Filter::PreviewFilterAreaOnly(int32_t width, int32_t height) const
{
    (void)width;
    (void)height;
    return false;
}

IntPoint Filter::CopySize(int32_t purpose, const ParameterMap& parameters, const IntPoint& inputSize) const
{
    (void)purpose;
    (void)parameters;
    return inputSize;
}

QString Filter::WindowTitle(const ParameterMap& map) const
{
    // One substitution pass, so that a setting name holding "%1" stays as typed.
    return QStringLiteral("%1 - %2").arg(ProductIdentity::ProductDisplayName(),
                                         ParameterValueAsString(map, kSettingNameCode));
}

QString Filter::InternalNameOf(int32_t effectCode) const
{
    (void)effectCode;
    return InternalName();
}

bool Filter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& map,
                             QString& log) const
{
    (void)internalName;
    return ReadLegacySettingsXml(xml, map, log);
}

void Filter::UpgradeParameters(ParameterMap& map, const QString& internalName) const
{
    (void)map;
    (void)internalName;
}

QStringList Filter::InternalNames() const
{
    return QStringList{InternalName()};
}

QString Filter::EffectDisplayName(int32_t effectCode) const
{
    (void)effectCode;
    return QString();
}

void Filter::ReduceToSavedParameters(ParameterMap& map) const
{
    const std::optional<int32_t> effect = SettingEffectCode(map);
    if (!effect)
        return;
    static const int32_t kSettingIdentity[] = {kSettingCategoryCode, kSettingModifiedCode, kSettingNameCode,
                                               kUserSettingCode, kSettingDescriptionCode};
    // The result is built apart and assigned after the loop, so `map` is not changed while its
    // iterators are in use.
    ParameterMap result = NewParameterMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int32_t key = it.key();
        bool keep = IsSavedParameter(key, effect);
        if (!keep) {
            // The identity keys stay even when IsSavedParameter turns them down, so a stored
            // setting keeps its name and category. They are only copied when present, never added.
            for (int32_t identity : kSettingIdentity)
                keep = keep || key == identity;
        }
        if (keep)
            result.insert(key, it.value());
    }
    map = result;
}

} // namespace didora
