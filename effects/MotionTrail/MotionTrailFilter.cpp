/*
 * Connects stored settings to the trail's geometry. The render area comes from a path built anew
 * for each call, and old presets are first read over seeded keys, then folded into one geometry
 * text.
 */
#include "effects/MotionTrail/MotionTrailFilter.h"

#include "effects/MotionTrail/MotionTrailPath.h"
#include "effects/framework/parameters/LegacyParameterReaders.h"

#include <cmath>

namespace didora::motiontrail {

Rect MotionTrailFilter::ExpandRenderRect(const Rect& outputRect, const Rect& referenceRect, double scale,
                                         const ParameterMap& parameters) const
{
    // A zero, negative, infinite or NaN scale counts as 1, which keeps the path's length usable.
    const double s = (scale > 0.0 && std::isfinite(scale)) ? scale : 1.0;
    // The output rectangle is passed as the selection, so the path starts at its centre.
    const MotionTrailPath path(Settings::Read(parameters), referenceRect, outputRect, s);
    return path.RenderArea(outputRect);
}

bool MotionTrailFilter::ReadSettingsXml(const QString& xml, const QString& internalName, ParameterMap& parameters,
                                        QString& log) const
{
    SetParameterValue(parameters, kLegacyDirection, 0.0);
    SetParameterValue(parameters, kLegacyLength, QString());
    SetParameterValue(parameters, kLegacyMiddleAlong, 0.0);
    SetParameterValue(parameters, kLegacyMiddleAcross, 0.0);
    return Filter::ReadSettingsXml(xml, internalName, parameters, log);
}

void MotionTrailFilter::UpgradeParameters(ParameterMap& parameters, const QString& internalName) const
{
    (void)internalName;
    MotionTrailGeometry g;
    ReadMotionTrailParameters(parameters, g);
    parameters[kGeometry] = g.ToString();
}

} // namespace didora::motiontrail
