/*
 * Reduces a setting to one effect's parameters by asking the registry about each key directly. The
 * effect code is read from the map first, then a fresh map is filled and finally replaces the old
 * one.
 */
#include "effects/framework/Filter.h"
#include "effects/framework/parameters/FrameworkCodes.h"

#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

namespace didora {

void Filter::MergeParameters(ParameterMap& parameters) const
{
    const std::optional<int32_t> effect = SettingEffectCode(parameters);
    if (!effect)
        return;
    static const int32_t kSettingKeys[] = {kSettingCategoryCode, kSettingModifiedCode, kSettingNameCode,
                                           kUserSettingCode, kSettingDescriptionCode};
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    ParameterMap merged = NewParameterMap();
    // The effect code is copied before the loop, so it survives whatever owner or mark the
    // registry gives it.
    merged.insert(kFilterModeCode, parameters.value(kFilterModeCode));
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const int32_t code = it.key();
        // A key needs both conditions, ownership by this effect and no do-not-save mark; the
        // setting keys below get in without either.
        bool keep = registry.IsOwnedBy(code, *effect) && !registry.HasMark(code, kDoNotSaveMark);
        for (const int32_t setting : kSettingKeys)
            keep = keep || code == setting;
        if (keep)
            merged.insert(code, it.value());
    }
    parameters = merged;
}

} // namespace didora
