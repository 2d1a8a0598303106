#pragma once
// The item roles of the preset trees, and the framework codes they read.

#include "effects/framework/parameters/FrameworkCodes.h"
#include "image/core/FourCC.h"

#include <Qt>

#include <cstdint>

namespace didora {

/// A preset item's file path (QString).
constexpr int kPathRole = Qt::UserRole;
/// A preset item's effect code (int).
constexpr int kFilterModeRole = Qt::UserRole + 1;

} // namespace didora
