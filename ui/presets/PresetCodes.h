#pragma once
// Parameter codes and item roles the preset trees use.

#include "image/core/FourCC.h"

#include <Qt>

#include <cstdint>

namespace didora {

constexpr int32_t kFilterModeCode = FourCC("FiMO");
constexpr int32_t kSettingNameCode = FourCC("SEna");
constexpr int32_t kSettingCategoryCode = FourCC("SEca");
constexpr int32_t kSettingDescriptionCode = FourCC("SEde");
constexpr int32_t kSettingNamesCode = FourCC("SEls");
constexpr int32_t kSettingCategoriesCode = FourCC("SElc");
constexpr int32_t kSettingDescriptionsCode = FourCC("SEld");
constexpr int32_t kUserSettingCode = FourCC("SEus");
constexpr int32_t kSettingModifiedCode = FourCC("SEmo");

/// A preset item's file path (QString).
constexpr int kPathRole = Qt::UserRole;
/// A preset item's effect code (int).
constexpr int kFilterModeRole = Qt::UserRole + 1;

} // namespace didora
