#pragma once
// Small value operations that the effects' parameter declarations and render
// kernels share: the text of a direction-and-distance value and the
// normalisation of a 2-D direction. The size-value text is
// MultiModeValue::ToString (MultiModeValue.h); the reader of the offset text
// is DirectionDistanceValue::FromString.
//
// Everything here is a pure function of its arguments, safe on any thread.

#include "effects/framework/MultiModeValue.h"
#include "effects/framework/ParameterMap.h"
#include "image/core/Vector2.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace didora {

/// A direction and a distance, as the Backlight and Extrude position
/// parameters hold them.
struct OffsetValue {
    double direction = 0.0; ///< degrees
    MultiModeValue distance{kScalingModeAdaptive, 1.0};

    /// "<direction>|<distance text>": the direction in general format with six
    /// significant digits ("." as decimal point whatever the locale), then the
    /// size-value text of the distance ("135|10 1179869540").
    QString ToString() const;
};

/// Makes `v` a unit vector in place and returns it: each component divided by
/// sqrt(x*x + y*y); a vector shorter than 1e-10 becomes (1, 0). A vector with
/// a NaN component is divided (and stays NaN).
Vector2<double>& Normalize(Vector2<double>& v);

/// The range an effect panel's size slider offers in each scaling mode.
struct PanelSizeRange {
    double adaptiveLow;  ///< percent, mode 'FSad'
    double adaptiveHigh;
    double fixedLow;     ///< pixels, mode 'FSfx'
    double fixedHigh;
};

/// The size value stored under `code` (ParseMultiModeValue of its text), its
/// number kept to `range` for the value's mode. Stored values are outside
/// input; this keeps a zero, negative or huge size from reaching divisions,
/// cell sizes and allocations.
MultiModeValue SizeValueInPanelRange(const ParameterMap& parameters, int32_t code, const PanelSizeRange& range);

/// The size value under `code` (ParseMultiModeValue of its text) with its
/// number kept within adaptiveLow..adaptiveHigh percent in mode 'FSad' or
/// fixedLow..fixedHigh pixels in mode 'FSfx': the ranges an effect's panel
/// offers, for sizes that reach divisions, counts or allocations.
MultiModeValue BoundedSizeValue(const ParameterMap& parameters, int32_t code, double adaptiveLow,
                                double adaptiveHigh, double fixedLow, double fixedHigh);

/// One row of an effect's parameter declaration table: each parameter once,
/// with the registry's value type (ParameterTypeId), its default and its
/// English display name. The effect's DeclareParameters, its defaults and its
/// tests all read the same table, so no default is written twice.
struct EffectParameterDeclaration {
    int32_t code = 0;
    int32_t typeId = 0;
    QVariant defaultValue;
    const char* displayName = "";
};

/// Registers every row of `table` in its order through RegisterParameter,
/// owned by `effectCode` and saved. UI thread (see ParameterRegistry.h).
void RegisterParameterTable(const std::vector<EffectParameterDeclaration>& table, int32_t effectCode);

} // namespace didora
