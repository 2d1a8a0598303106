#pragma once
// The parameter codes the framework keeps in every setting beside the
// effects' own: the chosen effect, the scaling mode of size values, and the
// identity of the preset the setting came from (its texts in the current
// language and by language, whether it is the user's own and whether it was
// changed since). Every part of the program names these codes by the
// constants here.

#include "image/core/FourCC.h"

#include <cstdint>

namespace didora {

/// The chosen effect (int: the effect's code).
constexpr int32_t kFilterModeCode = FourCC("FiMO"); ///< 1181306191
/// How size values are measured (int: one of the two modes below).
constexpr int32_t kScalingModeCode = FourCC("FSmo");
/// Sizes in percent of the reference rectangle's diagonal.
constexpr int32_t kScalingModeAdaptive = FourCC("FSad"); ///< 1179869540
/// Sizes in pixels.
constexpr int32_t kScalingModeFixed = FourCC("FSfx"); ///< 1179870840

/// The preset's name, category and description in the current language (text).
constexpr int32_t kSettingNameCode = FourCC("SEna");
constexpr int32_t kSettingCategoryCode = FourCC("SEca");
constexpr int32_t kSettingDescriptionCode = FourCC("SEde");
/// The same by language (language tag to text).
constexpr int32_t kSettingNamesCode = FourCC("SEls");
constexpr int32_t kSettingCategoriesCode = FourCC("SElc");
constexpr int32_t kSettingDescriptionsCode = FourCC("SEld");
/// The preset is one of the user's own (bool).
constexpr int32_t kUserSettingCode = FourCC("SEus");
/// The setting was changed since the preset was chosen (bool).
constexpr int32_t kSettingModifiedCode = FourCC("SEmo");

} // namespace didora
