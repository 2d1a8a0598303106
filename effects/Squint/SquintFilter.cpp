/*
 * Reads the settings out of the parameter map so that SquintRenderArea can grow the output
 * rectangle, and carries an older seed over to its present code.
 */
#include "effects/Squint/SquintFilter.h"

#include "effects/framework/parameters/LegacyParameterReaders.h"

namespace didora::squint {

Rect SquintFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                    const ParameterMap& parameters) const
{
    return SquintRenderArea(Settings::Read(parameters), outputRect, referenceRect, scale);
}

void SquintFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    CopyLegacyParameter(parameters, kLegacySeed, kRandomSeed);
}

} // namespace didora::squint
