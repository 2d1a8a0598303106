#include "effects/BrushedMetal/BrushedMetalFilter.h"

namespace didora {

int32_t BrushedMetalFilter::NewLayerMode(int32_t effectCode, const ParameterMap& parameters) const
{
    (void)effectCode;
    (void)parameters;
    return kOwnNewLayer;
}

void BrushedMetalFilter::DeclareParameters() {}

QString BrushedMetalFilter::InternalName() const
{
    return QStringLiteral("BrushedMetal");
}

} // namespace didora
