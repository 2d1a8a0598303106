#include "effects/SnowDrift/SnowDriftFilter.h"

namespace didora {

int32_t SnowDriftFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kDuplicateLayer;
}

void SnowDriftFilter::DeclareParameters() {}

QString SnowDriftFilter::InternalName() const
{
    return QStringLiteral("SnowDrift");
}

} // namespace didora
