#include "effects/MotionTrail/MotionTrailFilter.h"

namespace didora {

int32_t MotionTrailFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void MotionTrailFilter::DeclareParameters() {}

QString MotionTrailFilter::InternalName() const
{
    return QStringLiteral("MotionTrail");
}

} // namespace didora
